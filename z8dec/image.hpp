// What vendrik and quorra share around the decoder: the image's significant
// end, the output file's name, hexadecimal arguments, the same-file check,
// the buffered output sink and the run on the console, and the two byte
// sources over an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "z8dec.hpp"

inline constexpr std::size_t IMAGE_SIZE = 65536;  // the Z8's 16-bit program address space

// The highest address below `loaded` whose byte is neither 00h nor FFh
// (trailing erased or unprogrammed ROM is no part of the program); 0 when
// there is none. `image` holds at least `loaded` bytes, at most IMAGE_SIZE count.
std::uint16_t find_last(const std::uint8_t* image, std::size_t loaded);

// The output file's name for an image name: the final path component is cut
// at its first dot (a dot in a directory name stays), and `extension` is
// appended (".ASM", ".LIS"). The leading dots of a hidden file's name start
// no extension (.rom.bin gives .rom.ASM), as in talma's names.
std::string output_name(const std::string& image_name, const char* extension);

// --help or --version as the only argument: true, with `text` the full help
// or the version text, which the program prints alone and exits with 0.
bool long_option_text(int argc, char** argv, const char* program, const char* full_help, std::string& text);

// Reads the leading hexadecimal digits of `text` (either case) into `value`,
// keeping its low 16 bits; false, with `value` 0, when `text` does not begin with one.
bool read_hex(const char* text, unsigned& value);
// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

// True when both names lead to one existing file: opening the output would
// wipe the input out. False when either cannot be examined.
bool same_file(const std::string& a, const std::string& b);

// A buffered output stream: lines are appended to `buf` as they are produced
// and written out in large blocks, or at once when the file is a terminal,
// where someone watches them come. A sink without a file only collects (used
// by the tests). A failed write is remembered and reported when the run ends.
struct out_sink {
    std::FILE* file = nullptr;
    std::string name;  // shown when writing fails ("-" for standard output)
    std::string buf;
    bool failed = false;
    bool at_terminal = false;  // every line goes out as soon as it is complete
};

// Points the sink at an open file; a terminal gets its lines as they come.
void sink_attach(out_sink& sink, std::FILE* file, const std::string& name);
// Writes `buf` to the file and empties it (on a terminal, flushed through).
void sink_write_out(out_sink& sink);
// Called after each line: writes out a full block, or every line on a terminal.
inline void sink_maybe_write(out_sink& sink) {
    if (sink.file && (sink.at_terminal || sink.buf.size() >= (1u << 16)))
        sink_write_out(sink);
}
// At the end of the run: writes out what is left and flushes the file;
// false when any write to it failed. The file stays open.
bool sink_end(out_sink& sink);

// Runs a program's `run` with a console sink on standard output and returns
// its status. An allocation that fails anywhere in it ends the run with
// "Can't allocate momory buffer" after what the console held, and status 1.
using console_run = int (*)(out_sink& console, int argc, char** argv);
int run_on_console(console_run run, int argc, char** argv);

// The bytes of a 64 KiB image from `adr` on, modulo 65536: an instruction at
// FFFEh reads its last byte from 0000h.
class wrap_source final : public byte_source {
public:
    wrap_source(const std::uint8_t* image, std::uint16_t adr) : image_(image), adr_(adr) {}
    std::uint8_t fetch() override { return image_[static_cast<std::uint16_t>(adr_ + fetched_++)]; }

private:
    const std::uint8_t* image_;
    std::uint16_t adr_;
    unsigned fetched_ = 0;
};

// The bytes of a buffer in order; past its end they read as FFh, as an
// erased ROM would.
class padded_source final : public byte_source {
public:
    padded_source(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::uint8_t fetch() override {
        const std::uint8_t b = pos_ < size_ ? bytes_[pos_] : 0xFF;
        ++pos_;
        return b;
    }
    // Bytes fetched so far, those past the end included; it never wraps.
    std::size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= size_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
