// Register and condition operands.
//
// The Z8 addresses its register file with 8-bit numbers (00h-FFh) and, in the
// short instruction forms, with 4-bit working-register numbers that the
// register pointer RP places in the file. A register operand is written as a
// name equated to a register by .EQU, as one of the named control and port
// registers below, as R/r, an optional second R/r for a pair, and a decimal
// number, or as a number (an expression: 0F4h, MODE, BASE+1) that is the
// register's address. The result (value and flag word) goes to a.cur_operand.
#include "assembler.hpp"
#include "messages.hpp"
#include "values.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct named_register {
    std::string_view name;
    std::uint16_t number;
};

// Ports 0-3 at the bottom of the file, the control registers at F0h-FFh.
constexpr named_register reg_table[] = {
    {"P0", 0x00},   {"P1", 0x01},   {"P2", 0x02},    {"P3", 0x03},
    {"SIO", 0xF0},  {"TMR", 0xF1},  {"T1", 0xF2},    {"PRE1", 0xF3},
    {"T0", 0xF4},   {"PRE0", 0xF5}, {"P2M", 0xF6},   {"P3M", 0xF7},
    {"P01M", 0xF8}, {"IPR", 0xF9},  {"IRQ", 0xFA},   {"IMR", 0xFB},
    {"FLAGS", 0xFC}, {"RP", 0xFD},  {"SPH", 0xFE},   {"SPL", 0xFF},
};

struct condition {
    std::string_view name;
    std::uint16_t cc;
};

// The 4-bit condition field of JP cc and JR cc; 8 is "always".
constexpr condition cond_table[] = {
    {"F", 0},   {"C", 7},    {"NC", 15}, {"Z", 6},    {"NZ", 14},  {"PL", 13}, {"MI", 5},
    {"OV", 4},  {"NOV", 12}, {"EQ", 6},  {"NE", 14},  {"GE", 9},   {"LT", 1},  {"GT", 10},
    {"LE", 2},  {"UGE", 15}, {"ULT", 7}, {"UGT", 11}, {"ULE", 3},
};

// A name of up to seven characters as one number: its characters upper-cased,
// the first in the lowest byte, and its length in the highest byte, so that
// two names have the same key exactly when same_name holds for them. Longer
// names have the key 0, which no name of a table has.
constexpr std::size_t max_key_len = 7;
constexpr std::uint64_t name_key(std::string_view name) {
    if (name.empty() || name.size() > max_key_len) return 0;
    std::uint64_t key = std::uint64_t{name.size()} << 56;
    for (std::size_t i = 0; i < name.size(); ++i)
        key |= std::uint64_t{static_cast<unsigned char>(ascii_upper(name[i]))} << (8 * i);
    return key;
}

template <typename Row, std::size_t n>
constexpr std::array<std::uint64_t, n> keys_of(const Row (&rows)[n]) {
    std::array<std::uint64_t, n> keys{};
    for (std::size_t i = 0; i < n; ++i) keys[i] = name_key(rows[i].name);
    return keys;
}
constexpr auto reg_keys = keys_of(reg_table);
constexpr auto cond_keys = keys_of(cond_table);

template <std::size_t n>
constexpr bool keys_fit(const std::array<std::uint64_t, n>& keys) {
    for (const std::uint64_t key : keys)
        if (key == 0) return false;
    return true;
}
static_assert(keys_fit(reg_keys) && keys_fit(cond_keys), "every table name has a key of its own");

// Index of the first row named `name` (case ignored), or n when none is:
// one comparison of numbers per row. Named registers stand in about one
// register operand in ten; against same_name row by row this takes 1.3 %
// of the instructions off the 100,000-line benchmark source (part of the
// figure at short_numbered_register).
template <std::size_t n>
std::size_t find_row(const std::array<std::uint64_t, n>& keys, std::string_view name) {
    const std::uint64_t key = name_key(name);
    if (key == 0) return n;
    for (std::size_t i = 0; i < n; ++i)
        if (keys[i] == key) return i;
    return n;
}

constexpr bool is_r(char c) { return c == 'R' || c == 'r'; }

// R or r, an optional second R or r, then decimal digits only.
constexpr bool has_numbered_form(std::string_view name) {
    if (name.empty() || !is_r(name[0])) return false;
    std::size_t i = name.size() > 1 && is_r(name[1]) ? 2 : 1;
    for (; i < name.size(); ++i)
        if (!is_digit(name[i])) return false;
    return true;
}

constexpr bool table_has_numbered_name() {
    for (const named_register& row : reg_table)
        if (has_numbered_form(row.name)) return true;
    return false;
}
static_assert(!table_has_numbered_name(), "parse_reg tries the numbered form before the table");

// The result of a register in the numbered form: `number` (saturated: any
// number above 255 is reported alike) and `low`, the exact number modulo
// 256; `first` is the R or r it was written with.
void set_numbered(assembler& a, unsigned number, unsigned low, bool pair, char first, pair_mode pairs) {
    std::uint16_t flags = SYM_DEFINED | SYM_REG;
    if (number > 255) err_queue(a, msg::register_number_too_large);
    if (pair) {
        if (pairs == pair_mode::refused) err_queue(a, msg::pair_not_allowed);
        flags |= SYM_PAIR;
    }
    // With option r only lower-case r0-r15 are working registers.
    if (numbered_is_working(a, number, first)) flags |= SYM_WREG;
    set_scratch(a, static_cast<std::uint16_t>(low), flags, 0);
}

// The numbered form: R or r, an optional second R or r (a pair), then decimal
// digits and nothing else. Returns false when the name is not of that form.
bool numbered_register(assembler& a, std::string_view name, pair_mode pairs) {
    std::size_t i = 1;
    const bool pair = name.size() > 1 && is_r(name[1]);
    if (pair) i = 2;
    unsigned number = 0;
    unsigned low = 0;
    for (; i < name.size(); ++i) {
        if (!is_digit(name[i])) return false;
        const auto digit = static_cast<unsigned>(name[i] - '0');
        if (number <= 0xFFFF) number = number * 10 + digit;
        low = (low * 10 + digit) & 0xFF;
    }
    set_numbered(a, number, low, pair, name[0], pairs);
    return true;
}

// A register in the short numbered form that needs more than its flags:
// a message (a number above 255, a pair where none may stand), or a look
// for a register symbol of the same name, which comes first.
[[gnu::noinline]] std::size_t checked_numbered_register(assembler& a, std::size_t pos, std::size_t end,
                                                        unsigned number, bool pair, pair_mode pairs) {
    const std::string_view text = a.stmt.operand;
    if (a.numbered_register_symbols) {
        const std::string_view name(text.data() + pos, end - pos);
        if (symbol* s = sym_find(a, name, true); s && (s->flags & SYM_DEFINED)) {
            a.cur_operand = s;
            return end;
        }
    }
    set_numbered(a, number, number & 0xFF, pair, text[pos], pairs);
    return end;
}

// Where an expression may start, besides a name.
constexpr bool starts_expression(char c) {
    return is_digit(c) || c == '(' || c == '-' || c == '+' || c == '~' || c == '$' || c == '\'' || c == '%';
}

// A register written as a number, or as an expression over numbers and
// their names: the 8-bit register at that address. It is never a working
// register, so it never takes a short form, and it is a pair where one may
// stand and the address is even.
[[gnu::noinline]] std::size_t register_by_number(assembler& a, std::size_t pos, pair_mode pairs) {
    pos = parse_value(a, pos);
    const std::uint16_t value = cur_value(a);
    const bool defined = (cur_flags(a) & SYM_DEFINED) != 0;
    if (defined && value > 0xFF) err_queue(a, msg::register_number_too_large);
    std::uint16_t flags = defined ? SYM_DEFINED | SYM_REG : 0;
    if (pairs == pair_mode::allowed && !(value & 1)) flags |= SYM_PAIR;
    return set_scratch(a, value & 0xFF, flags, pos);
}

// Whether a name that is no register (ending at `end`) stands for a number:
// a defined label or value, or the start of an expression (an operator
// follows, or it is HIGH( or LOW(). The extent read is the same whether the
// name is defined or not, so both passes read alike.
bool names_a_number(assembler& a, std::string_view text, std::string_view name, std::size_t end) {
    const std::size_t next = skip_blanks(text, end);
    if (next < text.size() && char_is(text[next], CC_OPERATOR)) return true;
    if (end < text.size() && text[end] == '(' && (same_name(name, "HIGH") || same_name(name, "LOW"))) return true;
    const symbol* s = find_name(a, name, false);
    return s && (s->flags & SYM_DEFINED);
}

// An operand that does not start with a name: a register written as a
// number, or nothing (value 0, flags 0, the position unchanged). Out of the
// way of the register names, which nearly every operand is.
[[gnu::noinline]] std::size_t register_not_named(assembler& a, std::size_t pos, pair_mode pairs) {
    const std::string_view text = a.stmt.operand;
    if (pos < text.size() && starts_expression(text[pos])) return register_by_number(a, pos, pairs);
    return set_scratch(a, 0, 0, pos);
}

// A name that is no register name (from `start` to `end`): the name of a
// number, or the start of an expression, is the register at that address;
// anything else is an error.
[[gnu::noinline]] std::size_t register_by_other_name(assembler& a, std::size_t start, std::size_t end,
                                                     std::string_view name, pair_mode pairs) {
    if (names_a_number(a, a.stmt.operand, name, end)) return register_by_number(a, start, pairs);
    err_queue(a, msg::register_name);
    return set_scratch(a, 0x20, 0, end);
}

// A name with dots between its parts, or a local one (".count"): a register
// symbol of that name, or, like any other name, the name of a number. Out
// of the way of the register names.
[[gnu::noinline]] std::size_t register_by_dotted_name(assembler& a, std::size_t start, pair_mode pairs) {
    std::string_view name;
    const std::size_t end = collect_label_name(a.stmt.operand, start, name);
    if (symbol* s = find_name(a, name, true); s && (s->flags & SYM_DEFINED)) {
        a.cur_operand = s;
        return end;
    }
    return register_by_other_name(a, start, end, name, pairs);
}

// Every register operand but the short numbered form: a register symbol,
// the numbered form the long way (R, RR, many digits), a named register, a
// dotted or local name, a number or an expression.
[[gnu::noinline]] std::size_t register_by_name(assembler& a, std::size_t pos, pair_mode pairs) {
    const std::string_view text = a.stmt.operand;
    if (pos >= text.size() || !is_letter(text[pos])) {
        if (at_local_name(text, pos)) return register_by_dotted_name(a, pos, pairs);
        return register_not_named(a, pos, pairs);
    }

    std::string_view name;
    const std::size_t start = pos;
    pos = collect_name(text, pos, name);
    if (pos < text.size() && text[pos] == '.') return register_by_dotted_name(a, start, pairs);

    if (symbol* s = sym_find(a, name, true); s && (s->flags & SYM_DEFINED)) {
        a.cur_operand = s;
        return pos;
    }
    // No name of the table has the numbered form (R or RR and digits), so the
    // numbered form, by far the most common, is tried first: the result is the
    // same as in the other order.
    if (is_r(name[0]) && numbered_register(a, name, pairs)) return pos;
    if (std::size_t i = find_row(reg_keys, name); i < std::size(reg_table))
        return set_scratch(a, reg_table[i].number, SYM_DEFINED | SYM_REG, pos);
    return register_by_other_name(a, start, pos, name, pairs);
}

}  // namespace

void note_register_symbol(assembler& a, std::string_view name) {
    if (has_numbered_form(name)) a.numbered_register_symbols = true;
}

// parse_reg reads the numbered form as nearly every register operand is
// written straight from the operand, before any name is collected or looked
// up: R or r, an optional second R or r, one to three digits, and then no
// name character and no dot. Any other text is read the long way
// (register_by_name), with the same result. A register symbol of the same
// name would come first; where one may exist (note_register_symbol), the
// name is looked up. Every way out is a return or a tail call, so that the
// short form costs no more than its tests.
// Measured against reading every register operand the long way: the short
// form with the table keys of find_row (1.3 % of it) took 6.1 % of the
// instructions off the 100,000- and the 1,000,000-line benchmark sources,
// paired time 0.957 (61 pairs) and 0.945 (11 pairs). A return or a tail
// call on every way out, in one step with expect_comma, the byte operators
// and the .BYTE items, took another 2.8 % off both (0.7 % of it here and in
// data_items), paired time 0.978 (201 pairs, 100,000 lines) and 0.965 (101
// pairs, 1,000,000 lines). The edge:
// RegisterOperands.ShortNumbered*.
std::size_t parse_reg(assembler& a, std::size_t pos, pair_mode pairs) {
    const std::string_view text = a.stmt.operand;
    unsigned number = 0;
    bool pair = false;
    const std::size_t i = short_numbered_end(text, pos, number, pair);
    if (i == pos) return register_by_name(a, pos, pairs);
    if (a.numbered_register_symbols || number > 255 || (pair && pairs == pair_mode::refused))
        return checked_numbered_register(a, pos, i, number, pair, pairs);
    std::uint16_t flags = SYM_DEFINED | SYM_REG;
    if (pair) flags |= SYM_PAIR;
    if (numbered_is_working(a, number, text[pos])) flags |= SYM_WREG;
    return set_scratch(a, static_cast<std::uint16_t>(number), flags, i);
}

bool is_register_or_condition(std::string_view name) {
    return (has_numbered_form(name) && is_digit(name.back())) || find_row(reg_keys, name) < std::size(reg_table) ||
           find_row(cond_keys, name) < std::size(cond_table);
}

std::size_t parse_cond(assembler& a, std::size_t pos) {
    const std::string_view text = a.stmt.operand;
    if (pos >= text.size() || !is_letter(text[pos])) return set_scratch(a, 0, 0, pos);

    // A condition name is letters and digits; "_" ends it. At most 32 are kept.
    const std::size_t start = pos++;
    while (pos < text.size() && (is_letter(text[pos]) || is_digit(text[pos]))) ++pos;
    const std::string_view name(text.data() + start, std::min(pos - start, max_name_len));
    if (pos - start > max_name_len) {
        pos = start + max_name_len;
        while (pos < text.size() && text[pos] != ',' && !is_blank(text[pos])) ++pos;
    }
    if (std::size_t i = find_row(cond_keys, name); i < std::size(cond_table))
        return set_scratch(a, cond_table[i].cc, SYM_DEFINED, pos);
    return set_scratch(a, 8, 0, pos);
}
