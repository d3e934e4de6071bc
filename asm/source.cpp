// The source text, read whole once; both passes walk it.
#include "assembler.hpp"
#include "platform.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>


// Read size for a source whose length is not known beforehand (a pipe, a FIFO).
constexpr std::size_t read_block = 1 << 16;
// The most read at once.
constexpr std::size_t read_piece = 1 << 18;

read_result read_source(std::FILE* f, source_text& text) {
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
            return read_result::no_memory;
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    }
    text.data.reset(new (std::nothrow) char[capacity]);
    if (!text.data) return read_result::no_memory;
    text.capacity = capacity;
    if (measured) advise_large_pages(text.data.get(), capacity);
    for (;;) {
        if (text.size == text.capacity) {  // full: twice the room, so growing stays linear
            if (text.capacity > std::numeric_limits<std::size_t>::max() / 2) return read_result::no_memory;
            const std::size_t bigger = 2 * text.capacity;
            std::unique_ptr<char[]> grown(new (std::nothrow) char[bigger]);
            if (!grown) return read_result::no_memory;
            std::memcpy(grown.get(), text.data.get(), text.size);
            text.data = std::move(grown);
            text.capacity = bigger;
        }
        const std::size_t room = text.capacity - text.size;
        const std::size_t want = room < read_piece ? room : read_piece;
        const std::size_t n = std::fread(text.data.get() + text.size, 1, want, f);
        text.size += n;
        if (n < want) return std::ferror(f) ? read_result::unreadable : read_result::read;
    }
}
