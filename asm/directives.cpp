// The directives: .ORG, .EQU, .END, .SETRP, the reserved .MACRO, .ENDM and
// .INCLUDE, and the data directives .BYTE, .WORD and .ASCII. Each runs the
// same way in both passes; only pass 2 reports messages.
#include "assembler.hpp"

namespace {

enum directive_code : std::uint8_t {
    DIR_NONE = 0,
    DIR_ORG = 1,
    DIR_EQU = 2,
    DIR_END = 3,
    DIR_SETRP = 4,
    DIR_MACRO = 5,
    DIR_ENDM = 6,
    DIR_INCLUDE = 7,
    DIR_SKIPPED = 8,  // the empty row, and every statement inside .MACRO/.ENDM
    DIR_BYTE = 9,
    DIR_WORD = 10,
    DIR_ASCII = 11,
    DIR_END2 = 12,  // second .END row, never matched
};

std::size_t directive_org(assembler& a) {
    // The value is taken as it stands, defined or not: in pass 1 a forward
    // reference gives 0.
    const std::size_t pos = parse_value(a, 0);
    a.loc = cur_value(a);
    if (a.label_sym) sym_update(a, a.label_sym, a.loc, SYM_ORG | SYM_DEFINED);
    return pos;
}

// A value, or else a register: a name equated to a register moves into the
// register name space and may stand wherever a register operand may.
std::size_t directive_equ(assembler& a, std::uint16_t& equ_value) {
    std::size_t pos = parse_value(a, 0);
    if (!(cur_flags(a) & SYM_DEFINED)) pos = parse_reg(a, 0);
    const std::uint16_t flags = cur_flags(a);
    std::uint16_t value = cur_value(a);
    if (!(flags & SYM_DEFINED)) {
        err_queue(a, "Undefined label\n");
        value = 0;
    }
    if (a.label_sym) {
        // Never SYM_PAIR: a name equated to a pair is a single register.
        sym_update(a, a.label_sym, value, SYM_EQU | (flags & (SYM_DEFINED | SYM_REG | SYM_WREG)));
    } else {
        err_queue(a, "equ need label\n");
    }
    equ_value = value;
    return pos;
}

std::size_t directive_setrp(assembler& a) {
    const std::size_t pos = parse_value(a, 0);
    const std::uint16_t value = cur_value(a);
    if (static_cast<std::int16_t>(value) > 255) err_queue(a, "register pointer value too large\n");
    a.rp_base = value & 0xF0;
    return pos;
}

// .BYTE and .WORD: values separated by commas, no range check.
std::size_t directive_data(assembler& a, bool words) {
    std::size_t pos = 0;
    for (;;) {
        pos = parse_byte_value(a, pos);
        const std::uint16_t value = cur_value(a);
        if (words) a.code_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        a.code_bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        if (pos >= a.stmt.operand.size() || a.stmt.operand[pos] != ',') return pos;
        ++pos;
    }
}

// .ASCII 'text': one quoted string; a doubled quote stands for a quote. A
// string without its closing quote keeps the characters up to the end of the
// operand and is reported once.
std::size_t directive_ascii(assembler& a) {
    const std::string_view text = a.stmt.operand;
    if (text.empty() || text[0] != '\'') {
        err_queue(a, "delimitter error\n");
        return 0;
    }
    std::size_t pos = 1;
    for (;;) {
        if (pos >= text.size()) {
            err_queue(a, "delimitter error\n");
            return pos;
        }
        if (text[pos] == '\'') {
            if (pos + 1 >= text.size() || text[pos + 1] != '\'') break;
            ++pos;  // first of a doubled quote
        }
        a.code_bytes.push_back(static_cast<std::uint8_t>(text[pos]));
        ++pos;
    }
    return pos + 1;  // over the closing quote
}

std::size_t reserved(assembler& a) {
    err_queue(a, "reserved for future\n");
    return a.stmt.operand.size();
}

}  // namespace

std::size_t run_directive(assembler& a, std::uint16_t& equ_value) {
    equ_value = 0;
    switch (a.stmt.op_code) {
    case DIR_ORG: return directive_org(a);
    case DIR_EQU: return directive_equ(a, equ_value);
    case DIR_END: return 0;  // reading goes on; an operand is left over
    case DIR_SETRP: return directive_setrp(a);
    case DIR_MACRO:
        a.macro_skip = true;
        return reserved(a);
    case DIR_ENDM:
        a.macro_skip = false;
        return reserved(a);
    case DIR_INCLUDE: return reserved(a);  // no file is read
    case DIR_NONE:
    case DIR_SKIPPED:
    case DIR_END2: return a.stmt.operand.size();
    case DIR_BYTE: return directive_data(a, false);
    case DIR_WORD: return directive_data(a, true);
    case DIR_ASCII: return directive_ascii(a);
    default:
        err_queue(a, "Internal error in dirctives\n");
        return a.stmt.operand.size();
    }
}
