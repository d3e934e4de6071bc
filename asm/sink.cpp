// The output sinks' buffering: pending text goes to the file once the buffer
// is full, so output costs a few large writes and memory stays bounded
// however long the listing is.
#include "sink.hpp"

#include <new>

// Pending text is written once the buffer of this size is full. A sink
// without a file doubles its buffer instead.
constexpr std::size_t sink_chunk = 1 << 18;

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

void sink_attach(sink& out, std::FILE* file, const std::string& name) {
    out.file = file;
    out.name = name;
}

bool sink_end(sink& out) {
    out.flush();
    return !out.failed;
}
