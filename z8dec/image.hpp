// What vendrik and quorra share around the decoder: the image's significant
// end, hexadecimal arguments, and the two byte sources over an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "z8dec.hpp"

inline constexpr std::size_t IMAGE_SIZE = 65536;  // the Z8's 16-bit program address space

// The highest address below `loaded` whose byte is neither 00h nor FFh
// (trailing erased or unprogrammed ROM is no part of the program); 0 when
// there is none. `image` holds at least `loaded` bytes, at most IMAGE_SIZE count.
std::uint16_t find_last(const std::uint8_t* image, std::size_t loaded);

// Reads the leading hexadecimal digits of `text` (either case) into `value`,
// keeping its low 16 bits; false, with `value` 0, when `text` does not begin with one.
bool read_hex(const char* text, unsigned& value);
// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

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
