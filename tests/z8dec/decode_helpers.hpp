// Decoding a few bytes in a test: a byte list read through the programs' own
// padded_source (FFh past its end), and a one-call decode.
#pragma once

#include <cstdint>
#include <vector>

#include "image.hpp"
#include "z8dec.hpp"

class list_source {
public:
    explicit list_source(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), src_(bytes_.data(), bytes_.size()) {}
    list_source(const list_source&) = delete;
    list_source& operator=(const list_source&) = delete;
    operator byte_source&() { return src_; }
    std::size_t fetched() const { return src_.pos(); }

private:
    std::vector<std::uint8_t> bytes_;
    padded_source src_;
};

inline insn decode_bytes(std::vector<std::uint8_t> bytes, decoder_settings& settings, std::uint16_t adr = 0) {
    insn in;
    in.adr = adr;
    list_source src(std::move(bytes));
    decode_insn(in, src, settings);
    return in;
}

inline insn decode_bytes(std::vector<std::uint8_t> bytes, std::uint16_t adr = 0,
                         target_style style = target_style::label, std::uint8_t rp_offset = 0) {
    decoder_settings settings;
    settings.style = style;
    settings.rp_offset = rp_offset;
    return decode_bytes(std::move(bytes), settings, adr);
}
