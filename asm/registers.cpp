// Register and condition operands.
//
// The Z8 addresses its register file with 8-bit numbers (00h-FFh) and, in the
// short instruction forms, with 4-bit working-register numbers that the
// register pointer RP places in the file. A register operand is written as a
// name equated to a register by .EQU, as one of the named control and port
// registers below, or as R/r, an optional second R/r for a pair, and a decimal
// number. The result (value and flag word) goes to a.cur_operand.
#include "assembler.hpp"

namespace {

struct named_register {
    const char* name;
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
    const char* name;
    std::uint16_t cc;
};

// The 4-bit condition field of JP cc and JR cc; 8 is "always".
constexpr condition cond_table[] = {
    {"F", 0},   {"C", 7},    {"NC", 15}, {"Z", 6},    {"NZ", 14},  {"PL", 13}, {"MI", 5},
    {"OV", 4},  {"NOV", 12}, {"EQ", 6},  {"NE", 14},  {"GE", 9},   {"LT", 1},  {"GT", 10},
    {"LE", 2},  {"UGE", 15}, {"ULT", 7}, {"UGT", 11}, {"ULE", 3},
};

std::size_t set_scratch(assembler& a, std::uint16_t value, std::uint16_t flags, std::size_t pos) {
    a.scratch.value = value;
    a.scratch.flags = flags;
    a.cur_operand = &a.scratch;
    return pos;
}

bool is_r(char c) { return c == 'R' || c == 'r'; }

// The numbered form: R or r, an optional second R or r (a pair), then decimal
// digits and nothing else. Returns false when the name is not of that form.
bool numbered_register(assembler& a, const std::string& name) {
    std::size_t i = 1;
    const bool pair = name.size() > 1 && is_r(name[1]);
    if (pair) i = 2;
    // `number` saturates (anything above 255 is reported alike); the register
    // is the exact number modulo 256, kept in `low`.
    unsigned number = 0;
    unsigned low = 0;
    for (; i < name.size(); ++i) {
        if (!is_digit(name[i])) return false;
        const auto digit = static_cast<unsigned>(name[i] - '0');
        if (number <= 0xFFFF) number = number * 10 + digit;
        low = (low * 10 + digit) & 0xFF;
    }
    std::uint16_t flags = SYM_DEFINED | SYM_REG;
    if (number > 255) err_queue(a, "register number too large\n");
    if (pair) {
        if (!a.pair_ok) err_queue(a, "register pair not allowed.\n");
        flags |= SYM_PAIR;
    }
    // With option r only lower-case r0-r15 are working registers.
    if (number < 16 && (name[0] == 'r' || !a.opt.opt_rcase)) flags |= SYM_WREG;
    a.scratch.value = static_cast<std::uint16_t>(low);
    a.scratch.flags = flags;
    a.cur_operand = &a.scratch;
    return true;
}

}  // namespace

std::size_t parse_reg(assembler& a, std::size_t pos) {
    const std::string& text = a.stmt.operand;
    if (pos >= text.size() || !is_letter(text[pos])) return set_scratch(a, 0, 0, pos);

    std::string name;
    pos = collect_name(text, pos, name);

    if (symbol* s = sym_find(a, name, true); s && (s->flags & SYM_DEFINED)) {
        a.cur_operand = s;
        return pos;
    }
    for (const named_register& row : reg_table) {
        if (same_name(name, row.name)) return set_scratch(a, row.number, SYM_DEFINED | SYM_REG, pos);
    }
    if (is_r(name[0]) && numbered_register(a, name)) return pos;

    err_queue(a, "register name error\n");
    return set_scratch(a, 0x20, 0, pos);
}

std::size_t parse_cond(assembler& a, std::size_t pos) {
    const std::string& text = a.stmt.operand;
    if (pos >= text.size() || !is_letter(text[pos])) return set_scratch(a, 0, 0, pos);

    // A condition name is letters and digits; "_" ends it.
    std::string name(1, text[pos++]);
    while (pos < text.size() && (is_letter(text[pos]) || is_digit(text[pos]))) {
        if (name.size() == max_name_len) {
            while (pos < text.size() && text[pos] != ',' && !is_blank(text[pos])) ++pos;
            break;
        }
        name += text[pos++];
    }
    for (const condition& row : cond_table) {
        if (same_name(name, row.name)) return set_scratch(a, row.cc, SYM_DEFINED, pos);
    }
    return set_scratch(a, 8, 0, pos);
}
