// The source text: read whole once, then cut into lines for each pass.
#include "assembler.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>

#include "large_pages.hpp"

// Longest piece of a source line read at once; longer lines arrive in pieces.
constexpr std::size_t max_piece = 127;
// Read size for a source whose length is not known beforehand (a pipe, a FIFO).
constexpr std::size_t read_block = 1 << 16;
// The most read at once: each piece's newlines are counted while the piece
// is still in the processor's cache, not in a walk over the whole text.
constexpr std::size_t read_piece = 1 << 18;

std::size_t count_newlines(const char* p, std::size_t n) {
    std::size_t count = 0;
    for (const char* end = p + n; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p)
        ++count;
    return count;
}

bool read_source(std::FILE* f, source_text& text) {
    text = source_text{};
    // A regular file is read into a buffer of its size (and one more byte,
    // so the read that fills it also sees the end), so the text is held
    // once; a source of unknown length grows as it comes.
    std::size_t capacity = read_block;
    struct stat st {};
    const bool measured = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (measured) {
        // A file as large as the address space (4 GiB and more where size_t
        // has 32 bits) cannot be held: refused as memory that ran out, before
        // its size wraps.
        if (static_cast<std::uintmax_t>(st.st_size) >= std::numeric_limits<std::size_t>::max())
            throw std::bad_alloc{};
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    }
    text.data.reset(new char[capacity]);
    text.capacity = capacity;
    if (measured) advise_large_pages(text.data.get(), capacity);
    for (;;) {
        if (text.size == text.capacity) {  // full: twice the room, so growing stays linear
            if (text.capacity > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc{};
            const std::size_t bigger = 2 * text.capacity;
            std::unique_ptr<char[]> grown(new char[bigger]);
            std::memcpy(grown.get(), text.data.get(), text.size);
            text.data = std::move(grown);
            text.capacity = bigger;
        }
        const std::size_t room = text.capacity - text.size;
        const std::size_t want = room < read_piece ? room : read_piece;
        const std::size_t n = std::fread(text.data.get() + text.size, 1, want, f);
        text.newlines += count_newlines(text.data.get() + text.size, n);
        text.size += n;
        if (n < want) return !std::ferror(f);
    }
}

bool read_line(assembler& a, source_reader& src) {
    ++a.line_no;
    const char* p = src.text.data() + src.pos;
    a.plain_len = 0;
    // Pass 2 over the text pass 1 read knows where a plain line ends.
    if (a.pass == 2 && a.line_no <= a.fields.size()) {
        if (const std::uint8_t k = a.fields[a.line_no - 1].line_len) {
            src.pos += k;
            a.line = std::string_view(p, k);
            return true;
        }
    }
    const std::size_t avail = src.text.size() - src.pos;
    const std::size_t n = avail < max_piece ? avail : max_piece;
    if (const void* nl = n ? std::memchr(p, '\n', n) : nullptr) {
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1;
        src.pos += k;
        a.line = std::string_view(p, k);
        a.plain_len = static_cast<std::uint8_t>(k);
        // DOS line ends: a CR right before the newline is dropped, before
        // the line is cut into pieces, so such a source lists like any other.
        if (k >= 2 && p[k - 2] == '\r') {
            a.line_store.assign(p, k - 2);
            a.line_store.push_back('\n');
            a.line = a.line_store;
            a.plain_len = 0;
        }
        return true;
    }
    src.pos += n;
    a.line = std::string_view(p, n);
    if (n < max_piece) return false;  // the text ended inside the line
    // A piece of a long line; a CR that ends it with the newline right after
    // is a line end, which the piece then has.
    if (p[n - 1] == '\r' && src.pos < src.text.size() && src.text[src.pos] == '\n') {
        ++src.pos;
        a.line_store.assign(p, n - 1);
        a.line_store.push_back('\n');
        a.line = a.line_store;
    }
    return true;
}
