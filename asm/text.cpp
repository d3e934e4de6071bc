// Small text helpers shared by the whole assembler: name comparison, printf-style
// formatting and the buffered output sinks.
#include "assembler.hpp"

#include <cstdarg>

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

bool same_name(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; b[i]; ++i)
        if (i >= a.size() || ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return i == a.size();
}

static void vformat_append(std::string& out, const char* fmt, std::va_list args) {
    // Most pieces fit in the room the string already has, so one vsnprintf
    // usually does; otherwise grow once to the exact length and format again.
    std::va_list again;
    va_copy(again, args);
    const std::size_t old_size = out.size();
    std::size_t room = out.capacity() - old_size;
    if (room < 128) room = 128;
    out.resize(old_size + room);
    int n = std::vsnprintf(out.data() + old_size, room + 1, fmt, args);
    if (n < 0) {
        out.resize(old_size);
    } else if (static_cast<std::size_t>(n) <= room) {
        out.resize(old_size + static_cast<std::size_t>(n));
    } else {
        out.resize(old_size + static_cast<std::size_t>(n));
        std::vsnprintf(out.data() + old_size, static_cast<std::size_t>(n) + 1, fmt, again);
    }
    va_end(again);
}

std::string strfmt(const char* fmt, ...) {
    std::string out;
    std::va_list args;
    va_start(args, fmt);
    vformat_append(out, fmt, args);
    va_end(args);
    return out;
}

void strfmt_append(std::string& out, const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    vformat_append(out, fmt, args);
    va_end(args);
}

// Pending text is written once the buffer of this size is full, so output
// costs a few large writes and memory stays bounded however long the listing
// is. A sink without a file doubles its buffer instead.
constexpr std::size_t sink_chunk = 1 << 18;

void sink::write_pending() {
    if (used_ == 0) return;
    if (std::fwrite(buffer_.get(), 1, used_, file) != used_) failed = true;
    clear();
}

void sink::put_more(std::string_view s) {
    if (s.empty()) return;
    if (file) {
        write_pending();
        if (s.size() >= sink_chunk) {  // a large piece goes out as it is, uncopied
            if (std::fwrite(s.data(), 1, s.size(), file) != s.size()) failed = true;
            return;
        }
        if (room_ < s.size()) {  // nothing pending now; left unfilled, so only the pages written to are used
            buffer_.reset(new char[sink_chunk]);
            room_ = sink_chunk;
        }
    } else {
        std::size_t size = used_ + room_;
        if (size == 0) size = 256;
        while (size < used_ + s.size()) size *= 2;
        std::unique_ptr<char[]> bigger(new char[size]);
        if (used_) std::memcpy(bigger.get(), buffer_.get(), used_);
        buffer_ = std::move(bigger);
        room_ = size - used_;
    }
    std::memcpy(buffer_.get() + used_, s.data(), s.size());
    used_ += s.size();
    room_ -= s.size();
}

void sink::flush() {
    if (!file) return;
    write_pending();
    if (std::fflush(file) != 0) failed = true;
}
