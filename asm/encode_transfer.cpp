// Jumps, calls and branches (JP, CALL, JR, DJNZ), the register-pointer
// instruction SRP, and the loads between the register file and external or
// program memory (LDE, LDC, LDEI, LDCI).
#include "encoder.hpp"
#include "messages.hpp"

namespace {

// An unconditional JP or JR carries the condition code 8 ("always").
constexpr std::uint8_t cc_always = 8;

void check_target_defined(assembler& a, const operand& target) {
    if (!is_defined(target)) err_queue(a, msg::label_undefined);
}

// A jump or branch may start with a condition name and a comma. Without the
// comma, the name just read was the target itself and is read again as a value.
// Returns the position of the target and leaves its condition code in `cc`.
std::size_t read_condition(assembler& a, std::uint8_t& cc) {
    const std::size_t pos = parse_cond(a, 0);
    if (char_at(a, pos) == ',') {
        cc = static_cast<std::uint8_t>(cur_value(a) & 0x0F);
        return after_comma(a, pos);
    }
    cc = cc_always;
    return 0;
}

// JR and DJNZ: the displacement counts from the address after the two-byte
// instruction and must fit a signed byte.
std::uint8_t branch_displacement(assembler& a, const operand& target) {
    const auto d = static_cast<std::uint16_t>(target.value - (a.loc + 2));
    const auto sd = static_cast<std::int16_t>(d);
    if (sd < -128 || sd > 127) err_queue(a, msg::branch_out_of_range);
    check_target_defined(a, target);
    return lo(d);
}

// @rr of JP and CALL: a register pair holding the address.
std::size_t indirect_pair(assembler& a, std::uint8_t opcode) {
    const std::size_t pos = parse_reg(a, 1, pair_mode::allowed);
    const operand x = take_operand(a);
    if (!is_pair(x)) err_queue(a, msg::need_pair);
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
    if (!is_working(r)) err_queue(a, msg::must_working);
    operand target = r;  // stands in for the target when the comma is missing
    if (char_at(a, pos) == ',') {
        pos = parse_byte_value(a, after_comma(a, pos), undefined_name::caller_judges);
        target = take_operand(a);
    } else {
        err_queue(a, msg::need_register_operand);
    }
    const std::uint8_t first = nibbles(nib(r), 0x0A);
    set_code(a, {first, branch_displacement(a, target)});
    return pos;
}

// SRP #IM also tells the assembler where the register pointer stands, so the
// statements below it put working registers into 8-bit fields under that base.
std::size_t encode_srp(assembler& a) {
    std::size_t pos = 0;
    if (!expect_mark(a, '#', msg::must_immediate, pos)) return pos;
    pos = parse_value(a, pos);
    const operand v = take_operand(a);
    if (above_byte(v.value)) err_queue(a, msg::value_too_large);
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
        pos = parse_reg(a, 1, pair_mode::allowed);
        const operand rr = take_operand(a);
        if (!is_working(rr)) err_queue(a, msg::must_working);
        if (!is_pair(rr)) err_queue(a, msg::need_pair);
        if (!expect_comma(a, msg::need_comma, pos)) return pos;
        pos = parse_reg(a, pos);
        const operand r = take_operand(a);
        if (!is_working(r)) err_queue(a, msg::must_working);
        set_code(a, {op_plus(a, 0x10), nibbles(nib(r), nib(rr))});
        return pos;
    }
    pos = parse_reg(a, 0);
    const operand r = take_operand(a);
    if (!is_working(r)) err_queue(a, msg::must_working);
    if (!expect_comma(a, msg::need_comma, pos)) return pos;
    if (!expect_mark(a, '@', msg::must_indirect, pos)) return pos;
    pos = parse_reg(a, pos, pair_mode::allowed);
    const operand rr = take_operand(a);
    if (!is_working(rr)) err_queue(a, msg::must_working);
    if (!is_pair(rr)) err_queue(a, msg::need_pair);
    set_code(a, {a.stmt.op_code, nibbles(nib(r), nib(rr))});
    return pos;
}

// LDEI and LDCI: @r,@rr loads and increments both, @rr,@r stores (+10h).
// Which operand is the pair decides the direction.
std::size_t encode_external_auto(assembler& a) {
    std::size_t pos = 0;
    if (char_at(a, 0) != '@') err_queue(a, msg::must_indirect);
    if (pos < a.stmt.operand.size()) ++pos;  // the first character, whatever it is
    // Either operand may be the pair.
    pos = parse_reg(a, pos, pair_mode::allowed);
    const operand first = take_operand(a);
    if (!is_working(first)) err_queue(a, msg::register_value_too_large);
    if (!expect_comma(a, msg::need_comma, pos)) return pos;
    if (!expect_mark(a, '@', msg::must_indirect, pos)) return pos;
    pos = parse_reg(a, pos, pair_mode::allowed);
    const operand second = take_operand(a);
    if (!is_working(second)) err_queue(a, msg::register_value_too_large);
    if (is_pair(first)) {
        if (is_pair(second)) err_queue(a, msg::both_pairs);
        set_code(a, {op_plus(a, 0x10), nibbles(nib(second), nib(first))});
    } else {
        if (!is_pair(second)) err_queue(a, msg::second_must_pair);
        set_code(a, {a.stmt.op_code, nibbles(nib(first), nib(second))});
    }
    return pos;
}
