// Splitting a line into its fields, and the opcode table the opcode field is
// looked up in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "directives.hpp"
#include "plan.hpp"

// The current statement's fields (filled by the field scanners).

// The three texts are views of a.line (which holds the line until the
// next one is read), taken from the line's plan: no field is copied.
struct statement {
    std::string_view label;    // without its colon, at most 32 characters
    std::string_view opcode;   // exactly as written
    std::string_view operand;  // exactly as written, blanks inside quotes included
    std::int16_t op_class = 0;  // insn_class of the matched opcode row; no_class when none matched
    std::uint8_t op_code = 0;   // code of the matched row (low byte)
};

// How the operands of an opcode row are read: class 0 are the directives,
// the others the instruction groups the encoder knows.
enum insn_class : std::uint8_t {
    class_directive = 0,
    class_plain = 1,          // no operand; the code is the whole opcode byte
    class_load = 2,           // LD
    class_arith = 3,          // ADD ADC SUB SBC OR AND TCM TM CP XOR
    class_single = 4,         // DEC RLC INC DA POP COM PUSH RL CLR RRC SRA RR SWAP
    class_word = 5,           // DECW INCW
    class_jump = 6,           // JP
    class_call = 7,           // CALL
    class_relative = 8,       // JR
    class_djnz = 9,           // DJNZ
    class_srp = 10,           // SRP, the one instruction that changes assembler state (rp_base)
    class_external = 11,      // LDE LDC
    class_external_auto = 12, // LDEI LDCI
    class_end = 0xFF,         // the end row: no such opcode
};

// A statement's op_class when no row matched its opcode.
inline constexpr std::int16_t no_class = -1;

struct opcode_entry {
    std::uint16_t code;
    const char* name;
    insn_class op_class;
};

// The instruction rows of the opcode table: class 1 are the instructions
// without operand (code = the whole opcode byte), the others the instruction
// groups the encoder knows (code = the byte it starts from).
inline constexpr opcode_entry instruction_rows[] = {
    {0x8F, "DI", class_plain}, {0x9F, "EI", class_plain}, {0xAF, "RET", class_plain}, {0xBF, "IRET", class_plain},
    {0xCF, "RCF", class_plain}, {0xDF, "SCF", class_plain}, {0xEF, "CCF", class_plain}, {0xFF, "NOP", class_plain},
    {0x00, "LD", class_load},
    {0x00, "ADD", class_arith}, {0x10, "ADC", class_arith}, {0x20, "SUB", class_arith}, {0x30, "SBC", class_arith},
    {0x40, "OR", class_arith}, {0x50, "AND", class_arith}, {0x60, "TCM", class_arith}, {0x70, "TM", class_arith},
    {0xA0, "CP", class_arith}, {0xB0, "XOR", class_arith},
    {0x00, "DEC", class_single}, {0x10, "RLC", class_single}, {0x20, "INC", class_single}, {0x40, "DA", class_single},
    {0x50, "POP", class_single}, {0x60, "COM", class_single}, {0x70, "PUSH", class_single}, {0x90, "RL", class_single},
    {0xB0, "CLR", class_single}, {0xC0, "RRC", class_single}, {0xD0, "SRA", class_single}, {0xE0, "RR", class_single},
    {0xF0, "SWAP", class_single},
    {0x80, "DECW", class_word}, {0xA0, "INCW", class_word},
    {0x0D, "JP", class_jump}, {0xD6, "CALL", class_call}, {0x0B, "JR", class_relative}, {0x0A, "DJNZ", class_djnz},
    {0x31, "SRP", class_srp},
    {0x82, "LDE", class_external}, {0xC2, "LDC", class_external}, {0x83, "LDEI", class_external_auto}, {0xC3, "LDCI", class_external_auto},
};

// The opcode table, searched in this order; the first row whose name matches
// wins: the directives (class 0, code = directive code) in the order of
// directive_table, then the instruction rows, then the end row, whose code and
// class (read as -1) stand for "no such opcode".
inline constexpr std::size_t opcode_rows = directive_count + std::size(instruction_rows) + 1;
inline constexpr std::array<opcode_entry, opcode_rows> opcode_table = [] {
    std::array<opcode_entry, opcode_rows> t{};
    std::size_t n = 0;
    for (const directive_row& d : directive_table) t[n++] = {d.code, d.name, class_directive};
    for (const opcode_entry& row : instruction_rows) t[n++] = row;
    t[n] = {0x00, "", class_end};
    return t;
}();

// Field scanners and the opcode table.

inline constexpr std::uint8_t end_row = static_cast<std::uint8_t>(opcode_rows - 1);
static_assert(opcode_rows <= row_empty, "a row number fits the byte of the plan that holds it");

// The row an opcode text matches (case ignored); the end row when none does.
std::uint8_t opcode_row(std::string_view name);
inline const opcode_entry& find_opcode(std::string_view name) { return opcode_table[opcode_row(name)]; }

// The line that starts at `line` into `p`: where it ends (its length and
// line end, "\n" or "\r\n"), the label from column 1, the opcode (looked up),
// and, unless the statement is empty, the operand field; where scanning
// stopped; the scanners' messages as SCAN_ bits. `readable` bytes from
// `line` on may be read, and a "\n" is among them: the scans stop at the
// line's end without testing a size at every character (a line without
// comment is read once, the end found by the scan that finds its fields),
// and a word near it is read eight characters at a time as well.
void scan_fields(const char* line, std::size_t readable, line_plan& p);
// The length and line end of the line at `line` into `p`, its newline
// searched from `from` on (a "\n" is among the `readable` bytes from `line`).
void find_line_end(const char* line, std::size_t from, std::size_t readable, line_plan& p);
// Whether a label or name starts as one should: a letter or "_", after a
// "." for a local one.
bool starts_label(std::string_view name);
