// Output sinks: the console, the listing file and the object file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "text.hpp"

// Output sinks. Text is gathered in a buffer and written to `file` in large
// pieces; with no file (tests) the text simply stays in the buffer. A failed
// write is remembered in `failed` and decided on at the end of the run.

struct sink {
    std::FILE* file = nullptr;
    bool failed = false;

    // Every listing line and every piece of a HEX record comes through here,
    // so a piece that fits in the buffer's free room is one copy and nothing
    // else; the rest (a full buffer, the first piece, an empty one) goes
    // through put_more.
    void put(std::string_view s) {
        if (s.size() - 1 < room_) {  // 1 to room_ characters
            copy_chars(buffer_.get() + used_, s.data(), s.size());
            used_ += s.size();
            room_ -= s.size();
            return;
        }
        put_more(s);
    }
    void flush();  // writes what is pending to `file` (no-op without one)
    // What is pending: without a file, everything put since the last clear.
    std::string_view text() const { return {buffer_.get(), used_}; }
    void clear() {
        room_ += used_;
        used_ = 0;
    }

private:
    void put_more(std::string_view s);
    void write_pending();

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;  // pending characters at the buffer's start
    std::size_t room_ = 0;  // free characters after them
};
