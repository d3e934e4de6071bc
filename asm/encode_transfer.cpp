// Jumps, calls and branches (JP, CALL, JR, DJNZ), the register-pointer
// instruction SRP, and the loads between the register file and external or
// program memory (LDE, LDC, LDEI, LDCI).
#include "encoder.hpp"

namespace {

// An unconditional JP or JR carries the condition code 8 ("always").
constexpr std::uint8_t cc_always = 8;

void check_target_defined(assembler& a, const operand& target) {
    if (!is_defined(target)) err_queue(a, "operand label undefined\n");
}

// A jump or branch may start with a condition name and a comma. Without the
// comma, the name just read was the target itself and is read again as a value.
// Returns the position of the target and leaves its condition code in `cc`.
std::size_t read_condition(assembler& a, std::uint8_t& cc) {
    const std::size_t pos = parse_cond(a, 0);
    if (char_at(a, pos) == ',') {
        cc = static_cast<std::uint8_t>(cur_value(a) & 0x0F);
        return pos + 1;
    }
    cc = cc_always;
    return 0;
}

// JR and DJNZ: the displacement counts from the address after the two-byte
// instruction and must fit a signed byte.
std::uint8_t branch_displacement(assembler& a, const operand& target) {
    const auto d = static_cast<std::uint16_t>(target.value - (a.loc + 2));
    const auto sd = static_cast<std::int16_t>(d);
    if (sd < -128 || sd > 127) err_queue(a, "branch out of range\n");
    check_target_defined(a, target);
    return lo(d);
}

// @rr of JP and CALL: a register pair holding the address.
std::size_t indirect_pair(assembler& a, std::uint8_t opcode) {
    a.pair_ok = true;
    const std::size_t pos = parse_reg(a, 1);
    const operand x = take_operand(a);
    if (!is_pair(x)) err_queue(a, "need register pair\n");
    set_code(a, {opcode, reg_byte(a, x)});
    return pos;
}

}  // namespace

std::size_t encode_jump(assembler& a) {
    if (char_at(a, 0) == '@') return indirect_pair(a, 0x30);
    std::uint8_t cc = 0;
    std::size_t pos = read_condition(a, cc);
    pos = parse_byte_value(a, pos, undefined_name::caller_judges);
    const operand v = take_operand(a);
    set_code(a, {nibbles(cc, 0x0D), hi(v.value), lo(v.value)});
    check_target_defined(a, v);
    return pos;
}

std::size_t encode_call(assembler& a) {
    if (char_at(a, 0) == '@') return indirect_pair(a, 0xD4);
    const std::size_t pos = parse_byte_value(a, 0, undefined_name::caller_judges);
    const operand v = take_operand(a);
    set_code(a, {0xD6, hi(v.value), lo(v.value)});
    check_target_defined(a, v);
    return pos;
}

std::size_t encode_relative(assembler& a) {
    std::uint8_t cc = 0;
    std::size_t pos = read_condition(a, cc);
    pos = parse_byte_value(a, pos, undefined_name::caller_judges);
    const operand v = take_operand(a);
    const std::uint8_t first = nibbles(cc, 0x0B);
    set_code(a, {first, branch_displacement(a, v)});
    return pos;
}

std::size_t encode_djnz(assembler& a) {
    std::size_t pos = parse_reg(a, 0);
    const operand r = take_operand(a);
    if (!is_working(r)) err_queue(a, "opr must r0-r15\n");
    operand target = r;  // stands in for the target when the comma is missing
    if (char_at(a, pos) == ',') {
        pos = parse_byte_value(a, pos + 1, undefined_name::caller_judges);
        target = take_operand(a);
    } else {
        err_queue(a, "need register operand\n");
    }
    const std::uint8_t first = nibbles(nib(r), 0x0A);
    set_code(a, {first, branch_displacement(a, target)});
    return pos;
}

// SRP #IM also tells the assembler where the register pointer stands, so the
// statements below it put working registers into 8-bit fields under that base.
std::size_t encode_srp(assembler& a) {
    std::size_t pos = 0;
    if (!expect_mark(a, '#', "must immediate\n", pos)) return pos;
    pos = parse_value(a, pos);
    const operand v = take_operand(a);
    if (above_byte(v.value)) err_queue(a, "value too large\n");
    set_code(a, {0x31, lo(v.value)});
    a.rp_base = lo(v.value) & 0xF0;
    return pos;
}

// LDE and LDC: r,@rr loads from memory, @rr,r stores (opcode + 10h). The
// single register goes into the high half of the second byte, the pair into
// the low half.
std::size_t encode_external(assembler& a) {
    std::size_t pos = 0;
    if (char_at(a, 0) == '@') {
        a.pair_ok = true;
        pos = parse_reg(a, 1);
        const operand rr = take_operand(a);
        if (!is_working(rr)) err_queue(a, "opr must r0-r15\n");
        if (!is_pair(rr)) err_queue(a, "need register pair\n");
        if (!expect_mark(a, ',', "need comma\n", pos)) return pos;
        a.pair_ok = false;
        pos = parse_reg(a, pos);
        const operand r = take_operand(a);
        if (!is_working(r)) err_queue(a, "opr must r0-r15\n");
        set_code(a, {op_plus(a, 0x10), nibbles(nib(r), nib(rr))});
        return pos;
    }
    pos = parse_reg(a, 0);
    const operand r = take_operand(a);
    if (!is_working(r)) err_queue(a, "opr must r0-r15\n");
    if (!expect_mark(a, ',', "need comma\n", pos)) return pos;
    if (!expect_mark(a, '@', "must indirect\n", pos)) return pos;
    a.pair_ok = true;
    pos = parse_reg(a, pos);
    const operand rr = take_operand(a);
    if (!is_working(rr)) err_queue(a, "opr must r0-r15\n");
    if (!is_pair(rr)) err_queue(a, "need register pair\n");
    set_code(a, {a.stmt.op_code, nibbles(nib(r), nib(rr))});
    return pos;
}

// LDEI and LDCI: @r,@rr loads and increments both, @rr,@r stores (+10h).
// Which operand is the pair decides the direction.
std::size_t encode_external_auto(assembler& a) {
    std::size_t pos = 0;
    if (char_at(a, 0) != '@') err_queue(a, "must indirect\n");
    if (pos < a.stmt.operand.size()) ++pos;  // the first character, whatever it is
    a.pair_ok = true;
    pos = parse_reg(a, pos);
    const operand first = take_operand(a);
    if (!is_working(first)) err_queue(a, "register value too large\n");
    if (!expect_mark(a, ',', "need comma\n", pos)) return pos;
    if (!expect_mark(a, '@', "must indirect\n", pos)) return pos;
    pos = parse_reg(a, pos);
    const operand second = take_operand(a);
    if (!is_working(second)) err_queue(a, "register value too large\n");
    if (is_pair(first)) {
        if (is_pair(second)) err_queue(a, "both register pair not allowed\n");
        set_code(a, {op_plus(a, 0x10), nibbles(nib(second), nib(first))});
    } else {
        if (!is_pair(second)) err_queue(a, "2nd opr must register pair\n");
        set_code(a, {a.stmt.op_code, nibbles(nib(first), nib(second))});
    }
    return pos;
}
