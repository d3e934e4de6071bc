// decode_insn: one Z8 instruction from its bytes. The opcode map is a table
// of 256 rows indexed by the opcode; each row names the instruction's form
// (which operand bytes follow and how the text is built) and its mnemonic.
#include <array>

#include "text_out.hpp"
#include "z8dec.hpp"

namespace {

using namespace z8dec_detail;

// Operand notation in the names: r working register (a nibble), R 8-bit
// register (a whole byte, "rg"), i indirect "@", rr/RR pairs, im immediate.
enum class form : std::uint8_t {
    invalid,    // not an instruction: "???"
    none,       // no operand: DI, EI, RCF, SCF, CCF, NOP
    ret,        // RET, IRET
    single_r,   // M R
    single_ir,  // M @R
    pair,       // DECW/INCW RR
    jp_irr,     // JP @RR
    call_irr,   // CALL @RR
    srp,        // SRP #
    r_r,        // M r,r         (byte2: dst hi, src lo)
    r_ir,       // M r,@r
    ir_r,       // LD @r,r
    rg_rg,      // M R,R         (byte2 src, byte3 dst)
    rg_irg,     // M R,@R
    rg_im,      // M R,#
    irg_im,     // M @R,#
    r_irr,      // LDE/LDC r,@rr
    ir_irr,     // LDEI/LDCI @r,@rr
    irr_r,      // LDE/LDC @rr,r
    irr_ir,     // LDEI/LDCI @rr,@r
    ld_r_x,     // LD r,(R,r)    (C7)
    ld_x_r,     // LD (R,r),r    (D7)
    ld_rg_rg,   // LD R,R        (E4: byte2 src, byte3 dst)
    ld_rg_irg,  // LD R,@R       (E5)
    ld_irg_rg,  // LD @R,R       (F5)
    ld_r_rg,    // LD r,R        (x8: r in the opcode)
    ld_rg_r,    // LD R,r        (x9)
    ld_r_im,    // LD r,#        (xC)
    inc_r,      // INC r         (xE)
    djnz,       // DJNZ r,RA     (xA)
    jr_cc,      // JR cc,RA      (xB)
    jr,         // JR RA         (8B)
    jp_cc,      // JP cc,DA      (xD)
    jp,         // JP DA         (8D)
    call_da,    // CALL DA       (D6)
};

struct op_row {
    form f;
    const char* mnemonic;
};

constexpr std::array<op_row, 256> opcode_map = {{
    /* 00 */ {form::single_r, "DEC"},
    /* 01 */ {form::single_ir, "DEC"},
    /* 02 */ {form::r_r, "ADD"},
    /* 03 */ {form::r_ir, "ADD"},
    /* 04 */ {form::rg_rg, "ADD"},
    /* 05 */ {form::rg_irg, "ADD"},
    /* 06 */ {form::rg_im, "ADD"},
    /* 07 */ {form::irg_im, "ADD"},
    /* 08 */ {form::ld_r_rg, "LD"},
    /* 09 */ {form::ld_rg_r, "LD"},
    /* 0A */ {form::djnz, "DJNZ"},
    /* 0B */ {form::jr_cc, "JR"},
    /* 0C */ {form::ld_r_im, "LD"},
    /* 0D */ {form::jp_cc, "JP"},
    /* 0E */ {form::inc_r, "INC"},
    /* 0F */ {form::invalid, "???"},
    /* 10 */ {form::single_r, "RLC"},
    /* 11 */ {form::single_ir, "RLC"},
    /* 12 */ {form::r_r, "ADC"},
    /* 13 */ {form::r_ir, "ADC"},
    /* 14 */ {form::rg_rg, "ADC"},
    /* 15 */ {form::rg_irg, "ADC"},
    /* 16 */ {form::rg_im, "ADC"},
    /* 17 */ {form::irg_im, "ADC"},
    /* 18 */ {form::ld_r_rg, "LD"},
    /* 19 */ {form::ld_rg_r, "LD"},
    /* 1A */ {form::djnz, "DJNZ"},
    /* 1B */ {form::jr_cc, "JR"},
    /* 1C */ {form::ld_r_im, "LD"},
    /* 1D */ {form::jp_cc, "JP"},
    /* 1E */ {form::inc_r, "INC"},
    /* 1F */ {form::invalid, "???"},
    /* 20 */ {form::single_r, "INC"},
    /* 21 */ {form::single_ir, "INC"},
    /* 22 */ {form::r_r, "SUB"},
    /* 23 */ {form::r_ir, "SUB"},
    /* 24 */ {form::rg_rg, "SUB"},
    /* 25 */ {form::rg_irg, "SUB"},
    /* 26 */ {form::rg_im, "SUB"},
    /* 27 */ {form::irg_im, "SUB"},
    /* 28 */ {form::ld_r_rg, "LD"},
    /* 29 */ {form::ld_rg_r, "LD"},
    /* 2A */ {form::djnz, "DJNZ"},
    /* 2B */ {form::jr_cc, "JR"},
    /* 2C */ {form::ld_r_im, "LD"},
    /* 2D */ {form::jp_cc, "JP"},
    /* 2E */ {form::inc_r, "INC"},
    /* 2F */ {form::invalid, "???"},
    /* 30 */ {form::jp_irr, "JP"},
    /* 31 */ {form::srp, "SRP"},
    /* 32 */ {form::r_r, "SBC"},
    /* 33 */ {form::r_ir, "SBC"},
    /* 34 */ {form::rg_rg, "SBC"},
    /* 35 */ {form::rg_irg, "SBC"},
    /* 36 */ {form::rg_im, "SBC"},
    /* 37 */ {form::irg_im, "SBC"},
    /* 38 */ {form::ld_r_rg, "LD"},
    /* 39 */ {form::ld_rg_r, "LD"},
    /* 3A */ {form::djnz, "DJNZ"},
    /* 3B */ {form::jr_cc, "JR"},
    /* 3C */ {form::ld_r_im, "LD"},
    /* 3D */ {form::jp_cc, "JP"},
    /* 3E */ {form::inc_r, "INC"},
    /* 3F */ {form::invalid, "???"},
    /* 40 */ {form::single_r, "DA"},
    /* 41 */ {form::single_ir, "DA"},
    /* 42 */ {form::r_r, "OR"},
    /* 43 */ {form::r_ir, "OR"},
    /* 44 */ {form::rg_rg, "OR"},
    /* 45 */ {form::rg_irg, "OR"},
    /* 46 */ {form::rg_im, "OR"},
    /* 47 */ {form::irg_im, "OR"},
    /* 48 */ {form::ld_r_rg, "LD"},
    /* 49 */ {form::ld_rg_r, "LD"},
    /* 4A */ {form::djnz, "DJNZ"},
    /* 4B */ {form::jr_cc, "JR"},
    /* 4C */ {form::ld_r_im, "LD"},
    /* 4D */ {form::jp_cc, "JP"},
    /* 4E */ {form::inc_r, "INC"},
    /* 4F */ {form::invalid, "???"},
    /* 50 */ {form::single_r, "POP"},
    /* 51 */ {form::single_ir, "POP"},
    /* 52 */ {form::r_r, "AND"},
    /* 53 */ {form::r_ir, "AND"},
    /* 54 */ {form::rg_rg, "AND"},
    /* 55 */ {form::rg_irg, "AND"},
    /* 56 */ {form::rg_im, "AND"},
    /* 57 */ {form::irg_im, "AND"},
    /* 58 */ {form::ld_r_rg, "LD"},
    /* 59 */ {form::ld_rg_r, "LD"},
    /* 5A */ {form::djnz, "DJNZ"},
    /* 5B */ {form::jr_cc, "JR"},
    /* 5C */ {form::ld_r_im, "LD"},
    /* 5D */ {form::jp_cc, "JP"},
    /* 5E */ {form::inc_r, "INC"},
    /* 5F */ {form::invalid, "???"},
    /* 60 */ {form::single_r, "COM"},
    /* 61 */ {form::single_ir, "COM"},
    /* 62 */ {form::r_r, "TCM"},
    /* 63 */ {form::r_ir, "TCM"},
    /* 64 */ {form::rg_rg, "TCM"},
    /* 65 */ {form::rg_irg, "TCM"},
    /* 66 */ {form::rg_im, "TCM"},
    /* 67 */ {form::irg_im, "TCM"},
    /* 68 */ {form::ld_r_rg, "LD"},
    /* 69 */ {form::ld_rg_r, "LD"},
    /* 6A */ {form::djnz, "DJNZ"},
    /* 6B */ {form::jr_cc, "JR"},
    /* 6C */ {form::ld_r_im, "LD"},
    /* 6D */ {form::jp_cc, "JP"},
    /* 6E */ {form::inc_r, "INC"},
    /* 6F */ {form::invalid, "???"},
    /* 70 */ {form::single_r, "PUSH"},
    /* 71 */ {form::single_ir, "PUSH"},
    /* 72 */ {form::r_r, "TM"},
    /* 73 */ {form::r_ir, "TM"},
    /* 74 */ {form::rg_rg, "TM"},
    /* 75 */ {form::rg_irg, "TM"},
    /* 76 */ {form::rg_im, "TM"},
    /* 77 */ {form::irg_im, "TM"},
    /* 78 */ {form::ld_r_rg, "LD"},
    /* 79 */ {form::ld_rg_r, "LD"},
    /* 7A */ {form::djnz, "DJNZ"},
    /* 7B */ {form::jr_cc, "JR"},
    /* 7C */ {form::ld_r_im, "LD"},
    /* 7D */ {form::jp_cc, "JP"},
    /* 7E */ {form::inc_r, "INC"},
    /* 7F */ {form::invalid, "???"},
    /* 80 */ {form::pair, "DECW"},
    /* 81 */ {form::single_ir, "DECW"},
    /* 82 */ {form::r_irr, "LDE"},
    /* 83 */ {form::ir_irr, "LDEI"},
    /* 84 */ {form::invalid, "???"},
    /* 85 */ {form::invalid, "???"},
    /* 86 */ {form::invalid, "???"},
    /* 87 */ {form::invalid, "???"},
    /* 88 */ {form::ld_r_rg, "LD"},
    /* 89 */ {form::ld_rg_r, "LD"},
    /* 8A */ {form::djnz, "DJNZ"},
    /* 8B */ {form::jr, "JR"},
    /* 8C */ {form::ld_r_im, "LD"},
    /* 8D */ {form::jp, "JP"},
    /* 8E */ {form::inc_r, "INC"},
    /* 8F */ {form::none, "DI"},
    /* 90 */ {form::single_r, "RL"},
    /* 91 */ {form::single_ir, "RL"},
    /* 92 */ {form::irr_r, "LDE"},
    /* 93 */ {form::irr_ir, "LDEI"},
    /* 94 */ {form::invalid, "???"},
    /* 95 */ {form::invalid, "???"},
    /* 96 */ {form::invalid, "???"},
    /* 97 */ {form::invalid, "???"},
    /* 98 */ {form::ld_r_rg, "LD"},
    /* 99 */ {form::ld_rg_r, "LD"},
    /* 9A */ {form::djnz, "DJNZ"},
    /* 9B */ {form::jr_cc, "JR"},
    /* 9C */ {form::ld_r_im, "LD"},
    /* 9D */ {form::jp_cc, "JP"},
    /* 9E */ {form::inc_r, "INC"},
    /* 9F */ {form::none, "EI"},
    /* A0 */ {form::pair, "INCW"},
    /* A1 */ {form::single_ir, "INCW"},
    /* A2 */ {form::r_r, "CP"},
    /* A3 */ {form::r_ir, "CP"},
    /* A4 */ {form::rg_rg, "CP"},
    /* A5 */ {form::rg_irg, "CP"},
    /* A6 */ {form::rg_im, "CP"},
    /* A7 */ {form::irg_im, "CP"},
    /* A8 */ {form::ld_r_rg, "LD"},
    /* A9 */ {form::ld_rg_r, "LD"},
    /* AA */ {form::djnz, "DJNZ"},
    /* AB */ {form::jr_cc, "JR"},
    /* AC */ {form::ld_r_im, "LD"},
    /* AD */ {form::jp_cc, "JP"},
    /* AE */ {form::inc_r, "INC"},
    /* AF */ {form::ret, "RET"},
    /* B0 */ {form::single_r, "CLR"},
    /* B1 */ {form::single_ir, "CLR"},
    /* B2 */ {form::r_r, "XOR"},
    /* B3 */ {form::r_ir, "XOR"},
    /* B4 */ {form::rg_rg, "XOR"},
    /* B5 */ {form::rg_irg, "XOR"},
    /* B6 */ {form::rg_im, "XOR"},
    /* B7 */ {form::irg_im, "XOR"},
    /* B8 */ {form::ld_r_rg, "LD"},
    /* B9 */ {form::ld_rg_r, "LD"},
    /* BA */ {form::djnz, "DJNZ"},
    /* BB */ {form::jr_cc, "JR"},
    /* BC */ {form::ld_r_im, "LD"},
    /* BD */ {form::jp_cc, "JP"},
    /* BE */ {form::inc_r, "INC"},
    /* BF */ {form::ret, "IRET"},
    /* C0 */ {form::single_r, "RRC"},
    /* C1 */ {form::single_ir, "RRC"},
    /* C2 */ {form::r_irr, "LDC"},
    /* C3 */ {form::ir_irr, "LDCI"},
    /* C4 */ {form::invalid, "???"},
    /* C5 */ {form::invalid, "???"},
    /* C6 */ {form::invalid, "???"},
    /* C7 */ {form::ld_r_x, "LD"},
    /* C8 */ {form::ld_r_rg, "LD"},
    /* C9 */ {form::ld_rg_r, "LD"},
    /* CA */ {form::djnz, "DJNZ"},
    /* CB */ {form::jr_cc, "JR"},
    /* CC */ {form::ld_r_im, "LD"},
    /* CD */ {form::jp_cc, "JP"},
    /* CE */ {form::inc_r, "INC"},
    /* CF */ {form::none, "RCF"},
    /* D0 */ {form::single_r, "SRA"},
    /* D1 */ {form::single_ir, "SRA"},
    /* D2 */ {form::irr_r, "LDC"},
    /* D3 */ {form::irr_ir, "LDCI"},
    /* D4 */ {form::call_irr, "CALL"},
    /* D5 */ {form::invalid, "???"},
    /* D6 */ {form::call_da, "CALL"},
    /* D7 */ {form::ld_x_r, "LD"},
    /* D8 */ {form::ld_r_rg, "LD"},
    /* D9 */ {form::ld_rg_r, "LD"},
    /* DA */ {form::djnz, "DJNZ"},
    /* DB */ {form::jr_cc, "JR"},
    /* DC */ {form::ld_r_im, "LD"},
    /* DD */ {form::jp_cc, "JP"},
    /* DE */ {form::inc_r, "INC"},
    /* DF */ {form::none, "SCF"},
    /* E0 */ {form::single_r, "RR"},
    /* E1 */ {form::single_ir, "RR"},
    /* E2 */ {form::invalid, "???"},
    /* E3 */ {form::r_ir, "LD"},
    /* E4 */ {form::ld_rg_rg, "LD"},
    /* E5 */ {form::ld_rg_irg, "LD"},
    /* E6 */ {form::rg_im, "LD"},
    /* E7 */ {form::irg_im, "LD"},
    /* E8 */ {form::ld_r_rg, "LD"},
    /* E9 */ {form::ld_rg_r, "LD"},
    /* EA */ {form::djnz, "DJNZ"},
    /* EB */ {form::jr_cc, "JR"},
    /* EC */ {form::ld_r_im, "LD"},
    /* ED */ {form::jp_cc, "JP"},
    /* EE */ {form::inc_r, "INC"},
    /* EF */ {form::none, "CCF"},
    /* F0 */ {form::single_r, "SWAP"},
    /* F1 */ {form::single_ir, "SWAP"},
    /* F2 */ {form::invalid, "???"},
    /* F3 */ {form::ir_r, "LD"},
    /* F4 */ {form::invalid, "???"},
    /* F5 */ {form::ld_irg_rg, "LD"},
    /* F6 */ {form::invalid, "???"},
    /* F7 */ {form::invalid, "???"},
    /* F8 */ {form::ld_r_rg, "LD"},
    /* F9 */ {form::ld_rg_r, "LD"},
    /* FA */ {form::djnz, "DJNZ"},
    /* FB */ {form::jr_cc, "JR"},
    /* FC */ {form::ld_r_im, "LD"},
    /* FD */ {form::jp_cc, "JP"},
    /* FE */ {form::inc_r, "INC"},
    /* FF */ {form::none, "NOP"},
}};

// Number of operand bytes that follow the opcode in each form.
constexpr unsigned operand_count(form f) {
    switch (f) {
    case form::invalid: case form::none: case form::ret: case form::inc_r:
        return 0;
    case form::rg_rg: case form::rg_irg: case form::rg_im: case form::irg_im:
    case form::ld_r_x: case form::ld_x_r: case form::ld_rg_rg: case form::ld_rg_irg:
    case form::ld_irg_rg: case form::jp_cc: case form::jp: case form::call_da:
        return 2;
    default:
        return 1;
    }
}

// Everything one decode works with: the record being filled and the settings.
struct decode_state {
    insn& in;
    const decoder_settings& settings;
    std::string& text() { return in.text; }
    unsigned op_hi() const { return in.op >> 4; }
    unsigned hi2() const { return in.byte2 >> 4; }
    unsigned lo2() const { return in.byte2 & 0x0F; }
};

void put_reg(decode_state& s, std::uint8_t n, bool index_form = false) {
    append_reg_text(s.text(), n, index_form, s.settings);
}

// "R" and a working-register number; "@R" for the indirect forms.
void put_wreg(decode_state& s, unsigned n, bool indirect = false) {
    if (indirect)
        s.text() += '@';
    s.text() += 'R';
    append_dec(s.text(), n);
}

void put_wpair(decode_state& s, unsigned n) {
    s.text() += "@RR";
    append_dec(s.text(), n);
}

void put_imm(decode_state& s, std::uint8_t v) {
    s.text() += "#0";
    append_hex2(s.text(), v);
    s.text() += 'h';
}

void put_target(decode_state& s, std::uint16_t target) {
    if (s.settings.style == target_style::label)
        s.text() += 'L';
    append_hex4(s.text(), target);
}

void set_target(decode_state& s, flow_kind flow, std::uint16_t target) {
    s.in.flow = flow;
    s.in.target = target;
    put_target(s, target);
}

// DJNZ and JR: the displacement is signed and counts from the next instruction.
std::uint16_t relative_target(const insn& in) {
    return static_cast<std::uint16_t>(in.adr + 2 + static_cast<std::int8_t>(in.byte2));
}

std::uint16_t direct_target(const insn& in) {
    return static_cast<std::uint16_t>(in.byte2 << 8 | in.byte3);
}

// Builds the operands after "M\t" and sets the flow, form by form. Where two
// 8-bit registers are named, the order of take_note calls decides which
// control register's note remains: the one named last.
void build_operands(decode_state& s, form f) {
    insn& in = s.in;
    std::string& note = in.note;
    switch (f) {
    case form::invalid:
    case form::none:
    case form::ret:
        break;
    case form::single_r:
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        break;
    case form::single_ir:
        s.text() += '@';
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        break;
    case form::pair:
        s.text() += "RR";
        append_dec(s.text(), pair_num(in.byte2, s.settings));
        break;
    case form::jp_irr:
        s.text() += "@RR";
        append_dec(s.text(), pair_num(in.byte2, s.settings));
        in.flow = FLOW_JUMP_IND;
        break;
    case form::call_irr:
        s.text() += "@RR";
        append_dec(s.text(), pair_num(in.byte2, s.settings));
        in.flow = FLOW_CALL_IND;
        break;
    case form::srp:
        put_imm(s, in.byte2);
        break;
    case form::r_r:
        put_wreg(s, s.hi2());
        s.text() += ',';
        put_wreg(s, s.lo2());
        break;
    case form::r_ir:
        put_wreg(s, s.hi2());
        s.text() += ',';
        put_wreg(s, s.lo2(), true);
        break;
    case form::ir_r:
        put_wreg(s, s.hi2(), true);
        s.text() += ',';
        put_wreg(s, s.lo2());
        break;
    case form::rg_rg:  // destination (byte3) named first, so the source's note remains
        put_reg(s, in.byte3);
        take_note(in.byte3, note);
        s.text() += ',';
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        break;
    case form::rg_irg:
        put_reg(s, in.byte3);
        take_note(in.byte3, note);
        s.text() += ",@";
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        break;
    case form::rg_im:
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        s.text() += ',';
        put_imm(s, in.byte3);
        break;
    case form::irg_im:
        s.text() += '@';
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        s.text() += ',';
        put_imm(s, in.byte3);
        break;
    case form::r_irr:
        put_wreg(s, s.hi2());
        s.text() += ',';
        put_wpair(s, s.lo2());
        break;
    case form::ir_irr:
        put_wreg(s, s.hi2(), true);
        s.text() += ',';
        put_wpair(s, s.lo2());
        break;
    case form::irr_r:
        put_wpair(s, s.lo2());
        s.text() += ',';
        put_wreg(s, s.hi2());
        break;
    case form::irr_ir:
        put_wpair(s, s.lo2());
        s.text() += ',';
        put_wreg(s, s.hi2(), true);
        break;
    case form::ld_r_x:  // the base register keeps its full number
        put_wreg(s, s.hi2());
        s.text() += ",(";
        put_reg(s, in.byte3, true);
        take_note(in.byte3, note);
        s.text() += ',';
        put_wreg(s, s.lo2());
        s.text() += ')';
        break;
    case form::ld_x_r:
        s.text() += '(';
        put_reg(s, in.byte3, true);
        take_note(in.byte3, note);
        s.text() += ',';
        put_wreg(s, s.lo2());
        s.text() += "),";
        put_wreg(s, s.hi2());
        break;
    case form::ld_rg_rg:  // source (byte2) named first, so the destination's note remains
        take_note(in.byte2, note);
        take_note(in.byte3, note);
        put_reg(s, in.byte3);
        s.text() += ',';
        put_reg(s, in.byte2);
        break;
    case form::ld_rg_irg:
        take_note(in.byte2, note);
        take_note(in.byte3, note);
        put_reg(s, in.byte3);
        s.text() += ",@";
        put_reg(s, in.byte2);
        break;
    case form::ld_irg_rg:
        take_note(in.byte2, note);
        take_note(in.byte3, note);
        s.text() += '@';
        put_reg(s, in.byte3);
        s.text() += ',';
        put_reg(s, in.byte2);
        break;
    case form::ld_r_rg:
        put_wreg(s, s.op_hi());
        s.text() += ',';
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        break;
    case form::ld_rg_r:
        put_reg(s, in.byte2);
        take_note(in.byte2, note);
        s.text() += ',';
        put_wreg(s, s.op_hi());
        break;
    case form::ld_r_im:
        put_wreg(s, s.op_hi());
        s.text() += ',';
        put_imm(s, in.byte2);
        break;
    case form::inc_r:
        put_wreg(s, s.op_hi());
        break;
    case form::djnz:
        put_wreg(s, s.op_hi());
        s.text() += ',';
        set_target(s, FLOW_BRANCH, relative_target(in));
        break;
    case form::jr_cc:
        s.text() += cc_names[s.op_hi()];
        s.text() += ',';
        set_target(s, FLOW_BRANCH, relative_target(in));
        break;
    case form::jr:
        set_target(s, FLOW_JUMP, relative_target(in));
        break;
    case form::jp_cc:
        s.text() += cc_names[s.op_hi()];
        s.text() += ',';
        set_target(s, FLOW_BRANCH, direct_target(in));
        break;
    case form::jp:
        set_target(s, FLOW_JUMP, direct_target(in));
        break;
    case form::call_da:
        set_target(s, FLOW_CALL, direct_target(in));
        break;
    }
}

}  // namespace

void decode_insn(insn& in, byte_source& src, decoder_settings& settings) {
    in.text.clear();
    in.note.clear();
    in.flow = FLOW_NEXT;
    in.target = 0;
    in.byte2 = 0;
    in.byte3 = 0;

    in.op = src.fetch();
    const op_row& row = opcode_map[in.op];
    const unsigned count = operand_count(row.f);
    if (count >= 1)
        in.byte2 = src.fetch();
    if (count >= 2)
        in.byte3 = src.fetch();
    in.len = static_cast<std::uint8_t>(1 + count);

    in.text += row.mnemonic;
    if (row.f == form::invalid)
        in.flow = FLOW_INVALID;
    else if (row.f == form::ret)
        in.flow = FLOW_RETURN;
    else if (count >= 1 || row.f == form::inc_r)
        in.text += '\t';

    decode_state s{in, settings};
    build_operands(s, row.f);

    // The SRP's own text is already formed; later decodes see the new pointer.
    if (row.f == form::srp && settings.srp_track)
        settings.rp_offset = in.byte2;
}
