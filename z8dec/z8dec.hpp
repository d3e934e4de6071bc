// The Z8 decoding core: one instruction's bytes in, its length, text, note,
// flow kind and target out. Shared by vendrik (label-style targets) and
// quorra (plain targets); it knows nothing of either program: each supplies
// its own byte source and its target style.
#pragma once

#include <cstdint>
#include <string>

enum flow_kind : std::uint8_t {
    FLOW_NEXT,      // execution goes on with the next instruction
    FLOW_BRANCH,    // DJNZ, JR cc, JP cc (cc not 8): target known, may go on
    FLOW_CALL,      // CALL DA: target known, goes on after the return
    FLOW_CALL_IND,  // CALL @RR: target unknown, goes on
    FLOW_JUMP,      // JR, JP without condition: target known, does not go on
    FLOW_JUMP_IND,  // JP @RR: target unknown, does not go on
    FLOW_RETURN,    // RET, IRET
    FLOW_INVALID,   // one of the 25 opcodes that are not instructions
};

enum class target_style : std::uint8_t {
    label,  // targets written as "L" and four hex digits (generated source)
    plain,  // targets written as four hex digits (disassembly listing)
};

// Names for the targets of jumps, branches and calls, given by the caller
// (a description file's labels): the decoder asks for a target's name as it
// writes the target. A target without a name keeps the form of its style.
class target_namer {
public:
    // Appends the name of `adr` to `out` and returns true, or returns false
    // (and appends nothing) where the address has no name.
    virtual bool append_name(std::string& out, std::uint16_t adr) const = 0;

protected:
    ~target_namer() = default;
};

// Decoder settings, living for a whole run and shared by all decodes.
struct decoder_settings {
    std::uint8_t rp_offset = 0;  // register-pointer value by which registers are shown as R0-R15
    bool srp_track = false;      // a decoded SRP replaces rp_offset with its operand
    target_style style = target_style::label;
    // Exact notation, for source that talma -r assembles back to the same
    // bytes: working registers in lower case (r5, rr4), every 8-bit register
    // and pair by its full number (R229, RR228), whatever rp_offset holds.
    bool exact = false;
    // Names of 8-bit registers given by a description file: 256 entries, ""
    // where a register has none; a named register is written by its name in
    // every 8-bit register field. None when null.
    const std::string* reg_names = nullptr;
    // Names of targets; none when null.
    const target_namer* target_names = nullptr;
    // Names of the 16 working registers (4-bit fields), "" where one has
    // none; none when null.
    const std::string* work_names = nullptr;
};

// One decoded instruction. The caller sets `adr`; decode_insn fills the rest.
struct insn {
    std::uint16_t adr = 0;
    std::uint8_t op = 0;
    std::uint8_t byte2 = 0;  // meaningful when len >= 2
    std::uint8_t byte3 = 0;  // meaningful when len == 3
    std::uint8_t len = 1;    // 1 to 3
    std::string text;        // mnemonic, a tab, the operands
    std::string note;        // empty, or the note of the control register named last
    flow_kind flow = FLOW_NEXT;
    std::uint16_t target = 0;  // for FLOW_BRANCH, FLOW_CALL and FLOW_JUMP
};

// Where the instruction's bytes come from: each call returns the next byte.
class byte_source {
public:
    virtual std::uint8_t fetch() = 0;

protected:
    ~byte_source() = default;
};

// Decodes the instruction at in.adr, reading its bytes through `src` in the
// order they stand. Never fails; may change settings.rp_offset (SRP with srp_track).
void decode_insn(insn& in, byte_source& src, decoder_settings& settings);
// The same decode without the text: fills op, byte2, byte3, len, flow and
// target exactly as decode_insn does, leaves text and note empty, and applies
// an SRP under srp_track alike. For following the code, where no text is read.
void decode_flow(insn& in, byte_source& src, decoder_settings& settings);

// ---------------------------------------------------------------------------
// Register naming and the constant texts.

// Text of 8-bit register number n (at most five characters) under the
// register-pointer rule; `index_form` is on only for the base register of an
// indexed load. Naming a control register (F0h-FFh) replaces `note` with its note.
std::string reg_name(std::uint8_t n, bool index_form, const decoder_settings& settings, std::string& note);
// Number written after "RR" for the register-pair byte n (n itself in exact notation).
unsigned pair_num(std::uint8_t n, const decoder_settings& settings);

extern const char* const cc_names[16];   // by condition code; entry 8 is ""
extern const char* const ctl_names[16];  // F0h..FFh
extern const char* const ctl_notes[16];  // F0h..FFh, each beginning with "\t;"
extern const char* const irq_notes[6];   // vectors at 0000h, 0002h, ..., 000Ah

// Two and four upper-case hexadecimal digits appended to `out`: the form of
// every byte, word and address that the decoder and both programs print.
inline void append_hex2(std::string& out, unsigned v) {
    constexpr char digits[] = "0123456789ABCDEF";
    out += digits[(v >> 4) & 0xF];
    out += digits[v & 0xF];
}
inline void append_hex4(std::string& out, unsigned v) {
    append_hex2(out, (v >> 8) & 0xFF);
    append_hex2(out, v & 0xFF);
}
