// Small text helpers shared by the whole assembler: name comparison and
// printf-style formatting.
#include "assembler.hpp"

#include <cstdarg>

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal bytes first; else only a letter and its other case, which
        // differ in bit 5 alone, are the same.
        const char x = a[i], y = b[i];
        if (x == y) continue;
        const char lower = static_cast<char>(x | 0x20);
        if ((x ^ y) != 0x20 || lower < 'a' || lower > 'z') return false;
    }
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
