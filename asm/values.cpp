// Value terms of an operand: numbers in three bases (and 0x1F, %1F),
// character constants, the location counter "$", label names and the byte
// operators ^HB( and ^LB(. Expressions over them are expression.cpp's.
//
// A term's result goes to a.cur_operand, which points at a.label_scratch
// (a label: its value and flags as the symbol index holds them), at
// a.scratch (numbers, "$", characters, failed terms), at a.hilo_scratch
// (byte operators), or at nothing (a label name that is not in the table).
#include "values.hpp"
#include "messages.hpp"

#include <algorithm>

namespace {

// Longest number text kept: the first digit and 32 more.
constexpr std::size_t max_number_len = 33;

char char_at(std::string_view text, std::size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

// At the "^" at `pos`: 'H' where ^HB( follows, 'L' where ^LB( does (either
// case), else 0. The letters are tested as bits (c | 20h is 'b' only for B
// and b), not through same_name: with the number's digits taken as a view
// (no substr), 1.2 % fewer instructions on the 100,000-line benchmark
// source (part of the figure at parse_reg). The edge:
// ValueTerms.LabelsAndByteOperators.
char byte_operator_at(std::string_view text, std::size_t pos) {
    if (text.size() - pos < 4 || text[pos + 3] != '(' || (text[pos + 2] | 0x20) != 'b') return 0;
    const char which = static_cast<char>(text[pos + 1] | 0x20);
    return which == 'h' ? 'H' : which == 'l' ? 'L' : 0;
}

// Converts a collected number text. The base comes from the last character
// alone: B binary, H hexadecimal, anything else decimal. All arithmetic is
// modulo 65536.
std::uint16_t convert_number(assembler& a, std::string_view digits) {
    std::uint16_t value = 0;
    const char last = ascii_upper(digits.back());
    if (last == 'B') {
        for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
            const char c = digits[i];
            if (c != '0' && c != '1') {
                err_queue(a, msg::binary_number);
                break;
            }
            value = static_cast<std::uint16_t>(value * 2 + (c - '0'));
        }
    } else if (last == 'H') {
        // Every character counts as a hexadecimal digit here; nothing is refused.
        for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
            const char c = ascii_upper(digits[i]);
            const int digit = c < 'A' ? c - '0' : c - 55;
            value = static_cast<std::uint16_t>(value * 16 + digit);
        }
    } else {
        for (const char c : digits) {
            if (!is_digit(c)) {
                err_queue(a, msg::decimal_number);
                break;
            }
            value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
        }
    }
    return value;
}

std::size_t parse_number(assembler& a, std::size_t pos) {
    const std::string_view text = a.stmt.operand;
    const std::size_t start = pos++;
    auto number_char = [](char c) { return is_digit(c) || is_hex_letter(c) || c == 'h' || c == 'H'; };
    while (pos < text.size() && number_char(text[pos])) ++pos;
    // The digits are a view of the operand; an overlong number keeps its
    // first 33 characters and is passed over up to a comma or blank.
    const std::string_view digits(text.data() + start, std::min(pos - start, max_number_len));
    if (pos - start > max_number_len) pos = skip_overlong(text, start + max_number_len);
    return set_scratch(a, convert_number(a, digits), SYM_DEFINED, pos);
}

// A character constant, at its opening quote. Holds exactly one character,
// taken as a signed byte (so a character above 7Fh gives FF80h to FFFFh).
std::size_t parse_char_const(assembler& a, std::size_t pos) {
    const std::string_view text = a.stmt.operand;
    ++pos;
    if (pos >= text.size() || text[pos] == '\n' || text[pos] == '\'') {
        err_queue(a, msg::empty_character);
        if (char_at(text, pos) == '\'') ++pos;
        return set_scratch(a, 0, SYM_DEFINED, pos);
    }
    const char c = text[pos++];
    if (char_at(text, pos) != '\'') err_queue(a, msg::unterminated_string);
    if (pos < text.size() && text[pos] != '\n') ++pos;
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
    return set_scratch(a, value, SYM_DEFINED, pos);
}

// A name read as a value that has no defined record would assemble to 0 in
// silence: in pass 2, where every label of the source has its record,
// that is reported once per term. Pass 1 looks forward references up in
// vain and stays silent (err_queue drops its messages, and where only the
// extent is read no name was looked up at all).
// An expression with several such names is reported once, at the first.
void judge_name(assembler& a, const symbol* found, undefined_name names, value_mode mode) {
    if (a.pass == 2 && names == undefined_name::reported && mode == value_mode::whole && !a.undefined_reported &&
        !(found && (found->flags & SYM_DEFINED))) {
        err_queue(a, msg::label_undefined);
        a.undefined_reported = a.in_expression;
    }
}

// A label-space lookup's answer as a term's result: its value and flags in
// a.label_scratch (the record itself is not read), or nullptr for none.
symbol* label_answer(assembler& a, const sym_answer& found) {
    if (!found.record) return nullptr;
    a.label_scratch.value = found.value;
    a.label_scratch.flags = found.flags;
    return &a.label_scratch;
}

// ^HB(name) and ^LB(name): the high or low byte of a label's value. The flag
// word is copied from the label, so callers can still tell whether it was defined.
std::size_t parse_byte_operator(assembler& a, std::size_t pos, bool high, undefined_name names, value_mode mode) {
    const std::string_view text = a.stmt.operand;
    pos += 4;
    std::string_view name;
    if (pos < text.size()) pos = collect_name(text, pos, name);
    const symbol* found = name.empty() || mode == value_mode::extent_only ? nullptr : label_answer(a, sym_lookup(a, name));
    judge_name(a, found, names, mode);
    if (char_at(text, pos) != ')') err_queue(a, msg::paren_required);
    if (pos < text.size()) ++pos;

    a.hilo_scratch.value = found ? found->value : 0;
    a.hilo_scratch.flags = found ? found->flags : 0;
    if (high) {
        // Arithmetic shift of the signed value: 8000h gives FF80h, whose low
        // byte is still the label's high byte.
        const auto v = static_cast<std::int16_t>(a.hilo_scratch.value);
        a.hilo_scratch.value = static_cast<std::uint16_t>(static_cast<std::int16_t>(v >> 8));
    } else {
        a.hilo_scratch.value &= 0xFF;
    }
    a.cur_operand = &a.hilo_scratch;
    return pos;
}

// The Zilog forms of a hexadecimal number, where a term starts: 0x1F and
// %1F (at least one digit). Every other number text is read as before.
std::size_t parse_prefixed_hex(assembler& a, std::size_t digits_at) {
    const std::string_view text = a.stmt.operand;
    std::uint16_t value = 0;
    std::size_t pos = digits_at;
    while (pos < text.size() && is_hex_digit(text[pos])) {
        const char c = ascii_upper(text[pos++]);
        value = static_cast<std::uint16_t>(value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10));
    }
    return set_scratch(a, value, SYM_DEFINED, pos);
}

// The whole name of a local name (".loop") read in an operand: its routine's
// name, then the name.
std::string_view whole_local_name(assembler& a, std::string_view name) {
    a.local_name.assign(routine_name(a)).append(name);
    return a.local_name;
}

// A label term: the label's value and flags as the index answers them,
// copied to a.label_scratch, so that the label's record is not read;
// nullptr for a name that is not in the label space.
symbol* label_term(assembler& a, std::string_view name) {
    return label_answer(a, sym_lookup(a, !name.empty() && name[0] == '.' ? whole_local_name(a, name) : name));
}

}  // namespace

symbol* find_local_name(assembler& a, std::string_view name, bool reg_space) {
    return sym_find(a, whole_local_name(a, name), reg_space);
}

value_kind first_kind(char c) {
    if (is_letter(c)) return kind_name;
    if (is_digit(c)) return kind_number;
    if (c == '$') return kind_location;
    return kind_other;
}

bool prefixed_hex_at(std::string_view text, std::size_t pos) {
    if (pos + 1 >= text.size()) return false;
    if (text[pos] == '%') return is_hex_digit(text[pos + 1]);
    return text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') && pos + 2 < text.size() &&
           is_hex_digit(text[pos + 2]);
}

std::size_t parse_term(assembler& a, std::size_t pos, undefined_name names, value_mode mode) {
    const std::string_view text = a.stmt.operand;
    if (pos < text.size() && text[pos] == '^') {
        if (const char which = byte_operator_at(text, pos))
            return parse_byte_operator(a, pos, which == 'H', names, mode);
    }

    if (pos >= text.size() || text[pos] == ';' || text[pos] == '\n') {
        err_queue(a, msg::operand_blank);
        return set_scratch(a, 0, 0, pos);
    }
    if (first_kind(text[pos]) == kind_name || at_local_name(text, pos)) {
        std::string_view name;
        pos = collect_label_name(text, pos, name);
        a.cur_operand = mode == value_mode::extent_only ? nullptr : label_term(a, name);
        judge_name(a, a.cur_operand, names, mode);
        return pos;
    }
    switch (first_kind(text[pos])) {
    case kind_number:
        if (text[pos] == '0' && prefixed_hex_at(text, pos)) return parse_prefixed_hex(a, pos + 2);
        return parse_number(a, pos);
    case kind_location:
        return set_scratch(a, a.loc, SYM_DEFINED, pos + 1);
    default:
        break;
    }
    if (text[pos] == '\'') return parse_char_const(a, pos);
    if (text[pos] == '%' && prefixed_hex_at(text, pos)) return parse_prefixed_hex(a, pos + 1);
    // A character that begins no term: the rest of the operand is consumed
    // so that it is not reported a second time.
    err_queue(a, msg::invalid_character);
    return set_scratch(a, 0, SYM_DEFINED, text.size());
}
