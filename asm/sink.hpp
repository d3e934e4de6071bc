// Output sinks: the console, the listing file and the object file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// A buffered output stream: text is gathered in a buffer and written to
// `file` in large blocks; a sink without a file only collects (used by the
// tests). A failed write is remembered in `failed` and decided on when the
// run ends (sink_end).
struct sink {
    // Pending text is written once a buffer of this size is full. A sink
    // without a file doubles its buffer instead.
    static constexpr std::size_t chunk_size = 1 << 18;

    std::FILE* file = nullptr;
    std::string name;  // shown when writing fails
    bool failed = false;

    // Every listing line and every piece of a HEX record comes through here,
    // so a piece that fits in the buffer's free room is one copy and nothing
    // else; the rest (a full buffer, the first piece, an empty one) goes
    // through put_more.
    void put(std::string_view s) {
        if (s.size() - 1 < room_) {  // 1 to room_ characters
            std::memcpy(buffer_.get() + used_, s.data(), s.size());
            used_ += s.size();
            room_ -= s.size();
            return;
        }
        put_more(s);
    }
    // Whether `n` characters fit in the room as it is (reserve then writes nothing out).
    bool has_room(std::size_t n) const { return n <= room_; }
    // Room for `n` characters after the pending text, for a caller that forms
    // a text in place (a listing line) and then keeps its first characters
    // with commit: one copy less than forming it elsewhere and putting it.
    // The room is valid until the next call on the sink; std::bad_alloc when
    // there is no memory for it.
    char* reserve(std::size_t n) {
        if (n > room_) make_room(n);
        return buffer_.get() + used_;
    }
    // Keeps `n` (at most the reserved number) of the characters formed in
    // the room as pending text.
    void commit(std::size_t n) {
        used_ += n;
        room_ -= n;
        if (used_ > chunk_size && file) end_large();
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
    void make_room(std::size_t n);
    void end_large();
    void grow(std::size_t n);
    void write_pending();
    void write_through(std::string_view s);

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;  // pending characters at the buffer's start
    std::size_t room_ = 0;  // free characters after them
};

// Points the sink at an open file.
void sink_attach(sink& out, std::FILE* file, const std::string& name);
// At the end of the run: writes out what is left and flushes the file;
// false when any write to it failed. The file stays open.
bool sink_end(sink& out);
