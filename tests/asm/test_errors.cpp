// The error queue: pass 2 only, printed under the statement's line, with the
// line number on the console unless the listing goes there itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "assembler.hpp"

// Allocations of at least this many bytes fail while it is set: lets a test
// run out of memory at one chosen allocation. This test program's own
// operator new and delete (plain forms; the aligned ones stay as they are).
static std::size_t fail_from_size = SIZE_MAX;

void* operator new(std::size_t size) {
    if (size >= fail_from_size) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes free() after an inlined operator new for a mismatch; here the
// pair is malloc and free by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(Errors, PassOneDropsEverything) {
    assembler a;
    a.pass = 1;
    err_queue(a, "opcode error\n");
    EXPECT_TRUE(a.errors.empty());
    EXPECT_EQ(a.error_count, 0u);
    err_flush(a);
    EXPECT_EQ(a.lst.text(), "");
    EXPECT_EQ(a.console.text(), "");
}

TEST(Errors, ListingAndConsoleWithLineNumber) {
    assembler a;
    a.pass = 2;
    a.line_no = 12;
    err_queue(a, "opcode error\n");
    err_queue(a, "opcode error\n");
    err_queue(a, "Multi defined label\n");
    EXPECT_EQ(a.error_count, 3u);
    err_flush(a);
    const std::string listed = "***** opcode error\n***** opcode error\n***** Multi defined label\n";
    const std::string console =
        "00012  ***** opcode error\n00012  ***** opcode error\n00012  ***** Multi defined label\n";
    EXPECT_EQ(a.lst.text(), listed);
    EXPECT_EQ(a.console.text(), console);
    EXPECT_TRUE(a.errors.empty());
    // the queue is empty after a flush: a second one prints nothing more
    err_flush(a);
    EXPECT_EQ(a.lst.text(), listed);
    EXPECT_EQ(a.console.text(), console);
}

TEST(Errors, ConsoleListingHasNoPrefix) {
    assembler a;
    a.pass = 2;
    a.line_no = 1234567;
    a.opt.opt_console = true;
    a.opt.opt_nolist = true;
    err_queue(a, "opcode error\n");
    err_flush(a);
    EXPECT_EQ(a.lst.text(), "");
    EXPECT_EQ(a.console.text(), "***** opcode error\n");
}

// No memory for the queue's node, or for the copy of the message: each ends
// the run with its own reason (the main routine prints its message), and
// nothing more is queued after it.
TEST(Errors, MemoryOverflowNamesWhatFailed) {
    const std::string long_text = std::string(150, 'x') + "\n";  // never held in the string itself
    {
        assembler a;
        a.pass = 2;
        fail_from_size = 1;  // the queue has no room yet: its node fails first
        err_queue(a, long_text);
        fail_from_size = SIZE_MAX;
        EXPECT_EQ(a.end, run_end::no_memory_node);
        err_queue(a, "opcode error\n");
        EXPECT_TRUE(a.errors.empty());
    }
    {
        assembler a;
        a.pass = 2;
        a.errors.reserve(8);  // room for the node: only the copy of the text fails
        fail_from_size = 100;
        err_queue(a, long_text);
        fail_from_size = SIZE_MAX;
        EXPECT_EQ(a.end, run_end::no_memory_storage);
        EXPECT_EQ(a.error_count, 0u);
    }
}

// A record that finds no memory for its name is taken back: the table in
// creation order holds only the records it returned, and the next one fits.
TEST(SymbolShortage, AFailedRecordIsTakenBack) {
    assembler a;
    symbol* first = sym_add(a, "A");
    ASSERT_NE(first, nullptr);
    const std::string long_name(40, 'L');
    fail_from_size = long_name.size();  // the copy of the long name fails
    EXPECT_EQ(sym_add(a, long_name), nullptr);
    fail_from_size = SIZE_MAX;
    EXPECT_EQ(sym_next(a, first), nullptr);
    EXPECT_EQ(sym_find(a, long_name, false), nullptr);
    symbol* second = sym_add(a, "B");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sym_next(a, first), second);
    EXPECT_EQ(a.symbols.tail, second);
    EXPECT_EQ(sym_find(a, "b", false), second);
}

TEST(Errors, LongLineNumbersKeepAllDigits) {
    assembler a;
    a.pass = 2;
    a.line_no = 1000000;
    a.opt.opt_nolist = true;
    err_queue(a, "x\n");
    err_flush(a);
    EXPECT_EQ(a.console.text(), "1000000  ***** x\n");
}

TEST(Errors, CountDoesNotWrapAt65536) {
    assembler a;
    a.pass = 2;
    for (int i = 0; i < 65536; ++i) err_queue(a, "e\n");
    EXPECT_EQ(a.error_count, 65536u);
    a.errors.clear();
}

}  // namespace
