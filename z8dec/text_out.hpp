// Small appenders that build the decoder's texts in place, so that decoding
// reuses the insn's strings instead of formatting temporaries.
#pragma once

#include <cstdint>
#include <string>

#include "z8dec.hpp"

namespace z8dec_detail {

// Decimal without leading zeros (0 to 255 in every use).
inline void append_dec(std::string& out, unsigned v) {
    if (v >= 100)
        out += static_cast<char>('0' + v / 100);
    if (v >= 10)
        out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

using ::append_hex2;
using ::append_hex4;

// The text of register n, without touching any note.
void append_reg_text(std::string& out, std::uint8_t n, bool index_form, const decoder_settings& settings);
// Naming a control register (F0h-FFh) replaces the note with its own.
void take_note(std::uint8_t n, std::string& note);

}  // namespace z8dec_detail
