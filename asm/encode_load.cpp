// LD, the load class. The first character of the operand picks the group:
// "@" an indirect destination, "(" an indexed destination, anything else a
// register destination. Within a group the choice between the short forms
// (working registers in 4-bit fields) and the long ones (8-bit register
// numbers) depends on which operands are working registers.
//
//   @r,#IM  E7 R IM        r,#IM  rC IM          R,#IM  E6 R IM
//   @r,r    F3 rr          r,@r   E3 rr          R,@R   E5 src dst
//   @R,R    F5 src dst     r,R    r8 R           R,r    r9 R
//   (X,r),r D7 sx X        r,(X,r) C7 dx X       R,R    E4 src dst
#include "encoder.hpp"
#include "messages.hpp"

namespace {

std::size_t load_indirect_destination(assembler& a) {
    std::size_t pos = parse_reg(a, 1);
    const operand d = take_operand(a);
    if (!expect_comma(a, msg::need_comma_capital, pos)) return pos;
    if (char_at(a, pos) == '#') {
        pos = parse_byte_value(a, pos + 1);
        const operand v = take_operand(a);
        if (above_byte(v.value)) err_queue(a, msg::value_too_large);
        set_code(a, {0xE7, reg_byte(a, d), lo(v.value)});
        return pos;
    }
    pos = parse_reg(a, pos);
    const operand s = take_operand(a);
    if (is_working(d) && is_working(s))
        set_code(a, {0xF3, nibbles(nib(d), nib(s))});
    else
        set_code(a, {0xF5, reg_byte(a, s), reg_byte(a, d)});
    return pos;
}

// The rest of an indexed store (X,i),s or Zilog's X(i),s once the base X
// is read, at the index register: the base is used as written, without the
// register pointer, even when it is a working register.
std::size_t store_indexed(assembler& a, std::size_t pos, const operand& x) {
    pos = parse_reg(a, pos);
    const operand i = take_operand(a);
    if (!is_working(i)) err_queue(a, msg::must_working);
    pos = past_blanks(a, pos);
    if (!expect_mark(a, ')', msg::need_paren, pos)) return pos;
    if (!expect_comma(a, msg::nedd_comma, pos)) return pos;
    pos = parse_reg(a, pos);
    const operand s = take_operand(a);
    if (!is_working(s)) err_queue(a, msg::must_working);
    set_code(a, {0xD7, static_cast<std::uint8_t>(i.value | nib(s) << 4), lo(x.value)});
    return pos;
}

// (X,i),s: store through an index register.
std::size_t load_indexed_destination(assembler& a) {
    std::size_t pos = parse_reg(a, past_blanks(a, 1));
    const operand x = take_operand(a);
    if (!expect_comma(a, msg::need_comma_capital, pos)) return pos;
    return store_indexed(a, pos, x);
}

// The rest of an indexed load d,(X,i) or Zilog's d,X(i) once the base X is
// read, at the index register.
std::size_t load_indexed(assembler& a, std::size_t pos, const operand& d, const operand& x) {
    pos = parse_reg(a, pos);
    const operand i = take_operand(a);
    if (!is_working(i)) err_queue(a, msg::must_working);
    pos = past_blanks(a, pos);
    if (!expect_mark(a, ')', msg::need_paren, pos)) return pos;
    set_code(a, {0xC7, nibbles(nib(d), nib(i)), lo(x.value)});
    return pos;
}

std::size_t load_register_destination(assembler& a) {
    std::size_t pos = parse_reg(a, 0);
    const operand d = take_operand(a);
    // Zilog's X(i),s: the base, then the index in parentheses.
    if (char_at(a, pos) == '(') return store_indexed(a, past_blanks(a, pos + 1), d);
    if (!expect_comma(a, msg::need_comma_capital, pos)) return pos;

    switch (char_at(a, pos)) {
    case '#': {
        // No range check here: a value above 255 keeps its low byte.
        pos = parse_byte_value(a, pos + 1);
        const operand v = take_operand(a);
        if (is_working(d))
            set_code(a, {nibbles(nib(d), 0x0C), lo(v.value)});
        else
            set_code(a, {0xE6, reg_byte(a, d), lo(v.value)});
        return pos;
    }
    case '@': {
        pos = parse_reg(a, pos + 1);
        const operand s = take_operand(a);
        if (is_working(d) && is_working(s))
            set_code(a, {0xE3, nibbles(nib(d), nib(s))});
        else
            set_code(a, {0xE5, reg_byte(a, s), reg_byte(a, d)});
        return pos;
    }
    case '(': {
        // r,(X,i): load through an index register.
        if (!is_working(d)) err_queue(a, msg::must_working);
        pos = parse_reg(a, past_blanks(a, pos + 1));
        const operand x = take_operand(a);
        if (!expect_comma(a, msg::need_comma, pos)) return pos;
        return load_indexed(a, pos, d, x);
    }
    default:
        break;
    }

    pos = parse_reg(a, pos);
    const operand s = take_operand(a);
    if (char_at(a, pos) == '(') {
        // Zilog's r,X(i): the base, then the index in parentheses.
        if (!is_working(d)) err_queue(a, msg::must_working);
        return load_indexed(a, past_blanks(a, pos + 1), d, s);
    }
    if (is_working(d))
        set_code(a, {nibbles(nib(d), 0x08), reg_byte(a, s)});
    else if (is_working(s))
        set_code(a, {nibbles(nib(s), 0x09), reg_byte(a, d)});
    else
        set_code(a, {0xE4, reg_byte(a, s), reg_byte(a, d)});
    return pos;
}

}  // namespace

std::size_t encode_load(assembler& a) {
    switch (char_at(a, 0)) {
    case '@': return load_indirect_destination(a);
    case '(': return load_indexed_destination(a);
    default: return load_register_destination(a);
    }
}
