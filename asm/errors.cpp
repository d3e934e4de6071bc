// The error queue: messages found while one statement is handled wait here
// until its listing line has been written, and are printed right under it
// (by err_flush, in listing.cpp).
// Only pass 2 reports; pass 1 meets the same errors and drops them.
#include "assembler.hpp"
#include "messages.hpp"

#include <new>

void stop_run(assembler& a, run_end why) {
    if (a.end != run_end::done) return;  // the first reason is the one reported
    a.end = why;
    a.end_line = a.line_no;
}

void err_queue(assembler& a, std::string_view text) {
    if (a.pass != 2 || a.end != run_end::done || a.quiet) return;
    // The message's place in the queue and the copy of its text are two
    // allocations, and each shortage has its own message.
    try {
        if (a.errors.size() == a.errors.capacity()) a.errors.reserve(a.errors.empty() ? 4 : 2 * a.errors.size());
    } catch (const std::bad_alloc&) {
        stop_run(a, run_end::no_memory_node);
        return;
    }
    std::string copy;
    try {
        copy.assign(text);
    } catch (const std::bad_alloc&) {
        stop_run(a, run_end::no_memory_storage);
        return;
    }
    a.errors.push_back(std::move(copy));  // within the capacity reserved above
    ++a.error_count;
}

void queue_scan_messages(assembler& a, std::uint8_t scan_bits) {
    if (scan_bits & SCAN_INVALID_LABEL) err_queue(a, msg::invalid_label);
    if (scan_bits & SCAN_EXTRA_TEXT) err_queue(a, msg::extra_character);
}
