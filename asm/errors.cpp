// The error queue: messages found while one statement is handled wait here
// until its listing line has been written, and are printed right under it
// (by err_flush, in listing.cpp).
// Only pass 2 reports; pass 1 meets the same errors and drops them.
#include "assembler.hpp"

#include <cstdlib>
#include <exception>
#include <new>

void end_run(assembler& a, int status) {
    a.console.flush();
    a.lst.flush();
    a.obj.flush();
    a.diag.flush();
    std::exit(status);
}

void shortage_at_terminate() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            std::abort();
        }
    }
    std::fputs("*** Memory overflow for string storage\n", stderr);
    std::exit(1);  // exit handlers remove the temporary output files
}

// No memory for a message: reported on standard error, and the run ends.
[[noreturn]] static void memory_overflow(assembler& a, const char* message) {
    a.console.flush();
    std::fputs(message, stderr);
    end_run(a, 1);
}

void err_queue(assembler& a, std::string_view text) {
    if (a.pass != 2) return;
    // The message's place in the queue and the copy of its text are two
    // allocations, and each shortage has its own message.
    try {
        if (a.errors.size() == a.errors.capacity()) a.errors.reserve(a.errors.empty() ? 4 : 2 * a.errors.size());
    } catch (const std::bad_alloc&) {
        memory_overflow(a, "*** Memory overflow for string node\n");
    }
    std::string copy;
    try {
        copy.assign(text);
    } catch (const std::bad_alloc&) {
        memory_overflow(a, "*** Memory overflow for string storage\n");
    }
    a.errors.push_back(std::move(copy));  // within the capacity reserved above
    ++a.error_count;
}
