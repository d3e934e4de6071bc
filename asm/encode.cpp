// The instruction encoder's frame and its simplest classes: no operand (1),
// the two-operand arithmetic and logic group (3), the one-operand group (4)
// and the word increment and decrement (5).
//
// The pass engine has set code_bytes to the row's code alone; each class
// reads its operands from left to right and sets the bytes of the form it
// recognises. For classes 3, 4 and 5 the row's code is the high half of the
// Z8 opcode and the addressing mode goes into the low half.
#include "encoder.hpp"
#include "messages.hpp"

namespace {

// ADD ADC SUB SBC OR AND TCM TM CP XOR. Low halves of the opcode:
// 2 r,r  3 r,@r  4 R,R  5 R,@R  6 R,#IM  7 @R,#IM.
std::size_t encode_arith(assembler& a) {
    std::size_t pos = 0;
    if (char_at(a, pos) == '@') {
        pos = parse_reg(a, pos + 1);
        const operand d = take_operand(a);
        if (!expect_comma(a, msg::need_comma_capital, pos)) return pos;
        // An indirect destination takes only an immediate source.
        if (!expect_mark(a, '#', msg::must_immediate, pos)) return pos;
        pos = parse_byte_value(a, pos);
        const operand v = take_operand(a);
        if (above_byte(v.value)) err_queue(a, msg::value_too_large);
        set_code(a, {op_plus(a, 7), reg_byte(a, d), lo(v.value)});
        return pos;
    }

    pos = parse_reg(a, pos);
    const operand d = take_operand(a);
    if (!expect_comma(a, msg::need_comma_capital, pos)) return pos;
    const char mode = char_at(a, pos);
    if (mode == '#') {
        pos = parse_byte_value(a, pos + 1);
        const operand v = take_operand(a);
        if (above_byte(v.value)) err_queue(a, msg::value_too_large);
        set_code(a, {op_plus(a, 6), reg_byte(a, d), lo(v.value)});
        return pos;
    }
    const bool indirect = mode == '@';
    pos = parse_reg(a, indirect ? pos + 1 : pos);
    const operand s = take_operand(a);
    if (is_working(d) && is_working(s))
        set_code(a, {op_plus(a, indirect ? 3 : 2), nibbles(nib(d), nib(s))});
    else  // the source byte comes before the destination byte
        set_code(a, {op_plus(a, indirect ? 5 : 4), reg_byte(a, s), reg_byte(a, d)});
    return pos;
}

// @R of the one-operand and word classes: op+1 and the register's 8-bit field.
std::size_t encode_indirect_register(assembler& a) {
    const std::size_t pos = parse_reg(a, 1);
    const operand x = take_operand(a);
    set_code(a, {op_plus(a, 1), reg_byte(a, x)});
    return pos;
}

// The row code of INC, the one class-4 instruction with a one-byte form.
constexpr std::uint8_t inc_code = 0x20;

// DEC RLC INC DA POP COM PUSH RL CLR RRC SRA RR SWAP: R or @R. INC of a
// working register has its own one-byte opcode rE.
std::size_t encode_single(assembler& a) {
    std::size_t pos = 0;
    if (char_at(a, pos) == '@') return encode_indirect_register(a);
    pos = parse_reg(a, pos);
    const operand x = take_operand(a);
    if (a.stmt.op_code == inc_code && is_working(x))
        set_code(a, {nibbles(nib(x), 0x0E)});
    else
        set_code(a, {a.stmt.op_code, reg_byte(a, x)});
    return pos;
}

// DECW and INCW: a register pair RR, or @R.
std::size_t encode_word(assembler& a) {
    std::size_t pos = 0;
    if (char_at(a, pos) == '@') return encode_indirect_register(a);
    pos = parse_reg(a, pos, pair_mode::allowed);
    const operand x = take_operand(a);
    if (!is_pair(x)) err_queue(a, msg::need_pair);
    set_code(a, {a.stmt.op_code, reg_byte(a, x)});
    return pos;
}

}  // namespace

std::size_t size_by_form(const assembler& a) {
    const bool indirect = char_at(a, 0) == '@';
    switch (a.stmt.op_class) {
    case class_plain: return 1;
    case class_single: return a.stmt.op_code == inc_code ? 0 : 2;  // INC r has a one-byte form
    case class_word: return 2;
    case class_jump:
    case class_call: return indirect ? 2 : 3;  // @rr, or a 16-bit address
    case class_relative:
    case class_djnz: return 2;
    default: return 0;  // the size depends on what the operands are, or on their marks being there
    }
}

std::size_t encode_insn(assembler& a) {
    switch (a.stmt.op_class) {
    case class_plain: return 0;  // the row's code is the whole instruction
    case class_load: return encode_load(a);
    case class_arith: return encode_arith(a);
    case class_single: return encode_single(a);
    case class_word: return encode_word(a);
    case class_jump: return encode_jump(a);
    case class_call: return encode_call(a);
    case class_relative: return encode_relative(a);
    case class_djnz: return encode_djnz(a);
    case class_srp: return encode_srp(a);
    case class_external: return encode_external(a);
    case class_external_auto: return encode_external_auto(a);
    default:
        // Not produced by the opcode table: one byte, operand consumed quietly.
        a.code_bytes.assign(1, a.stmt.op_code);
        return a.stmt.operand.size();
    }
}
