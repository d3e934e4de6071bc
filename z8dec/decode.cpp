// decode_insn: one Z8 instruction from its bytes. The opcode map is a table
// of 256 rows indexed by the opcode; each row names the instruction's form
// (which operand bytes follow and how the text is built) and its mnemonic.
#include <array>
#include <iterator>
#include <string_view>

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
    std::string_view mnemonic;  // with its length, so appending it needs no count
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

// Everything one decode works with: the record being filled and the settings.
struct decode_state {
    insn& in;
    const decoder_settings& settings;
};

unsigned op_hi(const decode_state& s) { return s.in.op >> 4; }
unsigned byte2_hi(const decode_state& s) { return s.in.byte2 >> 4; }
unsigned byte2_lo(const decode_state& s) { return s.in.byte2 & 0x0Fu; }

// ---------------------------------------------------------------------------
// Pieces of operand text.

void put(decode_state& s, const char* piece) { s.in.text += piece; }

// An 8-bit register under the register-pointer rule; its note is taken
// separately (take_note), since the order of naming decides which note remains.
void put_reg(decode_state& s, std::uint8_t n, bool index_form = false) {
    append_reg_text(s.in.text, n, index_form, s.settings);
}

// An 8-bit register named in text order: text and note at once.
void put_named_reg(decode_state& s, std::uint8_t n) {
    put_reg(s, n);
    take_note(n, s.in.note);
}

// Working registers: r in exact notation, which talma -r reads as the
// only working registers; R otherwise.
void put_wreg(decode_state& s, unsigned n) {
    if (s.settings.work_names && !s.settings.work_names[n].empty()) {
        s.in.text += s.settings.work_names[n];
        return;
    }
    s.in.text += s.settings.exact ? 'r' : 'R';
    append_dec(s.in.text, n);
}

void put_indirect_wreg(decode_state& s, unsigned n) {
    s.in.text += '@';
    put_wreg(s, n);
}

void put_indirect_wpair(decode_state& s, unsigned n) {
    s.in.text += s.settings.exact ? "@rr" : "@RR";
    append_dec(s.in.text, n);
}

void put_pair(decode_state& s) {
    s.in.text += "RR";
    append_dec(s.in.text, pair_num(s.in.byte2, s.settings));
}

void put_imm(decode_state& s, std::uint8_t v) {
    s.in.text += "#0";
    append_hex2(s.in.text, v);
    s.in.text += 'h';
}

void put_cc(decode_state& s) {
    s.in.text += cc_names[op_hi(s)];
    s.in.text += ',';
}

// The target that the fetch step worked out: its name where the caller
// gives one; otherwise label style writes "L" before the four digits, plain
// style leaves it out.
void put_target(decode_state& s) {
    if (s.settings.target_names && s.settings.target_names->append_name(s.in.text, s.in.target))
        return;
    if (s.settings.style == target_style::label)
        s.in.text += 'L';
    append_hex4(s.in.text, s.in.target);
}

// DJNZ and JR: the displacement is signed and counts from the next instruction.
std::uint16_t relative_target(const insn& in) {
    return static_cast<std::uint16_t>(in.adr + 2 + static_cast<std::int8_t>(in.byte2));
}

std::uint16_t direct_target(const insn& in) {
    return static_cast<std::uint16_t>(in.byte2 << 8 | in.byte3);
}

// ---------------------------------------------------------------------------
// One routine per form: the operands after "M\t".

void build_nothing(decode_state&) {}

void build_single_r(decode_state& s) { put_named_reg(s, s.in.byte2); }
void build_single_ir(decode_state& s) {
    put(s, "@");
    put_named_reg(s, s.in.byte2);
}

void build_pair(decode_state& s) { put_pair(s); }
// JP @RR, CALL @RR.
void build_indirect_pair(decode_state& s) {
    put(s, "@");
    put_pair(s);
}

// The SRP's text holds no register name; decode_insn applies srp_track afterwards.
void build_srp(decode_state& s) { put_imm(s, s.in.byte2); }

void build_r_r(decode_state& s) {
    put_wreg(s, byte2_hi(s));
    put(s, ",");
    put_wreg(s, byte2_lo(s));
}
void build_r_ir(decode_state& s) {
    put_wreg(s, byte2_hi(s));
    put(s, ",");
    put_indirect_wreg(s, byte2_lo(s));
}
void build_ir_r(decode_state& s) {
    put_indirect_wreg(s, byte2_hi(s));
    put(s, ",");
    put_wreg(s, byte2_lo(s));
}

// Arithmetic R,R and R,@R: the destination (byte3) is named first, the source
// (byte2) last, so the source's note remains.
void build_rg_rg(decode_state& s) {
    put_named_reg(s, s.in.byte3);
    put(s, ",");
    put_named_reg(s, s.in.byte2);
}
void build_rg_irg(decode_state& s) {
    put_named_reg(s, s.in.byte3);
    put(s, ",@");
    put_named_reg(s, s.in.byte2);
}
void build_rg_im(decode_state& s) {
    put_named_reg(s, s.in.byte2);
    put(s, ",");
    put_imm(s, s.in.byte3);
}
void build_irg_im(decode_state& s) {
    put(s, "@");
    build_rg_im(s);
}

void build_r_irr(decode_state& s) {
    put_wreg(s, byte2_hi(s));
    put(s, ",");
    put_indirect_wpair(s, byte2_lo(s));
}
void build_ir_irr(decode_state& s) {
    put_indirect_wreg(s, byte2_hi(s));
    put(s, ",");
    put_indirect_wpair(s, byte2_lo(s));
}
void build_irr_r(decode_state& s) {
    put_indirect_wpair(s, byte2_lo(s));
    put(s, ",");
    put_wreg(s, byte2_hi(s));
}
void build_irr_ir(decode_state& s) {
    put_indirect_wpair(s, byte2_lo(s));
    put(s, ",");
    put_indirect_wreg(s, byte2_hi(s));
}

// Indexed loads: the base register (byte3) keeps its full number, whatever
// the register pointer; the index is the low nibble of byte2.
void put_indexed(decode_state& s) {
    put(s, "(");
    put_reg(s, s.in.byte3, true);
    take_note(s.in.byte3, s.in.note);
    put(s, ",");
    put_wreg(s, byte2_lo(s));
    put(s, ")");
}
void build_ld_r_x(decode_state& s) {
    put_wreg(s, byte2_hi(s));
    put(s, ",");
    put_indexed(s);
}
void build_ld_x_r(decode_state& s) {
    put_indexed(s);
    put(s, ",");
    put_wreg(s, byte2_hi(s));
}

// LD R,R / R,@R / @R,R (E4h, E5h, F5h): the source (byte2) is named first and
// the destination (byte3) last, so the destination's note remains, although
// the text shows the destination first.
void name_source_then_destination(decode_state& s) {
    take_note(s.in.byte2, s.in.note);
    take_note(s.in.byte3, s.in.note);
}
void build_ld_rg_rg(decode_state& s) {
    name_source_then_destination(s);
    put_reg(s, s.in.byte3);
    put(s, ",");
    put_reg(s, s.in.byte2);
}
void build_ld_rg_irg(decode_state& s) {
    name_source_then_destination(s);
    put_reg(s, s.in.byte3);
    put(s, ",@");
    put_reg(s, s.in.byte2);
}
void build_ld_irg_rg(decode_state& s) {
    name_source_then_destination(s);
    put(s, "@");
    put_reg(s, s.in.byte3);
    put(s, ",");
    put_reg(s, s.in.byte2);
}

// Columns x8, x9, xC, xE: the working register is the high nibble of the opcode.
void build_ld_r_rg(decode_state& s) {
    put_wreg(s, op_hi(s));
    put(s, ",");
    put_named_reg(s, s.in.byte2);
}
void build_ld_rg_r(decode_state& s) {
    put_named_reg(s, s.in.byte2);
    put(s, ",");
    put_wreg(s, op_hi(s));
}
void build_ld_r_im(decode_state& s) {
    put_wreg(s, op_hi(s));
    put(s, ",");
    put_imm(s, s.in.byte2);
}
void build_inc_r(decode_state& s) { put_wreg(s, op_hi(s)); }

void build_djnz(decode_state& s) {
    put_wreg(s, op_hi(s));
    put(s, ",");
    put_target(s);
}
// Condition code 0 ("F", never true) is still a branch.
void build_cc_target(decode_state& s) {
    put_cc(s);
    put_target(s);
}

// Where a form's target comes from.
enum class target_from : std::uint8_t {
    none,
    relative,  // DJNZ, JR: byte2 is a signed displacement from the next instruction
    direct,    // JP, CALL: byte2 and byte3 are the address, high byte first
};

// Per form: how many operand bytes follow the opcode, what execution does
// after it, where its target comes from, and the routine of its operands.
struct form_info {
    unsigned operand_bytes;
    flow_kind flow;
    target_from target;
    void (*build)(decode_state&);
};

constexpr form_info form_table[] = {
    /* invalid   */ {0, FLOW_INVALID, target_from::none, build_nothing},
    /* none      */ {0, FLOW_NEXT, target_from::none, build_nothing},
    /* ret       */ {0, FLOW_RETURN, target_from::none, build_nothing},
    /* single_r  */ {1, FLOW_NEXT, target_from::none, build_single_r},
    /* single_ir */ {1, FLOW_NEXT, target_from::none, build_single_ir},
    /* pair      */ {1, FLOW_NEXT, target_from::none, build_pair},
    /* jp_irr    */ {1, FLOW_JUMP_IND, target_from::none, build_indirect_pair},
    /* call_irr  */ {1, FLOW_CALL_IND, target_from::none, build_indirect_pair},
    /* srp       */ {1, FLOW_NEXT, target_from::none, build_srp},
    /* r_r       */ {1, FLOW_NEXT, target_from::none, build_r_r},
    /* r_ir      */ {1, FLOW_NEXT, target_from::none, build_r_ir},
    /* ir_r      */ {1, FLOW_NEXT, target_from::none, build_ir_r},
    /* rg_rg     */ {2, FLOW_NEXT, target_from::none, build_rg_rg},
    /* rg_irg    */ {2, FLOW_NEXT, target_from::none, build_rg_irg},
    /* rg_im     */ {2, FLOW_NEXT, target_from::none, build_rg_im},
    /* irg_im    */ {2, FLOW_NEXT, target_from::none, build_irg_im},
    /* r_irr     */ {1, FLOW_NEXT, target_from::none, build_r_irr},
    /* ir_irr    */ {1, FLOW_NEXT, target_from::none, build_ir_irr},
    /* irr_r     */ {1, FLOW_NEXT, target_from::none, build_irr_r},
    /* irr_ir    */ {1, FLOW_NEXT, target_from::none, build_irr_ir},
    /* ld_r_x    */ {2, FLOW_NEXT, target_from::none, build_ld_r_x},
    /* ld_x_r    */ {2, FLOW_NEXT, target_from::none, build_ld_x_r},
    /* ld_rg_rg  */ {2, FLOW_NEXT, target_from::none, build_ld_rg_rg},
    /* ld_rg_irg */ {2, FLOW_NEXT, target_from::none, build_ld_rg_irg},
    /* ld_irg_rg */ {2, FLOW_NEXT, target_from::none, build_ld_irg_rg},
    /* ld_r_rg   */ {1, FLOW_NEXT, target_from::none, build_ld_r_rg},
    /* ld_rg_r   */ {1, FLOW_NEXT, target_from::none, build_ld_rg_r},
    /* ld_r_im   */ {1, FLOW_NEXT, target_from::none, build_ld_r_im},
    /* inc_r     */ {0, FLOW_NEXT, target_from::none, build_inc_r},
    /* djnz      */ {1, FLOW_BRANCH, target_from::relative, build_djnz},
    /* jr_cc     */ {1, FLOW_BRANCH, target_from::relative, build_cc_target},
    /* jr        */ {1, FLOW_JUMP, target_from::relative, put_target},
    /* jp_cc     */ {2, FLOW_BRANCH, target_from::direct, build_cc_target},
    /* jp        */ {2, FLOW_JUMP, target_from::direct, put_target},
    /* call_da   */ {2, FLOW_CALL, target_from::direct, put_target},
};
static_assert(std::size(form_table) == static_cast<std::size_t>(form::call_da) + 1,
              "one form_table entry per form, in the order of the enum");

// The forms whose text is the mnemonic alone, without a tab.
constexpr bool bare_mnemonic(form f) { return f == form::invalid || f == form::none || f == form::ret; }

// The step both decodes share: the opcode and its operand bytes are read,
// and length, flow and target follow from the form. Text and note are emptied.
const op_row& fetch_and_classify(insn& in, byte_source& src) {
    in.text.clear();
    in.note.clear();
    in.byte2 = 0;
    in.byte3 = 0;

    in.op = src.fetch();
    const op_row& row = opcode_map[in.op];
    const form_info& info = form_table[static_cast<std::size_t>(row.f)];
    if (info.operand_bytes >= 1)
        in.byte2 = src.fetch();
    if (info.operand_bytes >= 2)
        in.byte3 = src.fetch();
    in.len = static_cast<std::uint8_t>(1 + info.operand_bytes);
    in.flow = info.flow;
    in.target = 0;
    if (info.target != target_from::none)
        in.target = info.target == target_from::relative ? relative_target(in) : direct_target(in);
    return row;
}

// Once the SRP is decoded (its own text formed), every later decode sees the new pointer.
void track_srp(form f, const insn& in, decoder_settings& settings) {
    if (f == form::srp && settings.srp_track)
        settings.rp_offset = in.byte2;
}

}  // namespace

void decode_insn(insn& in, byte_source& src, decoder_settings& settings) {
    const op_row& row = fetch_and_classify(in, src);
    in.text += row.mnemonic;
    if (!bare_mnemonic(row.f))
        in.text += '\t';
    decode_state s{in, settings};
    form_table[static_cast<std::size_t>(row.f)].build(s);
    track_srp(row.f, in, settings);
}

void decode_flow(insn& in, byte_source& src, decoder_settings& settings) {
    track_srp(fetch_and_classify(in, src).f, in, settings);
}
