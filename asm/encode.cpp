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

// Pass 1 sizes LD, the arithmetic group, INC and LDE/LDC/LDEI/LDCI by
// reading their operands as the encoders above, encode_load and
// encode_transfer do, but only as far as the size is decided, and without
// the bytes: the registers (whose being working registers picks the short
// forms), the separators and marks whose absence stops the encoding at one
// byte, and never an immediate's value or the last register of a form whose
// size is known by then. A register in the short numbered form is judged
// from its text, without a record. Against encoding these statements in
// pass 1: 2.8 % fewer instructions on the 100,000- and the 1,000,000-line
// benchmark sources (149.7 to 145.5 M, 1,508 to 1,466 M, on the main it
// landed on), paired time 0.982 (41 pairs, 1,000,000 lines) and 0.987 (31
// pairs, 100,000), at load 8 to 10. The edge:
// EncodeSizeByForm.IsTheEncodersSizeForEveryOperand (each mark missing in
// turn, a register symbol named R5, option r).

// A register operand: where it ends, and whether it is a working register.
struct register_read {
    std::size_t end;
    bool working;
};
register_read read_register(assembler& a, std::size_t pos) {
    // The short numbered form needs no record: whether it is a working
    // register follows from its number, also for a pair or a number above
    // 255 (which parse_reg reports), unless a register symbol may have its
    // name.
    unsigned number = 0;
    bool pair = false;
    if (const std::size_t end = short_numbered_end(a.stmt.operand, pos, number, pair);
        end != pos && !a.numbered_register_symbols)
        return {end, numbered_is_working(a, number, a.stmt.operand[pos])};
    pos = parse_reg(a, pos);
    return {pos, (cur_flags(a) & SYM_WREG) != 0};
}

// Where a register operand ends, whatever it is (the short numbered form
// ends where it ends, whether a register symbol has its name or not).
std::size_t skip_register(assembler& a, std::size_t pos, pair_mode pairs = pair_mode::refused) {
    unsigned number = 0;
    bool pair = false;
    if (const std::size_t end = short_numbered_end(a.stmt.operand, pos, number, pair); end != pos) return end;
    return parse_reg(a, pos, pairs);
}

// The index register of (X,i) or X(i) at `pos`, then ")", and for a store
// the comma before the source: 3 bytes, or 1 where one is missing.
std::size_t indexed_size(assembler& a, std::size_t pos, bool store) {
    pos = past_blanks(a, skip_register(a, pos));
    if (char_at(a, pos) != ')') return 1;
    if (store && char_at(a, pos + 1) != ',') return 1;
    return 3;
}

std::size_t load_size(assembler& a) {
    switch (char_at(a, 0)) {
    case '@': {
        const register_read d = read_register(a, 1);
        if (char_at(a, d.end) != ',') return 1;
        const std::size_t pos = after_comma(a, d.end);
        if (char_at(a, pos) == '#') return 3;
        return d.working && read_register(a, pos).working ? 2 : 3;
    }
    case '(': {
        const std::size_t pos = skip_register(a, past_blanks(a, 1));
        if (char_at(a, pos) != ',') return 1;
        return indexed_size(a, after_comma(a, pos), true);
    }
    default:
        break;
    }
    const register_read d = read_register(a, 0);
    if (char_at(a, d.end) == '(') return indexed_size(a, past_blanks(a, d.end + 1), true);
    if (char_at(a, d.end) != ',') return 1;
    std::size_t pos = after_comma(a, d.end);
    switch (char_at(a, pos)) {
    case '#': return d.working ? 2 : 3;
    case '@': return d.working && read_register(a, pos + 1).working ? 2 : 3;
    case '(':
        pos = skip_register(a, past_blanks(a, pos + 1));
        if (char_at(a, pos) != ',') return 1;
        return indexed_size(a, after_comma(a, pos), false);
    default: break;
    }
    const register_read s = read_register(a, pos);
    if (char_at(a, s.end) == '(') return indexed_size(a, past_blanks(a, s.end + 1), false);
    return d.working || s.working ? 2 : 3;
}

std::size_t arith_size(assembler& a) {
    if (char_at(a, 0) == '@') {
        const std::size_t pos = skip_register(a, 1);
        if (char_at(a, pos) != ',') return 1;
        return char_at(a, after_comma(a, pos)) == '#' ? 3 : 1;
    }
    const register_read d = read_register(a, 0);
    if (char_at(a, d.end) != ',') return 1;
    const std::size_t pos = after_comma(a, d.end);
    const char mode = char_at(a, pos);
    if (mode == '#') return 3;
    return d.working && read_register(a, mode == '@' ? pos + 1 : pos).working ? 2 : 3;
}

// INC: @R, R, or a working register in one byte.
std::size_t inc_size(assembler& a) {
    if (char_at(a, 0) == '@') return 2;
    return read_register(a, 0).working ? 1 : 2;
}

// LDE, LDC: @rr,r or r,@rr.
std::size_t external_size(assembler& a) {
    if (char_at(a, 0) == '@') return char_at(a, skip_register(a, 1, pair_mode::allowed)) == ',' ? 2 : 1;
    const std::size_t pos = skip_register(a, 0);
    if (char_at(a, pos) != ',') return 1;
    return char_at(a, after_comma(a, pos)) == '@' ? 2 : 1;
}

// LDEI, LDCI: @r,@rr or @rr,@r; the first character is passed over whatever it is.
std::size_t external_auto_size(assembler& a) {
    const std::size_t pos = skip_register(a, a.stmt.operand.empty() ? 0 : 1, pair_mode::allowed);
    if (char_at(a, pos) != ',') return 1;
    return char_at(a, after_comma(a, pos)) == '@' ? 2 : 1;
}

}  // namespace

std::size_t size_by_form(assembler& a) {
    const bool indirect = char_at(a, 0) == '@';
    switch (a.stmt.op_class) {
    case class_plain: return 1;
    case class_single: return a.stmt.op_code == inc_code ? inc_size(a) : 2;  // INC r has a one-byte form
    case class_word: return 2;
    case class_jump:
    case class_call: return indirect ? 2 : 3;  // @rr, or a 16-bit address
    case class_relative:
    case class_djnz: return 2;
    case class_load: return load_size(a);
    case class_arith: return arith_size(a);
    case class_external: return external_size(a);
    case class_external_auto: return external_auto_size(a);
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
