// Operand parsers: values (expressions over numbers, characters, "$", names
// and ^HB/^LB), registers and conditions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assembler.hpp"

// Value and flag word of the last parse result (none reads as 0 and 0).
inline std::uint16_t cur_value(const assembler& a) { return a.cur_operand ? a.cur_operand->value : 0; }
inline std::uint16_t cur_flags(const assembler& a) { return a.cur_operand ? a.cur_operand->flags : 0; }
// Makes a parse result of its own (a number, a register, a failed term) the
// current one, in a.scratch, and returns `pos`, the position after the term.
inline std::size_t set_scratch(assembler& a, std::uint16_t value, std::uint16_t flags, std::size_t pos) {
    a.scratch.value = value;
    a.scratch.flags = flags;
    a.cur_operand = &a.scratch;
    return pos;
}

// Operand parsers. Each reads a.stmt.operand from position `pos`, leaves its
// result in a.cur_operand and returns the position after what it read.

// What the first character of a term says it is.
enum value_kind : int {
    kind_name = 1,      // a letter: a name
    kind_number = 2,    // a digit: a number
    kind_location = 3,  // "$": the location counter
    kind_other = 4,     // anything else (a quote, an operator, a bad character)
};
value_kind first_kind(char c);
// Passes over the rest of an overlong name or number: up to the next comma,
// blank or the end of the text.
inline std::size_t skip_overlong(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] != ',' && !is_blank(text[pos])) ++pos;
    return pos;
}
// The name of the characters from `pos` to `end`: at most 32 kept, an
// overlong one passed over up to the next comma, blank or the end. Returns
// the position after it.
inline std::size_t take_name(std::string_view text, std::size_t pos, std::size_t end, std::string_view& name) {
    if (end - pos > max_name_len) {
        name = std::string_view(text.data() + pos, max_name_len);
        return skip_overlong(text, pos + max_name_len);
    }
    name = std::string_view(text.data() + pos, end - pos);
    return end;
}
// Collects a name at `pos` (first character always taken, then name
// characters, at most 32 kept; an overlong name is passed over up to the next
// comma, blank or the end). `name` is a view of `text`, never a copy; inline,
// as names are collected for nearly every operand. Returns the position after it.
inline std::size_t collect_name(std::string_view text, std::size_t pos, std::string_view& name) {
    name = {};
    if (pos >= text.size()) return pos;
    std::size_t end = pos + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    return take_name(text, pos, end, name);
}
// Collects a name as it may stand for a label: parts joined by dots
// (finalize_output.entry), or a dot and a name for a local label of the
// current routine (.loop). At most 32 characters are kept, as by
// collect_name. `pos` is at its first character (a letter, or "." before
// one), which is always taken.
inline std::size_t collect_label_name(std::string_view text, std::size_t pos, std::string_view& name) {
    std::size_t end = pos + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    // Another part after a dot (rare: most names have none).
    while (end + 1 < text.size() && text[end] == '.' && is_name_char(text[end + 1])) {
        end += 2;
        while (end < text.size() && is_name_char(text[end])) ++end;
    }
    return take_name(text, pos, end, name);
}
// Whether a local name (".loop") starts at `pos`.
inline bool at_local_name(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && text[pos] == '.' && (is_letter(text[pos + 1]) || text[pos + 1] == '_');
}
// The first record of a name read in an operand, in the register or the
// label name space: a local name is looked up under the current routine.
symbol* find_local_name(assembler& a, std::string_view name, bool reg_space);
inline symbol* find_name(assembler& a, std::string_view name, bool reg_space) {
    return !name.empty() && name[0] == '.' ? find_local_name(a, name, reg_space) : sym_find(a, name, reg_space);
}

// Who reports a term that names a label without a definition: the value
// parser ("operand label undefined", pass 2; a forward reference is defined
// by then), or the caller in its own words (.EQU, and the targets of jumps,
// calls and branches, which are judged after their range check).
enum class undefined_name { reported, caller_judges };
// How much of a value term is read: all of it, or only its extent (where it
// ends, and its messages), without looking a name up (the result is then
// "no symbol").
enum class value_mode : bool { whole, extent_only };
// A value: an expression (expression.cpp) of terms joined by operators,
// wherever a value stands. A single term leaves its result as parse_term
// does (a table record, a scratch record or none); anything more leaves
// a.scratch with the 16-bit value and SYM_DEFINED when every name in it is
// defined. A name without a definition is reported once per value. Blanks
// are passed over where the operand field may hold them: at the start,
// around a binary operator, after "(" and before ")".
inline std::size_t parse_value(assembler& a, std::size_t pos, undefined_name names = undefined_name::reported,
                               value_mode mode = value_mode::whole);
// The expression from `pos` (expression.cpp); with `term_read`, its first
// term has been read (its result in cur_operand) and an operator or a blank
// follows it.
std::size_t parse_expression(assembler& a, std::size_t pos, undefined_name names, value_mode mode, bool term_read);
// Whether a value that starts with `c` is read by the expression reader from
// its first character: a unary operator of its table, "(" or a blank.
bool starts_value_prefix(char c);
// Whether HIGH( or LOW( starts at `pos` (pos < text.size()): the "(" is
// looked for first, so that other names cost two comparisons.
inline bool starts_byte_function(std::string_view text, std::size_t pos) {
    const std::size_t rest = text.size() - pos;
    if (rest > 4 && text[pos + 4] == '(' && same_name(text.substr(pos, 4), "HIGH")) return true;
    return rest > 3 && text[pos + 3] == '(' && same_name(text.substr(pos, 3), "LOW");
}
// One term of a value (values.cpp): a number, a character, "$", a name, or
// ^HB(name) / ^LB(name); the result as parse_value describes it.
std::size_t parse_term(assembler& a, std::size_t pos, undefined_name names, value_mode mode);
// Nearly every value is one term followed by a comma, a ")" or the end:
// such a term is read alone, and only a term that an operator or a blank
// follows, or a value that starts with an operator, a parenthesis, a blank
// or HIGH( / LOW(, goes through the expression reader. Inline, as values are
// read for nearly every statement.
inline std::size_t parse_value(assembler& a, std::size_t pos, undefined_name names, value_mode mode) {
    const std::string_view text = a.stmt.operand;
    // A unary operator, "(", a blank or HIGH( / LOW( first: the expression
    // reader takes it. "^" (^HB, ^LB) and "%" (%1F) begin terms, and any
    // other operator character gives the term's own message either way.
    if (pos >= text.size()) return parse_expression(a, pos, names, mode, false);
    const char c = text[pos];
    if (char_is(c, CC_NAME) ? ((c | 0x20) == 'h' || (c | 0x20) == 'l') && starts_byte_function(text, pos)
                            : starts_value_prefix(c))
        return parse_expression(a, pos, names, mode, false);
    pos = parse_term(a, pos, names, mode);
    if (pos >= text.size() || !char_is(text[pos], CC_OPERATOR | CC_BLANK)) return pos;
    return parse_expression(a, pos, names, mode, true);
}
// Whether a hexadecimal number in the Zilog form (0x1F, %1F) starts at `pos`.
bool prefixed_hex_at(std::string_view text, std::size_t pos);
// A value that decides a statement's size (a count of bytes to reserve or
// fill): both passes must size the statement alike, so it must be known
// when pass 1 reads it. Reads the value whole in both passes and returns
// the position after it; `value` receives it, or 0 when pass 1 could not
// know it, which pass 2 reports ("value must be known in pass 1").
std::size_t parse_size_value(assembler& a, std::size_t pos, std::uint16_t& value);
// The position of the first character from `pos` on that is not a blank.
inline std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}
// A value that only fills bytes of the statement (an immediate, a .BYTE or
// .WORD item, the target of a jump, call or branch): the statement's size
// never depends on it, and pass 1 drops its bytes and messages, so pass 1
// reads only its extent. Pass 2 reads it whole. Measured: 1.3% fewer
// instructions (on the 100,000-line benchmark source), 3.3% and 3.4% less
// time in two paired runs of 21 each on the 1,000,000-line one; a test
// checks that the extent ends where the whole term does.
inline std::size_t parse_byte_value(assembler& a, std::size_t pos, undefined_name names = undefined_name::reported) {
    return parse_value(a, pos, names, a.pass == 1 ? value_mode::extent_only : value_mode::whole);
}
// Whether a register pair (RRn) may stand where parse_reg reads; where it
// may not, one is reported ("register pair not allowed.") and taken all the same.
enum class pair_mode : bool { refused, allowed };
std::size_t parse_reg(assembler& a, std::size_t pos, pair_mode pairs = pair_mode::refused);
// The short numbered form, as nearly every register operand is written: R or
// r, an optional second R or r (a pair), one to three decimal digits, and
// then no name character and no dot. Returns the position after it, with
// its number and whether it names a pair, or `pos` where the text at `pos`
// is not of that form (parse_reg then reads it the long way).
inline std::size_t short_numbered_end(std::string_view text, std::size_t pos, unsigned& number, bool& pair) {
    constexpr auto is_r = [](char c) { return c == 'R' || c == 'r'; };
    if (pos >= text.size() || !is_r(text[pos])) return pos;
    std::size_t i = pos + 1;
    pair = i < text.size() && is_r(text[i]);
    if (pair) ++i;
    if (i >= text.size() || !is_digit(text[i])) return pos;
    number = static_cast<unsigned>(text[i++] - '0');
    for (int more = 0; more < 2 && i < text.size() && is_digit(text[i]); ++more)
        number = number * 10 + static_cast<unsigned>(text[i++] - '0');
    if (i < text.size() && (is_name_char(text[i]) || text[i] == '.')) return pos;
    return i;
}
// Whether a register in the numbered form written with `first` (R or r) and
// `number` is a working register: r0-r15, and with option r only in lower case.
inline bool numbered_is_working(const assembler& a, unsigned number, char first) {
    return number < 16 && (first == 'r' || !a.opt.opt_rcase);
}
// Every record that moves into the register name space (a name equated to a
// register) is noted here, so that parse_reg knows whether one may be named
// like a numbered register.
void note_register_symbol(assembler& a, std::string_view name);
std::size_t parse_cond(assembler& a, std::size_t pos);
// Whether `name` is a register's or a condition's own name (R5, RR2, SPH, NZ).
bool is_register_or_condition(std::string_view name);

