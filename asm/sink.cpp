// The output sinks' buffering: pending text goes to the file once the buffer
// is full, so output costs a few large writes and memory stays bounded
// however long the listing is.
#include "sink.hpp"

#include <new>

constexpr std::size_t sink_chunk = sink::chunk_size;

void sink::write_through(std::string_view s) {
    if (std::fwrite(s.data(), 1, s.size(), file) != s.size()) failed = true;
}

void sink::write_pending() {
    if (used_ == 0) return;
    write_through(std::string_view(buffer_.get(), used_));
    clear();
}

void sink::put_more(std::string_view s) {
    if (s.empty()) return;
    if (file) {
        write_pending();
        if (s.size() >= sink_chunk) {  // a large piece goes out as it is, uncopied
            write_through(s);
            return;
        }
        if (room_ < s.size()) {  // nothing pending now; left unfilled, so only the pages written to are used
            buffer_.reset(new (std::nothrow) char[sink_chunk]);
            room_ = buffer_ ? sink_chunk : 0;
            if (!buffer_) {  // no memory for a buffer: every piece goes out as it comes
                write_through(s);
                return;
            }
        }
    } else {
        grow(s.size());
    }
    std::memcpy(buffer_.get() + used_, s.data(), s.size());
    used_ += s.size();
    room_ -= s.size();
}

// A sink without a file: a buffer of twice the size until `n` more fit.
void sink::grow(std::size_t n) {
    std::size_t size = used_ + room_;
    if (size == 0) size = 256;
    while (size < used_ + n) size *= 2;
    std::unique_ptr<char[]> bigger(new char[size]);
    if (used_) std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    room_ = size - used_;
}

void sink::make_room(std::size_t n) {
    if (!file) {
        grow(n);
        return;
    }
    write_pending();
    if (room_ >= n) return;
    // Nothing pending now: a buffer of the chunk's size, or of the text's
    // where that is larger (a line of many megabytes is formed in one piece).
    const std::size_t size = n > sink_chunk ? n : sink_chunk;
    buffer_.reset();
    room_ = 0;
    buffer_.reset(new char[size]);
    room_ = size;
}

// A text formed in a room larger than the chunk (a line of megabytes) goes
// out at once, and the sink goes back to a buffer of the chunk's size, so
// that what follows is written in chunks again and the memory is given back.
void sink::end_large() {
    write_pending();
    buffer_.reset();
    room_ = 0;
    buffer_.reset(new (std::nothrow) char[sink_chunk]);
    room_ = buffer_ ? sink_chunk : 0;
}

void sink::flush() {
    if (!file) return;
    write_pending();
    if (std::fflush(file) != 0) failed = true;
}

void sink_attach(sink& out, std::FILE* file, const std::string& name) {
    out.file = file;
    out.name = name;
}

bool sink_end(sink& out) {
    out.flush();
    return !out.failed;
}
