// What the instruction encoders of the several classes share: the operand
// record they keep while reading the next one, the register fields, and the
// stopping-error convention.
#pragma once

#include <initializer_list>

#include "assembler.hpp"
#include "values.hpp"

// An operand as parsed: value and flag word, copied out of a.cur_operand
// before the next parse overwrites it.
struct operand {
    std::uint16_t value = 0;
    std::uint16_t flags = 0;
};

inline operand take_operand(const assembler& a) { return {cur_value(a), cur_flags(a)}; }

inline bool is_working(const operand& x) { return (x.flags & SYM_WREG) != 0; }
inline bool is_pair(const operand& x) { return (x.flags & SYM_PAIR) != 0; }
inline bool is_defined(const operand& x) { return (x.flags & SYM_DEFINED) != 0; }

// The 8-bit register field: a working register is placed in the register file
// under the register pointer the source declared (.SETRP or SRP).
inline std::uint8_t reg_byte(const assembler& a, const operand& x) {
    return static_cast<std::uint8_t>(is_working(x) ? x.value + a.rp_base : x.value);
}
// The low four bits, for the 4-bit working-register fields.
inline std::uint8_t nib(const operand& x) { return static_cast<std::uint8_t>(x.value & 0x0F); }
inline std::uint8_t nibbles(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
}
inline std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
inline std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
// The row's code with k in its low four bits.
inline std::uint8_t op_plus(const assembler& a, std::uint8_t k) { return static_cast<std::uint8_t>(a.stmt.op_code | k); }

// Byte-range check on an immediate: values compare as signed 16-bit numbers,
// so 8000h-FFFFh pass.
inline bool above_byte(std::uint16_t v) { return static_cast<std::int16_t>(v) > 255; }

inline char char_at(const assembler& a, std::size_t pos) {
    return pos < a.stmt.operand.size() ? a.stmt.operand[pos] : '\0';
}

inline void set_code(assembler& a, std::initializer_list<std::uint8_t> bytes) { a.code_bytes.assign(bytes); }

// A missing separator or mark: the message is queued and the statement stays
// one byte, the row's code, so that both passes size it alike. The position
// stays on the character found instead.
inline std::size_t stop_encoding(assembler& a, msg message, std::size_t pos) {
    err_queue(a, message);
    a.code_bytes.assign(1, a.stmt.op_code);
    return pos;
}

// Checks that `mark` stands at `pos`. Returns false (and has stopped the
// encoding) when it does not.
inline bool expect_mark(assembler& a, char mark, msg message, std::size_t& pos) {
    if (char_at(a, pos) != mark) {
        stop_encoding(a, message, pos);
        return false;
    }
    ++pos;
    return true;
}
// The same for a comma, and the blanks that may stand after it (the operand
// field keeps them there). Always inline, so that the caller's position
// stays in a register: 1.2 % fewer instructions on the 100,000-line
// benchmark source than where the compiler kept it out of line (part of the
// figure at parse_reg).
[[gnu::noinline]] inline bool comma_missing(assembler& a, msg message, std::size_t pos) {
    stop_encoding(a, message, pos);
    return false;
}
[[gnu::always_inline]] inline bool expect_comma(assembler& a, msg message, std::size_t& pos) {
    const std::string_view text = a.stmt.operand;
    if (pos >= text.size() || text[pos] != ',') return comma_missing(a, message, pos);
    ++pos;
    if (pos < text.size() && is_blank(text[pos])) pos = skip_blanks(text, pos);
    return true;
}
// The position after the comma at `pos` and the blanks behind it.
inline std::size_t after_comma(const assembler& a, std::size_t pos) {
    ++pos;
    return is_blank(char_at(a, pos)) ? skip_blanks(a.stmt.operand, pos) : pos;
}
// The position of the next character that is not a blank (after "(" and
// before ")", where the operand field keeps them).
inline std::size_t past_blanks(const assembler& a, std::size_t pos) {
    return is_blank(char_at(a, pos)) ? skip_blanks(a.stmt.operand, pos) : pos;
}

std::size_t encode_load(assembler& a);          // class 2, LD
std::size_t encode_jump(assembler& a);          // class 6, JP
std::size_t encode_call(assembler& a);          // class 7, CALL
std::size_t encode_relative(assembler& a);      // class 8, JR
std::size_t encode_djnz(assembler& a);          // class 9, DJNZ
std::size_t encode_srp(assembler& a);           // class 10, SRP
std::size_t encode_external(assembler& a);      // class 11, LDE and LDC
std::size_t encode_external_auto(assembler& a); // class 12, LDEI and LDCI
