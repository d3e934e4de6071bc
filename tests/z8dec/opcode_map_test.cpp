// Every opcode 00h-FFh against the opcode map: its length, flow kind and the
// shape of its text, decoded with many operand bytes (ports, general
// registers, the group of the register pointer, every control register) under
// several register-pointer values and both target styles.
//
// Each row's pattern stands for the text; its fields are filled from the
// operand bytes by the rules of register naming:
//   {R2} {R3}  8-bit register byte2 / byte3      {X3}  byte3 as an index base
//   {P2}       pair number of byte2              {h} {l}  nibbles of byte2
//   {I2} {I3}  immediate "#0..h"                 {rel} {da}  relative / direct target
// The note column names the bytes whose control-register notes are taken, in
// the order they are named: the last control register named keeps its note.
#include <gtest/gtest.h>

#include <string>

#include "decode_helpers.hpp"

namespace {

// The expectations for one opcode. Besides being compared with the decoder's answer, len decides
// which operand bytes are varied and flow decides whether a target is checked.
struct map_row {
    unsigned op;
    unsigned len;
    flow_kind flow;
    // A literal R in front of {h} or {l} means a working register, which keeps its number 0 to 15
    // under any register pointer; {R2} and {R3} depend on the pointer.
    const char* pattern;
    // Empty where no whole byte is named as a register. A pair does not count as one: JP @RR{P2}
    // with F4h takes no note, though {R2} of the same byte would.
    const char* note_order;
};

// The row's index is its opcode. With low nibble 8, 9, A, C or E the high nibble is a working
// register, and with B or D a condition, except that 8Bh and 8Dh are unconditional and so
// FLOW_JUMP. Where two whole bytes name registers, byte2 is the source and byte3 the destination.
// ADD and its like note byte3 before byte2, while the LD forms E4h, E5h and F5h note them the
// other way round.
const map_row opcode_rows[256] = {
    {0x00, 2, FLOW_NEXT, "DEC\t{R2}", "2"},
    {0x01, 2, FLOW_NEXT, "DEC\t@{R2}", "2"},
    {0x02, 2, FLOW_NEXT, "ADD\tR{h},R{l}", ""},
    {0x03, 2, FLOW_NEXT, "ADD\tR{h},@R{l}", ""},
    {0x04, 3, FLOW_NEXT, "ADD\t{R3},{R2}", "32"},
    {0x05, 3, FLOW_NEXT, "ADD\t{R3},@{R2}", "32"},
    {0x06, 3, FLOW_NEXT, "ADD\t{R2},{I3}", "2"},
    {0x07, 3, FLOW_NEXT, "ADD\t@{R2},{I3}", "2"},
    {0x08, 2, FLOW_NEXT, "LD\tR0,{R2}", "2"},
    {0x09, 2, FLOW_NEXT, "LD\t{R2},R0", "2"},
    {0x0A, 2, FLOW_BRANCH, "DJNZ\tR0,{rel}", ""},
    {0x0B, 2, FLOW_BRANCH, "JR\tF,{rel}", ""},
    {0x0C, 2, FLOW_NEXT, "LD\tR0,{I2}", ""},
    {0x0D, 3, FLOW_BRANCH, "JP\tF,{da}", ""},
    {0x0E, 1, FLOW_NEXT, "INC\tR0", ""},
    {0x0F, 1, FLOW_INVALID, "???", ""},
    {0x10, 2, FLOW_NEXT, "RLC\t{R2}", "2"},
    {0x11, 2, FLOW_NEXT, "RLC\t@{R2}", "2"},
    {0x12, 2, FLOW_NEXT, "ADC\tR{h},R{l}", ""},
    {0x13, 2, FLOW_NEXT, "ADC\tR{h},@R{l}", ""},
    {0x14, 3, FLOW_NEXT, "ADC\t{R3},{R2}", "32"},
    {0x15, 3, FLOW_NEXT, "ADC\t{R3},@{R2}", "32"},
    {0x16, 3, FLOW_NEXT, "ADC\t{R2},{I3}", "2"},
    {0x17, 3, FLOW_NEXT, "ADC\t@{R2},{I3}", "2"},
    {0x18, 2, FLOW_NEXT, "LD\tR1,{R2}", "2"},
    {0x19, 2, FLOW_NEXT, "LD\t{R2},R1", "2"},
    {0x1A, 2, FLOW_BRANCH, "DJNZ\tR1,{rel}", ""},
    {0x1B, 2, FLOW_BRANCH, "JR\tLT,{rel}", ""},
    {0x1C, 2, FLOW_NEXT, "LD\tR1,{I2}", ""},
    {0x1D, 3, FLOW_BRANCH, "JP\tLT,{da}", ""},
    {0x1E, 1, FLOW_NEXT, "INC\tR1", ""},
    {0x1F, 1, FLOW_INVALID, "???", ""},
    {0x20, 2, FLOW_NEXT, "INC\t{R2}", "2"},
    {0x21, 2, FLOW_NEXT, "INC\t@{R2}", "2"},
    {0x22, 2, FLOW_NEXT, "SUB\tR{h},R{l}", ""},
    {0x23, 2, FLOW_NEXT, "SUB\tR{h},@R{l}", ""},
    {0x24, 3, FLOW_NEXT, "SUB\t{R3},{R2}", "32"},
    {0x25, 3, FLOW_NEXT, "SUB\t{R3},@{R2}", "32"},
    {0x26, 3, FLOW_NEXT, "SUB\t{R2},{I3}", "2"},
    {0x27, 3, FLOW_NEXT, "SUB\t@{R2},{I3}", "2"},
    {0x28, 2, FLOW_NEXT, "LD\tR2,{R2}", "2"},
    {0x29, 2, FLOW_NEXT, "LD\t{R2},R2", "2"},
    {0x2A, 2, FLOW_BRANCH, "DJNZ\tR2,{rel}", ""},
    {0x2B, 2, FLOW_BRANCH, "JR\tLE,{rel}", ""},
    {0x2C, 2, FLOW_NEXT, "LD\tR2,{I2}", ""},
    {0x2D, 3, FLOW_BRANCH, "JP\tLE,{da}", ""},
    {0x2E, 1, FLOW_NEXT, "INC\tR2", ""},
    {0x2F, 1, FLOW_INVALID, "???", ""},
    {0x30, 2, FLOW_JUMP_IND, "JP\t@RR{P2}", ""},
    {0x31, 2, FLOW_NEXT, "SRP\t{I2}", ""},
    {0x32, 2, FLOW_NEXT, "SBC\tR{h},R{l}", ""},
    {0x33, 2, FLOW_NEXT, "SBC\tR{h},@R{l}", ""},
    {0x34, 3, FLOW_NEXT, "SBC\t{R3},{R2}", "32"},
    {0x35, 3, FLOW_NEXT, "SBC\t{R3},@{R2}", "32"},
    {0x36, 3, FLOW_NEXT, "SBC\t{R2},{I3}", "2"},
    {0x37, 3, FLOW_NEXT, "SBC\t@{R2},{I3}", "2"},
    {0x38, 2, FLOW_NEXT, "LD\tR3,{R2}", "2"},
    {0x39, 2, FLOW_NEXT, "LD\t{R2},R3", "2"},
    {0x3A, 2, FLOW_BRANCH, "DJNZ\tR3,{rel}", ""},
    {0x3B, 2, FLOW_BRANCH, "JR\tULE,{rel}", ""},
    {0x3C, 2, FLOW_NEXT, "LD\tR3,{I2}", ""},
    {0x3D, 3, FLOW_BRANCH, "JP\tULE,{da}", ""},
    {0x3E, 1, FLOW_NEXT, "INC\tR3", ""},
    {0x3F, 1, FLOW_INVALID, "???", ""},
    {0x40, 2, FLOW_NEXT, "DA\t{R2}", "2"},
    {0x41, 2, FLOW_NEXT, "DA\t@{R2}", "2"},
    {0x42, 2, FLOW_NEXT, "OR\tR{h},R{l}", ""},
    {0x43, 2, FLOW_NEXT, "OR\tR{h},@R{l}", ""},
    {0x44, 3, FLOW_NEXT, "OR\t{R3},{R2}", "32"},
    {0x45, 3, FLOW_NEXT, "OR\t{R3},@{R2}", "32"},
    {0x46, 3, FLOW_NEXT, "OR\t{R2},{I3}", "2"},
    {0x47, 3, FLOW_NEXT, "OR\t@{R2},{I3}", "2"},
    {0x48, 2, FLOW_NEXT, "LD\tR4,{R2}", "2"},
    {0x49, 2, FLOW_NEXT, "LD\t{R2},R4", "2"},
    {0x4A, 2, FLOW_BRANCH, "DJNZ\tR4,{rel}", ""},
    {0x4B, 2, FLOW_BRANCH, "JR\tOV,{rel}", ""},
    {0x4C, 2, FLOW_NEXT, "LD\tR4,{I2}", ""},
    {0x4D, 3, FLOW_BRANCH, "JP\tOV,{da}", ""},
    {0x4E, 1, FLOW_NEXT, "INC\tR4", ""},
    {0x4F, 1, FLOW_INVALID, "???", ""},
    {0x50, 2, FLOW_NEXT, "POP\t{R2}", "2"},
    {0x51, 2, FLOW_NEXT, "POP\t@{R2}", "2"},
    {0x52, 2, FLOW_NEXT, "AND\tR{h},R{l}", ""},
    {0x53, 2, FLOW_NEXT, "AND\tR{h},@R{l}", ""},
    {0x54, 3, FLOW_NEXT, "AND\t{R3},{R2}", "32"},
    {0x55, 3, FLOW_NEXT, "AND\t{R3},@{R2}", "32"},
    {0x56, 3, FLOW_NEXT, "AND\t{R2},{I3}", "2"},
    {0x57, 3, FLOW_NEXT, "AND\t@{R2},{I3}", "2"},
    {0x58, 2, FLOW_NEXT, "LD\tR5,{R2}", "2"},
    {0x59, 2, FLOW_NEXT, "LD\t{R2},R5", "2"},
    {0x5A, 2, FLOW_BRANCH, "DJNZ\tR5,{rel}", ""},
    {0x5B, 2, FLOW_BRANCH, "JR\tMI,{rel}", ""},
    {0x5C, 2, FLOW_NEXT, "LD\tR5,{I2}", ""},
    {0x5D, 3, FLOW_BRANCH, "JP\tMI,{da}", ""},
    {0x5E, 1, FLOW_NEXT, "INC\tR5", ""},
    {0x5F, 1, FLOW_INVALID, "???", ""},
    {0x60, 2, FLOW_NEXT, "COM\t{R2}", "2"},
    {0x61, 2, FLOW_NEXT, "COM\t@{R2}", "2"},
    {0x62, 2, FLOW_NEXT, "TCM\tR{h},R{l}", ""},
    {0x63, 2, FLOW_NEXT, "TCM\tR{h},@R{l}", ""},
    {0x64, 3, FLOW_NEXT, "TCM\t{R3},{R2}", "32"},
    {0x65, 3, FLOW_NEXT, "TCM\t{R3},@{R2}", "32"},
    {0x66, 3, FLOW_NEXT, "TCM\t{R2},{I3}", "2"},
    {0x67, 3, FLOW_NEXT, "TCM\t@{R2},{I3}", "2"},
    {0x68, 2, FLOW_NEXT, "LD\tR6,{R2}", "2"},
    {0x69, 2, FLOW_NEXT, "LD\t{R2},R6", "2"},
    {0x6A, 2, FLOW_BRANCH, "DJNZ\tR6,{rel}", ""},
    {0x6B, 2, FLOW_BRANCH, "JR\tZ,{rel}", ""},
    {0x6C, 2, FLOW_NEXT, "LD\tR6,{I2}", ""},
    {0x6D, 3, FLOW_BRANCH, "JP\tZ,{da}", ""},
    {0x6E, 1, FLOW_NEXT, "INC\tR6", ""},
    {0x6F, 1, FLOW_INVALID, "???", ""},
    {0x70, 2, FLOW_NEXT, "PUSH\t{R2}", "2"},
    {0x71, 2, FLOW_NEXT, "PUSH\t@{R2}", "2"},
    {0x72, 2, FLOW_NEXT, "TM\tR{h},R{l}", ""},
    {0x73, 2, FLOW_NEXT, "TM\tR{h},@R{l}", ""},
    {0x74, 3, FLOW_NEXT, "TM\t{R3},{R2}", "32"},
    {0x75, 3, FLOW_NEXT, "TM\t{R3},@{R2}", "32"},
    {0x76, 3, FLOW_NEXT, "TM\t{R2},{I3}", "2"},
    {0x77, 3, FLOW_NEXT, "TM\t@{R2},{I3}", "2"},
    {0x78, 2, FLOW_NEXT, "LD\tR7,{R2}", "2"},
    {0x79, 2, FLOW_NEXT, "LD\t{R2},R7", "2"},
    {0x7A, 2, FLOW_BRANCH, "DJNZ\tR7,{rel}", ""},
    {0x7B, 2, FLOW_BRANCH, "JR\tC,{rel}", ""},
    {0x7C, 2, FLOW_NEXT, "LD\tR7,{I2}", ""},
    {0x7D, 3, FLOW_BRANCH, "JP\tC,{da}", ""},
    {0x7E, 1, FLOW_NEXT, "INC\tR7", ""},
    {0x7F, 1, FLOW_INVALID, "???", ""},
    {0x80, 2, FLOW_NEXT, "DECW\tRR{P2}", ""},
    {0x81, 2, FLOW_NEXT, "DECW\t@{R2}", "2"},
    {0x82, 2, FLOW_NEXT, "LDE\tR{h},@RR{l}", ""},
    {0x83, 2, FLOW_NEXT, "LDEI\t@R{h},@RR{l}", ""},
    {0x84, 1, FLOW_INVALID, "???", ""},
    {0x85, 1, FLOW_INVALID, "???", ""},
    {0x86, 1, FLOW_INVALID, "???", ""},
    {0x87, 1, FLOW_INVALID, "???", ""},
    {0x88, 2, FLOW_NEXT, "LD\tR8,{R2}", "2"},
    {0x89, 2, FLOW_NEXT, "LD\t{R2},R8", "2"},
    {0x8A, 2, FLOW_BRANCH, "DJNZ\tR8,{rel}", ""},
    {0x8B, 2, FLOW_JUMP, "JR\t{rel}", ""},
    {0x8C, 2, FLOW_NEXT, "LD\tR8,{I2}", ""},
    {0x8D, 3, FLOW_JUMP, "JP\t{da}", ""},
    {0x8E, 1, FLOW_NEXT, "INC\tR8", ""},
    {0x8F, 1, FLOW_NEXT, "DI", ""},
    {0x90, 2, FLOW_NEXT, "RL\t{R2}", "2"},
    {0x91, 2, FLOW_NEXT, "RL\t@{R2}", "2"},
    {0x92, 2, FLOW_NEXT, "LDE\t@RR{l},R{h}", ""},
    {0x93, 2, FLOW_NEXT, "LDEI\t@RR{l},@R{h}", ""},
    {0x94, 1, FLOW_INVALID, "???", ""},
    {0x95, 1, FLOW_INVALID, "???", ""},
    {0x96, 1, FLOW_INVALID, "???", ""},
    {0x97, 1, FLOW_INVALID, "???", ""},
    {0x98, 2, FLOW_NEXT, "LD\tR9,{R2}", "2"},
    {0x99, 2, FLOW_NEXT, "LD\t{R2},R9", "2"},
    {0x9A, 2, FLOW_BRANCH, "DJNZ\tR9,{rel}", ""},
    {0x9B, 2, FLOW_BRANCH, "JR\tGE,{rel}", ""},
    {0x9C, 2, FLOW_NEXT, "LD\tR9,{I2}", ""},
    {0x9D, 3, FLOW_BRANCH, "JP\tGE,{da}", ""},
    {0x9E, 1, FLOW_NEXT, "INC\tR9", ""},
    {0x9F, 1, FLOW_NEXT, "EI", ""},
    {0xA0, 2, FLOW_NEXT, "INCW\tRR{P2}", ""},
    {0xA1, 2, FLOW_NEXT, "INCW\t@{R2}", "2"},
    {0xA2, 2, FLOW_NEXT, "CP\tR{h},R{l}", ""},
    {0xA3, 2, FLOW_NEXT, "CP\tR{h},@R{l}", ""},
    {0xA4, 3, FLOW_NEXT, "CP\t{R3},{R2}", "32"},
    {0xA5, 3, FLOW_NEXT, "CP\t{R3},@{R2}", "32"},
    {0xA6, 3, FLOW_NEXT, "CP\t{R2},{I3}", "2"},
    {0xA7, 3, FLOW_NEXT, "CP\t@{R2},{I3}", "2"},
    {0xA8, 2, FLOW_NEXT, "LD\tR10,{R2}", "2"},
    {0xA9, 2, FLOW_NEXT, "LD\t{R2},R10", "2"},
    {0xAA, 2, FLOW_BRANCH, "DJNZ\tR10,{rel}", ""},
    {0xAB, 2, FLOW_BRANCH, "JR\tGT,{rel}", ""},
    {0xAC, 2, FLOW_NEXT, "LD\tR10,{I2}", ""},
    {0xAD, 3, FLOW_BRANCH, "JP\tGT,{da}", ""},
    {0xAE, 1, FLOW_NEXT, "INC\tR10", ""},
    {0xAF, 1, FLOW_RETURN, "RET", ""},
    {0xB0, 2, FLOW_NEXT, "CLR\t{R2}", "2"},
    {0xB1, 2, FLOW_NEXT, "CLR\t@{R2}", "2"},
    {0xB2, 2, FLOW_NEXT, "XOR\tR{h},R{l}", ""},
    {0xB3, 2, FLOW_NEXT, "XOR\tR{h},@R{l}", ""},
    {0xB4, 3, FLOW_NEXT, "XOR\t{R3},{R2}", "32"},
    {0xB5, 3, FLOW_NEXT, "XOR\t{R3},@{R2}", "32"},
    {0xB6, 3, FLOW_NEXT, "XOR\t{R2},{I3}", "2"},
    {0xB7, 3, FLOW_NEXT, "XOR\t@{R2},{I3}", "2"},
    {0xB8, 2, FLOW_NEXT, "LD\tR11,{R2}", "2"},
    {0xB9, 2, FLOW_NEXT, "LD\t{R2},R11", "2"},
    {0xBA, 2, FLOW_BRANCH, "DJNZ\tR11,{rel}", ""},
    {0xBB, 2, FLOW_BRANCH, "JR\tUGT,{rel}", ""},
    {0xBC, 2, FLOW_NEXT, "LD\tR11,{I2}", ""},
    {0xBD, 3, FLOW_BRANCH, "JP\tUGT,{da}", ""},
    {0xBE, 1, FLOW_NEXT, "INC\tR11", ""},
    {0xBF, 1, FLOW_RETURN, "IRET", ""},
    {0xC0, 2, FLOW_NEXT, "RRC\t{R2}", "2"},
    {0xC1, 2, FLOW_NEXT, "RRC\t@{R2}", "2"},
    {0xC2, 2, FLOW_NEXT, "LDC\tR{h},@RR{l}", ""},
    {0xC3, 2, FLOW_NEXT, "LDCI\t@R{h},@RR{l}", ""},
    {0xC4, 1, FLOW_INVALID, "???", ""},
    {0xC5, 1, FLOW_INVALID, "???", ""},
    {0xC6, 1, FLOW_INVALID, "???", ""},
    {0xC7, 3, FLOW_NEXT, "LD\tR{h},({X3},R{l})", "3"},
    {0xC8, 2, FLOW_NEXT, "LD\tR12,{R2}", "2"},
    {0xC9, 2, FLOW_NEXT, "LD\t{R2},R12", "2"},
    {0xCA, 2, FLOW_BRANCH, "DJNZ\tR12,{rel}", ""},
    {0xCB, 2, FLOW_BRANCH, "JR\tNOV,{rel}", ""},
    {0xCC, 2, FLOW_NEXT, "LD\tR12,{I2}", ""},
    {0xCD, 3, FLOW_BRANCH, "JP\tNOV,{da}", ""},
    {0xCE, 1, FLOW_NEXT, "INC\tR12", ""},
    {0xCF, 1, FLOW_NEXT, "RCF", ""},
    {0xD0, 2, FLOW_NEXT, "SRA\t{R2}", "2"},
    {0xD1, 2, FLOW_NEXT, "SRA\t@{R2}", "2"},
    {0xD2, 2, FLOW_NEXT, "LDC\t@RR{l},R{h}", ""},
    {0xD3, 2, FLOW_NEXT, "LDCI\t@RR{l},@R{h}", ""},
    {0xD4, 2, FLOW_CALL_IND, "CALL\t@RR{P2}", ""},
    {0xD5, 1, FLOW_INVALID, "???", ""},
    {0xD6, 3, FLOW_CALL, "CALL\t{da}", ""},
    {0xD7, 3, FLOW_NEXT, "LD\t({X3},R{l}),R{h}", "3"},
    {0xD8, 2, FLOW_NEXT, "LD\tR13,{R2}", "2"},
    {0xD9, 2, FLOW_NEXT, "LD\t{R2},R13", "2"},
    {0xDA, 2, FLOW_BRANCH, "DJNZ\tR13,{rel}", ""},
    {0xDB, 2, FLOW_BRANCH, "JR\tPL,{rel}", ""},
    {0xDC, 2, FLOW_NEXT, "LD\tR13,{I2}", ""},
    {0xDD, 3, FLOW_BRANCH, "JP\tPL,{da}", ""},
    {0xDE, 1, FLOW_NEXT, "INC\tR13", ""},
    {0xDF, 1, FLOW_NEXT, "SCF", ""},
    {0xE0, 2, FLOW_NEXT, "RR\t{R2}", "2"},
    {0xE1, 2, FLOW_NEXT, "RR\t@{R2}", "2"},
    {0xE2, 1, FLOW_INVALID, "???", ""},
    {0xE3, 2, FLOW_NEXT, "LD\tR{h},@R{l}", ""},
    {0xE4, 3, FLOW_NEXT, "LD\t{R3},{R2}", "23"},
    {0xE5, 3, FLOW_NEXT, "LD\t{R3},@{R2}", "23"},
    {0xE6, 3, FLOW_NEXT, "LD\t{R2},{I3}", "2"},
    {0xE7, 3, FLOW_NEXT, "LD\t@{R2},{I3}", "2"},
    {0xE8, 2, FLOW_NEXT, "LD\tR14,{R2}", "2"},
    {0xE9, 2, FLOW_NEXT, "LD\t{R2},R14", "2"},
    {0xEA, 2, FLOW_BRANCH, "DJNZ\tR14,{rel}", ""},
    {0xEB, 2, FLOW_BRANCH, "JR\tNZ,{rel}", ""},
    {0xEC, 2, FLOW_NEXT, "LD\tR14,{I2}", ""},
    {0xED, 3, FLOW_BRANCH, "JP\tNZ,{da}", ""},
    {0xEE, 1, FLOW_NEXT, "INC\tR14", ""},
    {0xEF, 1, FLOW_NEXT, "CCF", ""},
    {0xF0, 2, FLOW_NEXT, "SWAP\t{R2}", "2"},
    {0xF1, 2, FLOW_NEXT, "SWAP\t@{R2}", "2"},
    {0xF2, 1, FLOW_INVALID, "???", ""},
    {0xF3, 2, FLOW_NEXT, "LD\t@R{h},R{l}", ""},
    {0xF4, 1, FLOW_INVALID, "???", ""},
    {0xF5, 3, FLOW_NEXT, "LD\t@{R3},{R2}", "23"},
    {0xF6, 1, FLOW_INVALID, "???", ""},
    {0xF7, 1, FLOW_INVALID, "???", ""},
    {0xF8, 2, FLOW_NEXT, "LD\tR15,{R2}", "2"},
    {0xF9, 2, FLOW_NEXT, "LD\t{R2},R15", "2"},
    {0xFA, 2, FLOW_BRANCH, "DJNZ\tR15,{rel}", ""},
    {0xFB, 2, FLOW_BRANCH, "JR\tNC,{rel}", ""},
    {0xFC, 2, FLOW_NEXT, "LD\tR15,{I2}", ""},
    {0xFD, 3, FLOW_BRANCH, "JP\tNC,{da}", ""},
    {0xFE, 1, FLOW_NEXT, "INC\tR15", ""},
    {0xFF, 1, FLOW_NEXT, "NOP", ""},
};

// Indexed by the register number less F0h: FCh is entry 12, FLAGS. The names are written out here,
// so the expected ones do not come from the decoder under test.
const char* const control_names[16] = {"SIO", "TMR", "T1",    "PRE1", "T0",  "PRE0", "P2M", "P3M",
                                       "P01M", "IPR", "IRQ", "IMR", "FLAGS", "RP", "SPH", "SPL"};

// Gives exactly `digits` digits, highest nibble first, with leading zeros kept and higher nibbles
// dropped: 0Fh in two digits is 0F. The fixed-width numbers in the texts need this.
std::string hex(unsigned v, int digits) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int i = digits - 1; i >= 0; --i)
        s += d[(v >> (4 * i)) & 0xF];
    return s;
}

// The register-naming rules, written out for the test.
std::string expected_reg(unsigned n, bool index_form, unsigned rp_offset) {
    if (n < 4)
        return "P" + std::to_string(n);
    // Ports and control registers are both settled before the pointer rule: byte 03h is P3 with
    // the pointer at 00h, and byte F3h is PRE1 with it at F0h. Past this line n is 04h to EFh.
    if (n >= 0xF0)
        return control_names[n - 0xF0];
    // The masked group is compared with the whole pointer value. With 10h, byte 1Fh becomes R15,
    // but as an index base it stays R31. A pointer of 15h has a low nibble and so matches no
    // group: byte 15h stays R21.
    if ((n & 0xF0) == rp_offset && !index_form)
        return "R" + std::to_string(n & 0x0F);
    return "R" + std::to_string(n);
}

// What the expected text depends on besides the opcode, so that expand and check_row work from the
// same values. rp_offset must stay within a byte, since check_row narrows it for the settings.
struct operands {
    std::uint8_t b2, b3;
    std::uint16_t adr;
    unsigned rp_offset;
    target_style style;
};

// Target of the DJNZ and JR forms. They are two bytes long, hence the fixed 2: the displacement
// counts from the following instruction.
std::uint16_t relative(const operands& o) {
    // The cast to a signed byte makes 80h to FFh go backward, and the outer cast wraps at 64K. At
    // FFF0h, 1Fh gives FFF2h + 1Fh = 0011h, and FFh gives FFF1h.
    return static_cast<std::uint16_t>(o.adr + 2 + static_cast<std::int8_t>(o.b2));
}

// Copies the pattern and replaces each field in braces. Register names come from expected_reg and
// not from reg_name, so a match with in.text means that two separate derivations agree.
std::string expand(const std::string& pattern, const operands& o) {
    const std::string prefix = o.style == target_style::label ? "L" : "";
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '{') {
            out += pattern[i];
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        const std::string field = pattern.substr(i + 1, close - i - 1);
        // Skips to the closing brace, and the loop's own step moves past it. A pattern must close
        // each brace it opens: npos plus one is 0, and the loop would start over.
        i = close;
        // {P2} goes by the pointer rule alone: F4h under pointer F0h gives RR4, where {R2} gives
        // T0, and 02h gives RR2, not a port name. {da} puts byte2 first because the high byte of
        // an address comes first: 12h 34h reads 1234, with an L before it in label style. An
        // immediate has a 0 before its two digits, so AFh reads #0AFh. A field that fits none of
        // these fails the test instead of vanishing from the text.
        if (field == "R2") out += expected_reg(o.b2, false, o.rp_offset);
        else if (field == "R3") out += expected_reg(o.b3, false, o.rp_offset);
        else if (field == "X3") out += expected_reg(o.b3, true, o.rp_offset);
        else if (field == "P2") out += std::to_string((o.b2 & 0xF0) == o.rp_offset ? o.b2 & 0x0F : o.b2);
        else if (field == "h") out += std::to_string(o.b2 >> 4);
        else if (field == "l") out += std::to_string(o.b2 & 0x0F);
        else if (field == "I2") out += "#0" + hex(o.b2, 2) + "h";
        else if (field == "I3") out += "#0" + hex(o.b3, 2) + "h";
        else if (field == "rel") out += prefix + hex(relative(o), 4);
        else if (field == "da") out += prefix + hex(o.b2, 2) + hex(o.b3, 2);
        else ADD_FAILURE() << "unknown field " << field;
    }
    return out;
}

// Goes through the bytes in naming order and lets each control register overwrite the note before
// it. For order 32 with byte3 F0h and byte2 FFh the note of FFh stays; if byte2 is 10h, that of
// F0h stays.
std::string expected_note(const char* order, const operands& o) {
    std::string note;
    for (const char* p = order; *p; ++p) {
        const unsigned n = *p == '2' ? o.b2 : o.b3;
        if (n >= 0xF0)
            note = ctl_notes[n - 0xF0];
    }
    return note;
}

// The values sit at the edges of the naming rules: 00h and 03h are ports, 04h is the first general
// register, 0Fh and 10h lie on both sides of a group border, EFh is the last below the control
// registers, and then come all sixteen of those.
const std::uint8_t sample_regs[] = {0x00, 0x03, 0x04, 0x0F, 0x10, 0x15, 0x1F, 0xE3, 0xEF, 0xF0, 0xF1, 0xF2,
                                    0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
// 00h and 10h match groups that the samples contain. 15h matches none, and F0h matches the control
// registers, where it changes the numbers of pairs but not the register names.
const unsigned sample_rp[] = {0x00, 0x10, 0x15, 0xF0};

// WorkingRegisterNibblesOfEveryValue indexes the table by opcode and needs this order. A row left
// out shows here too: the array is filled up with zeros at its end, and entry 255 would hold op 0.
TEST(OpcodeMap, RowsAreInOpcodeOrder) {
    for (unsigned op = 0; op < 256; ++op)
        ASSERT_EQ(opcode_rows[op].op, op);
}

// Takes the set from the decoder and compares it with a list of its own, so a mistake made alike
// in the decoder and the table still shows.
TEST(OpcodeMap, TwentyFiveInvalidOpcodes) {
    std::string invalid;
    for (unsigned op = 0; op < 256; ++op) {
        if (decode_bytes({static_cast<std::uint8_t>(op)}).flow == FLOW_INVALID)
            invalid += hex(op, 2) + " ";
    }
    // One string for the whole set, so a failure shows which opcode is missing or extra, not just
    // a wrong count.
    EXPECT_EQ(invalid, "0F 1F 2F 3F 4F 5F 6F 7F 84 85 86 87 94 95 96 97 C4 C5 C6 D5 E2 F2 F4 F6 F7 ");
}

// Decodes `row`'s opcode with the operand bytes of `o` and checks everything.
void check_row(const map_row& row, const operands& o, insn& in) {
    // The settings are fresh for each call, but `in` comes from the caller and may still hold the
    // previous decode, so leftovers in its text or note would fail the comparisons.
    decoder_settings settings;
    settings.rp_offset = static_cast<std::uint8_t>(o.rp_offset);
    settings.style = o.style;
    in.adr = o.adr;
    list_source src({static_cast<std::uint8_t>(row.op), o.b2, o.b3});
    decode_insn(in, src, settings);

    const std::string text = expand(row.pattern, o);
    const std::string note = expected_note(row.note_order, o);
    SCOPED_TRACE("opcode " + hex(row.op, 2) + " bytes " + hex(o.b2, 2) + " " + hex(o.b3, 2) + " rp " +
                 hex(o.rp_offset, 2));
    // A fatal check leaves this function at the first mismatch but not its caller, which has to
    // ask HasFatalFailure.
    ASSERT_EQ(in.text, text);
    ASSERT_EQ(in.note, note);
    ASSERT_EQ(in.len, row.len);
    ASSERT_EQ(in.flow, row.flow);
    // Indirect jumps and calls and the returns take their destination from registers or the stack,
    // so their bytes hold no target to compare.
    if (row.flow == FLOW_BRANCH || row.flow == FLOW_JUMP || row.flow == FLOW_CALL) {
        // Among the opcodes that get here, low nibble A is DJNZ and B is JR; JP has D and the
        // direct CALL is D6h, both with a two-byte address.
        const bool rel = (row.op & 0x0F) == 0x0A || (row.op & 0x0F) == 0x0B;
        ASSERT_EQ(in.target, rel ? relative(o) : static_cast<std::uint16_t>(o.b2 << 8 | o.b3));
    }
    ASSERT_EQ(settings.rp_offset, o.rp_offset);  // srp_track is off: nothing changes the pointer
}

// Runs the full product of styles, pointers and operand samples: a three-byte form gets 25 * 25 *
// 4 * 2 = 5000 decodes, a two-byte form 200 and a one-byte form 8.
TEST(OpcodeMap, EveryOpcodeWithRepresentativeOperands) {
    const std::vector<std::uint8_t> samples(std::begin(sample_regs), std::end(sample_regs));
    const std::vector<std::uint8_t> unread = {0xFF};  // a byte the form does not read
    insn in;  // one record for all decodes, as the programs use it
    for (const map_row& row : opcode_rows) {
        const auto& byte2s = row.len >= 2 ? samples : unread;
        const auto& byte3s = row.len == 3 ? samples : unread;
        for (target_style style : {target_style::label, target_style::plain})
            for (unsigned rp : sample_rp)
                for (std::uint8_t b2 : byte2s)
                    for (std::uint8_t b3 : byte3s) {
                        // From FFF0h the samples 0Fh to 1Fh carry a relative target past FFFFh:
                        // 0Fh leads to 0001h.
                        check_row(row, operands{b2, b3, 0xFFF0, rp, style}, in);
                        // Without this stop, one wrong row could be reported again for thousands
                        // of operand sets.
                        if (testing::Test::HasFatalFailure())
                            return;
                    }
    }
}

TEST(OpcodeMap, WorkingRegisterNibblesOfEveryValue) {
    // The r,r forms take both nibbles of byte2: every one of the 256 values.
    for (unsigned b2 = 0; b2 < 256; ++b2) {
        // Pointer 0 and label style are also the defaults of decode_bytes, so both sides use the
        // same settings; byte3 and the address do not show in these texts.
        const operands o{static_cast<std::uint8_t>(b2), 0, 0, 0, target_style::label};
        // These cover direct, indirect and pair operands in both nibble orders: with byte2 12h,
        // opcode 02h reads ADD R1,R2 and 93h reads LDEI @RR2,@R1.
        for (unsigned op : {0x02u, 0x13u, 0x82u, 0x93u, 0xD3u, 0xE3u, 0xF3u}) {
            const insn in = decode_bytes({static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(b2)});
            ASSERT_EQ(in.text, expand(opcode_rows[op].pattern, o)) << hex(op, 2) << " " << hex(b2, 2);
        }
    }
}

}  // namespace
