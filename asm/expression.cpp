// Expressions: the one value parser of every value context (immediates,
// data items, addresses, counts, and registers written as numbers).
//
// An expression is terms (values.cpp) joined by binary operators, with unary
// operators, parentheses and HIGH(e) / LOW(e) in front of terms. Binary
// operators are taken by precedence climbing over the table below; a new
// operator is a new row. Values are 16 bits and wrap.
//
// Assemblers disagree on how shifts and the bitwise operators rank against
// the arithmetic ones, so an operator of a rank marked `alone` mixes with an
// operator of another rank only inside parentheses: A+B<<1 is an error
// ("operators of different kinds need parentheses"), (A+B)<<1 is not. The
// value is still computed by the ranks of the table.
#include "messages.hpp"
#include "values.hpp"

#include <iterator>

namespace {

using binary_fn = std::uint16_t (*)(std::uint16_t, std::uint16_t);
using unary_fn = std::uint16_t (*)(std::uint16_t);

constexpr std::uint16_t u16(unsigned v) { return static_cast<std::uint16_t>(v); }

struct binary_operator {
    std::string_view token;
    std::uint8_t rank;  // binds tighter the higher; left to right within a rank
    bool alone;         // mixes with another rank only inside parentheses
    bool divides;       // a right operand of 0 is a division by zero (the value is 0)
    binary_fn apply;
};

// Below "|" the comparisons (unsigned, 1 when true, else 0), then "&&" and
// "||" (1 when both, or either, are not 0): the conditions of conditional
// assembly, and usable in any expression. They mix with + - * / % freely,
// as C ranks them; beside << >> & ^ | the rule above holds (A&1==0 is an
// error, (A&1)==0 is not).
constexpr std::uint16_t truth(bool b) { return b ? 1 : 0; }

constexpr binary_operator binary_operators[] = {
    {"*", 60, false, false, [](std::uint16_t x, std::uint16_t y) { return u16(unsigned{x} * y); }},
    {"/", 60, false, true, [](std::uint16_t x, std::uint16_t y) { return u16(y ? x / y : 0); }},
    {"%", 60, false, true, [](std::uint16_t x, std::uint16_t y) { return u16(y ? x % y : 0); }},
    {"+", 50, false, false, [](std::uint16_t x, std::uint16_t y) { return u16(unsigned{x} + y); }},
    {"-", 50, false, false, [](std::uint16_t x, std::uint16_t y) { return u16(unsigned{x} - y); }},
    {"<<", 40, true, false, [](std::uint16_t x, std::uint16_t y) { return u16(y < 16 ? unsigned{x} << y : 0); }},
    {">>", 40, true, false, [](std::uint16_t x, std::uint16_t y) { return u16(y < 16 ? x >> y : 0); }},
    {"&", 30, true, false, [](std::uint16_t x, std::uint16_t y) { return u16(x & y); }},
    {"^", 20, true, false, [](std::uint16_t x, std::uint16_t y) { return u16(x ^ y); }},
    {"|", 10, true, false, [](std::uint16_t x, std::uint16_t y) { return u16(x | y); }},
    {"==", 8, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x == y); }},
    {"!=", 8, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x != y); }},
    {"<", 8, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x < y); }},
    {"<=", 8, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x <= y); }},
    {">", 8, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x > y); }},
    {">=", 8, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x >= y); }},
    {"&&", 6, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x != 0 && y != 0); }},
    {"||", 4, false, false, [](std::uint16_t x, std::uint16_t y) { return truth(x != 0 || y != 0); }},
};

struct unary_operator {
    char token;
    unary_fn apply;
};

constexpr unary_operator unary_operators[] = {
    {'-', [](std::uint16_t x) { return u16(0u - x); }},
    {'+', [](std::uint16_t x) { return x; }},
    {'~', [](std::uint16_t x) { return u16(~unsigned{x}); }},
    {'!', [](std::uint16_t x) { return truth(x == 0); }},  // logical not
};

constexpr bool operators_begin_with_operator_class() {
    for (const binary_operator& op : binary_operators)
        if (!char_is(op.token[0], CC_OPERATOR)) return false;
    return true;
}
static_assert(operators_begin_with_operator_class(), "the operator test looks at CC_OPERATOR first");

// The binary operator at `pos` (the longest token that matches), or nullptr.
const binary_operator* binary_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || !char_is(text[pos], CC_OPERATOR)) return nullptr;
    const binary_operator* found = nullptr;
    for (const binary_operator& op : binary_operators)
        if (text.compare(pos, op.token.size(), op.token) == 0 && (!found || op.token.size() > found->token.size()))
            found = &op;
    return found;
}

const unary_operator* unary_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return nullptr;
    for (const unary_operator& op : unary_operators)
        if (text[pos] == op.token) return &op;
    return nullptr;
}

// A value as the climb carries it: the 16 bits, whether every name in it is
// defined, and whether it is a lone term whose result stands in cur_operand.
struct partial {
    std::uint16_t value = 0;
    bool defined = true;
    bool lone_term = true;
};

// The binary operators met at one level of parentheses, for the mixing rule.
struct level {
    int rank = -1;  // of the first operator met; -1 while none
    bool mixed = false;
    bool alone = false;
    bool reported = false;
};

struct reader {
    assembler& a;
    std::string_view text;
    undefined_name names;
    value_mode mode;
};

void note_operator(reader& r, level& lv, const binary_operator& op) {
    if (lv.rank < 0) lv.rank = op.rank;
    else if (lv.rank != op.rank) lv.mixed = true;
    lv.alone = lv.alone || op.alone;
    if (lv.mixed && lv.alone && !lv.reported) {
        err_queue(r.a, msg::operators_need_parentheses);
        lv.reported = true;
    }
}

std::size_t climb(reader& r, std::size_t pos, int min_rank, level& lv, partial& left);

// "(" expression ")", at the "(" : a level of its own.
std::size_t parenthesized(reader& r, std::size_t pos, partial& out) {
    level inner;
    pos = climb(r, pos + 1, 0, inner, out);
    pos = skip_blanks(r.text, pos);
    if (pos < r.text.size() && r.text[pos] == ')') ++pos;
    else err_queue(r.a, msg::paren_required);
    out.lone_term = false;
    return pos;
}

// A unary operator, a parenthesized expression, HIGH( / LOW(, or a term.
std::size_t primary(reader& r, std::size_t pos, partial& out) {
    pos = skip_blanks(r.text, pos);
    if (pos < r.text.size()) {
        const char c = r.text[pos];
        if (const unary_operator* op = unary_at(r.text, pos)) {
            pos = primary(r, pos + 1, out);
            out.value = op->apply(out.value);
            out.lone_term = false;
            return pos;
        }
        if (c == '(') return parenthesized(r, pos, out);
        // HIGH(e) and LOW(e) only where "(" follows at once: otherwise
        // HIGH and LOW are names like any other.
        if (starts_byte_function(r.text, pos)) {
            const bool high = (c | 0x20) == 'h';
            pos = parenthesized(r, pos + (high ? 4 : 3), out);
            out.value = high ? u16(out.value >> 8) : u16(out.value & 0xFF);
            return pos;
        }
    }
    pos = parse_term(r.a, pos, r.names, r.mode);
    out.value = cur_value(r.a);
    out.defined = (cur_flags(r.a) & SYM_DEFINED) != 0;
    out.lone_term = true;
    return pos;
}

// The binary operator after `pos` (blanks may stand before it), or nullptr.
const binary_operator* next_operator(const reader& r, std::size_t pos, std::size_t& at) {
    at = skip_blanks(r.text, pos);
    return binary_at(r.text, at);
}

// Precedence climbing: `left` holds the value read up to `pos`; takes every
// following operator of at least `min_rank`, and the operands it binds.
std::size_t climb_from(reader& r, std::size_t pos, int min_rank, level& lv, partial& left) {
    std::size_t at = 0;
    for (const binary_operator* op = next_operator(r, pos, at); op && op->rank >= min_rank;
         op = next_operator(r, pos, at)) {
        note_operator(r, lv, *op);
        partial right;
        pos = primary(r, at + op->token.size(), right);
        std::size_t next_at = 0;
        for (const binary_operator* next = next_operator(r, pos, next_at); next && next->rank > op->rank;
             next = next_operator(r, pos, next_at))
            pos = climb_from(r, pos, op->rank + 1, lv, right);
        if (op->divides && right.value == 0 && right.defined) err_queue(r.a, msg::division_by_zero);
        left.value = op->apply(left.value, right.value);
        left.defined = left.defined && right.defined;
        left.lone_term = false;
    }
    return pos;
}

std::size_t climb(reader& r, std::size_t pos, int min_rank, level& lv, partial& left) {
    pos = primary(r, pos, left);
    return climb_from(r, pos, min_rank, lv, left);
}

}  // namespace

bool starts_value_prefix(char c) {
    if (c == '(' || is_blank(c)) return true;
    for (const unary_operator& op : unary_operators)
        if (c == op.token) return true;
    return false;
}

std::size_t parse_expression(assembler& a, std::size_t pos, undefined_name names, value_mode mode, bool term_read) {
    reader r{a, a.stmt.operand, names, mode};
    level top;
    partial v;
    a.in_expression = true;
    if (term_read) {
        v.value = cur_value(a);
        v.defined = (cur_flags(a) & SYM_DEFINED) != 0;
        // A first term without a value is a name that has been judged.
        a.undefined_reported = !v.defined;
        pos = climb_from(r, pos, 0, top, v);
    } else {
        pos = climb(r, pos, 0, top, v);
    }
    a.in_expression = false;
    a.undefined_reported = false;
    // A lone term leaves its own result; anything else is a number.
    if (!v.lone_term) set_scratch(a, v.value, v.defined ? SYM_DEFINED : 0, pos);
    return pos;
}

std::size_t parse_size_value(assembler& a, std::size_t pos, std::uint16_t& value) {
    pos = parse_value(a, pos);
    const bool defined = (cur_flags(a) & SYM_DEFINED) != 0;
    value = cur_value(a);
    const std::size_t n = a.size_values_read++;
    if (a.pass == 1) {
        a.size_values_known.push_back(defined);
        if (!defined) value = 0;
        return pos;
    }
    if (n < a.size_values_known.size() && !a.size_values_known[n]) {
        // A name without any definition has been reported already.
        if (defined) err_queue(a, msg::value_unknown_in_pass1);
        value = 0;
    }
    return pos;
}
