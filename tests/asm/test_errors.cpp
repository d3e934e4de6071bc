// The error queue: pass 2 only, printed under the statement's line, with the
// line number on the console unless the listing goes there itself.
#include <gtest/gtest.h>

#include <string>

#include "assembler.hpp"

namespace {

TEST(Errors, PassOneDropsEverything) {
    assembler a;
    a.pass = 1;
    err_queue(a, "opcode error\n");
    EXPECT_TRUE(a.errors.empty());
    EXPECT_EQ(a.error_count, 0u);
    err_flush(a);
    EXPECT_EQ(a.lst.text, "");
    EXPECT_EQ(a.console.text, "");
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
    EXPECT_EQ(a.lst.text, "***** opcode error\n***** opcode error\n***** Multi defined label\n");
    EXPECT_EQ(a.console.text,
              "00012  ***** opcode error\n00012  ***** opcode error\n00012  ***** Multi defined label\n");
    EXPECT_TRUE(a.errors.empty());
    // the queue is empty after a flush
    err_flush(a);
    EXPECT_EQ(a.console.text.size(), 85u);
}

TEST(Errors, ConsoleListingHasNoPrefix) {
    assembler a;
    a.pass = 2;
    a.line_no = 1234567;
    a.opt.opt_console = true;
    a.opt.opt_nolist = true;
    err_queue(a, "opcode error\n");
    err_flush(a);
    EXPECT_EQ(a.lst.text, "");
    EXPECT_EQ(a.console.text, "***** opcode error\n");
}

TEST(Errors, LongLineNumbersKeepAllDigits) {
    assembler a;
    a.pass = 2;
    a.line_no = 1000000;
    a.opt.opt_nolist = true;
    err_queue(a, "x\n");
    err_flush(a);
    EXPECT_EQ(a.console.text, "1000000  ***** x\n");
}

TEST(Errors, CountDoesNotWrapAt65536) {
    assembler a;
    a.pass = 2;
    for (int i = 0; i < 65536; ++i) err_queue(a, "e\n");
    EXPECT_EQ(a.error_count, 65536u);
    a.errors.clear();
}

}  // namespace
