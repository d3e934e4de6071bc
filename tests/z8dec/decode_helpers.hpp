// Decoding a few bytes in a test: a byte source over a byte list that reads
// FFh past its end, and a one-call decode.
#pragma once

#include <cstdint>
#include <vector>

#include "z8dec.hpp"

class list_source : public byte_source {
public:
    explicit list_source(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint8_t fetch() override { return pos_ < bytes_.size() ? bytes_[pos_++] : (++pos_, 0xFF); }
    std::size_t fetched() const { return pos_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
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
