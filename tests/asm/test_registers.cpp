// Register and condition operands: register symbols, the named registers,
// the numbered form with pairs and working registers, option r, pairs allowed or not.
#include <gtest/gtest.h>

#include "source_harness.hpp"
#include "statement_harness.hpp"

namespace {

// Drives parse_reg and parse_cond directly: a test puts text into stmt.operand, parses from offset
// 0, then reads the result through cur_value and cur_flags and the messages through joined_errors.
// The return value is the offset where the parser stopped. Table rows each get a fresh assembler,
// so nothing carries over between them, while the symbol tests fill the symbol table first, since
// a defined register symbol wins over a built-in register name.
struct reg_case {
    const char* text;
    // With option r on, the case of the first letter decides: R5 is then a plain register, while
    // r5 and rR4 stay working registers. With it off, R5 and r5 give the same result.
    bool rcase;
    // A refused pair still yields its value and SYM_PAIR; the refusal shows only as a message.
    bool pair_ok;
    // Too large a number keeps its low eight bits: R256 gives 0 and R99999999999 gives FFh. A name
    // that fails gives 20h without flags, but text that starts with no letter, such as 20H or @R1,
    // gives 0.
    std::uint16_t value;
    std::uint16_t flags;
    // Offset just past the text taken: FLAGS,R2 stops at 5, on the comma. A failed name is still
    // consumed whole, so R5A ends at 3.
    std::size_t end;
    const char* messages;
};

constexpr std::uint16_t REG = SYM_DEFINED | SYM_REG;            // A0h
// Given to numbers 0 to 15, judged before the cut to eight bits: R256 ends up as 0 yet is expected
// as REG.
constexpr std::uint16_t WREG = SYM_DEFINED | SYM_REG | SYM_WREG;  // B0h

TEST(RegisterOperands, NumberedNamedAndFailed) {
    const reg_case cases[] = {
        {"R5", false, false, 0x05, WREG, 2, ""},
        {"r5", false, false, 0x05, WREG, 2, ""},
        {"R16", false, false, 0x10, REG, 3, ""},
        {"r15", false, false, 0x0F, WREG, 3, ""},
        {"r16", false, false, 0x10, REG, 3, ""},
        {"R5", true, false, 0x05, REG, 2, ""},
        {"r5", true, false, 0x05, WREG, 2, ""},
        {"R255", false, false, 0xFF, REG, 4, ""},
        {"R256", false, false, 0x00, REG, 4, "register number too large\n"},
        {"R99999999999", false, false, 99999999999 % 256, REG, 12, "register number too large\n"},
        {"RR4", false, true, 0x04, WREG | SYM_PAIR, 3, ""},
        {"rr4", false, true, 0x04, WREG | SYM_PAIR, 3, ""},
        {"rR4", true, true, 0x04, WREG | SYM_PAIR, 3, ""},
        {"RR4", true, true, 0x04, REG | SYM_PAIR, 3, ""},
        {"RR4", false, false, 0x04, WREG | SYM_PAIR, 3, "register pair not allowed.\n"},
        {"RR300", false, false, 300 % 256, REG | SYM_PAIR, 5,
         "register number too large\nregister pair not allowed.\n"},
        {"R", false, false, 0, WREG, 1, ""},
        {"RR", false, true, 0, WREG | SYM_PAIR, 2, ""},
        {"sph", false, false, 0xFE, REG, 3, ""},
        {"Sph", false, false, 0xFE, REG, 3, ""},
        {"SPH", false, false, 0xFE, REG, 3, ""},
        {"RP", false, false, 0xFD, REG, 2, ""},
        {"P0", false, false, 0x00, REG, 2, ""},
        {"P01M", false, false, 0xF8, REG, 4, ""},
        {"FLAGS,R2", false, false, 0xFC, REG, 5, ""},
        {"RX", false, false, 0x20, 0, 2, "register name error\n"},
        {"R5A", false, false, 0x20, 0, 3, "register name error\n"},
        {"X7", false, false, 0x20, 0, 2, "register name error\n"},
        {"RRR1", false, false, 0x20, 0, 4, "register name error\n"},
        // A number, or an expression, is the 8-bit register at that address:
        // never working; a pair where one may stand and the address is even.
        {"20H", false, false, 0x20, REG, 3, ""},
        {"0FFh", false, false, 0xFF, REG, 4, ""},
        {"5", false, false, 0x05, REG, 1, ""},
        {"100h", false, false, 0x00, REG, 4, "register number too large\n"},
        {"-1", false, false, 0xFF, REG, 2, "register number too large\n"},
        {"10h", false, true, 0x10, REG | SYM_PAIR, 3, ""},
        {"11h", false, true, 0x11, REG, 3, ""},
        {"10h", false, false, 0x10, REG, 3, ""},
        {"(1+2)*2,R1", false, false, 0x06, REG, 7, ""},
        {"NOWHERE+1", false, false, 0x01, 0, 9, "operand label undefined\n"},
        {"R1+1", false, false, 0x01, WREG, 2, ""},  // a register name stays one
        {"@R1", false, false, 0, 0, 0, ""},
        {"", false, false, 0, 0, 0, ""},
        {"R1\xC3\xA9", false, false, 1, WREG, 2, ""},
    };
    for (const reg_case& c : cases) {
        assembler a;
        a.pass = 2;
        a.opt.opt_rcase = c.rcase;
        a.stmt.operand = c.text;
        const std::size_t end = parse_reg(a, 0, c.pair_ok ? pair_mode::allowed : pair_mode::refused);
        EXPECT_EQ(cur_value(a), c.value) << c.text;
        EXPECT_EQ(cur_flags(a), c.flags) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
        EXPECT_EQ(joined_errors(a), c.messages) << c.text;
    }
}

// A name of a number is a register at that address; a register name, a
// register symbol and the numbered form come first. An unknown name stays
// "register name error"; one with an operator after it is an expression
// whatever it names, so both passes read the same extent.
TEST(RegisterOperands, NamesOfNumbers) {
    const struct {
        const char* text;
        std::uint16_t value, flags;
        std::size_t end;
        const char* messages;
    } cases[] = {
        {"MODE", 0x10, REG, 4, ""},
        {"MODE+1,R2", 0x11, REG, 6, ""},
        {"MODE(R2)", 0x10, REG, 4, ""},
        {"HIGH(TABLE)", 0x12, REG, 11, ""},
        {"TABLE", 0x34, REG, 5, "register number too large\n"},
        {"LATER", 0x20, 0, 5, "register name error\n"},
        {"LATER*2", 0x00, 0, 7, "operand label undefined\n"},
        {"SPL", 0xFF, REG, 3, ""},
        {"CNT", 0x05, SYM_DEFINED | SYM_REG | SYM_WREG | SYM_EQU, 3, ""},
    };
    for (const auto& c : cases) {
        assembler a;
        a.pass = 2;
        define_label(a, "MODE", 0x10);
        define_label(a, "TABLE", 0x1234);
        symbol* spl = define_label(a, "SPL", 0x77);  // a label named like a register: the register wins
        (void)spl;
        symbol* cnt = sym_add(a, "CNT");
        sym_update(a, cnt, 5, SYM_DEFINED | SYM_REG | SYM_WREG | SYM_EQU);
        a.stmt.operand = c.text;
        const std::size_t end = parse_reg(a, 0);
        EXPECT_EQ(cur_value(a), c.value) << c.text;
        EXPECT_EQ(cur_flags(a), c.flags) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
        EXPECT_EQ(joined_errors(a), c.messages) << c.text;
    }
}

TEST(RegisterOperands, RegisterSymbolsComeFirst) {
    assembler a;
    a.pass = 2;
    symbol* cnt = sym_add(a, "CNT");
    sym_update(a, cnt, 5, SYM_DEFINED | SYM_REG | SYM_WREG | SYM_EQU);
    // A register symbol named like a control register hides it.
    symbol* rp = sym_add(a, "rp");
    sym_update(a, rp, 0x30, SYM_DEFINED | SYM_REG | SYM_EQU);
    // A name equated to a number is the 8-bit register at that address.
    symbol* count = sym_add(a, "COUNT");
    sym_update(a, count, 7, SYM_DEFINED | SYM_EQU);

    a.stmt.operand = "cnt";
    EXPECT_EQ(parse_reg(a, 0), 3u);
    EXPECT_EQ(a.cur_operand, cnt);
    EXPECT_EQ(cur_flags(a), 0xB2);

    a.stmt.operand = "RP";
    parse_reg(a, 0);
    EXPECT_EQ(cur_value(a), 0x30);

    a.stmt.operand = "COUNT";
    parse_reg(a, 0);
    EXPECT_EQ(cur_value(a), 0x07);
    EXPECT_EQ(cur_flags(a), SYM_DEFINED | SYM_REG);
    EXPECT_EQ(joined_errors(a), "");
}

TEST(RegisterOperands, UndefinedRegisterSymbolFallsThrough) {
    // A register-space record without SYM_DEFINED is passed over.
    assembler a;
    a.pass = 2;
    symbol* r7 = sym_add(a, "R7");
    sym_update(a, r7, 0x99, SYM_REG);
    a.stmt.operand = "R7";
    parse_reg(a, 0);
    EXPECT_EQ(cur_value(a), 7);
    EXPECT_EQ(cur_flags(a), WREG);
}

// parse_reg reads R5, rr12, R255 straight from the operand and looks the
// name up only once some register symbol is named like that: a name equated
// to a register comes first also on the lines above its .EQU (pass 2), and
// every shape just outside the short one (a fourth digit, a name character
// or a dot after the digits) is still read the long way.
TEST(RegisterOperands, ShortNumberedFormAndRegisterSymbolsNamedLikeIt) {
    const layer_case cases[] = {
        {" LD R5,#1\n LD r5,#1\n", "5C015C01", ""},
        {" LD R5,#1\nR5 .EQU R7\n LD R5,#1\n LD r5,#1\n LD R6,#1\n", "7C017C017C016C01", ""},
        {" INCW RR4\nrr4 .EQU R20\n INCW RR4\n INCW RR6\n", "A014A014A006", "need register pair\nneed register pair\n"},
        {" LD R255,R0255\n", "E4FFFF", ""},
        {" LD R256,R2550\n", "E4F600", "register number too large\nregister number too large\n"},
        {" LD RR15,R2\n LD R15,RR2\n", "F802F802", "register pair not allowed.\nregister pair not allowed.\n"},
        {" LD R5.x,#1\n LD R5_,#1\n LD R5x,#1\n", "E62001E62001E62001",
         "register name error\nregister name error\nregister name error\n"},
        {" LD R1,R2 ; R3\n LD R1, R2\n LD R12,@R13\n LD R3,R4(R5)\n", "18021802E3CDC73504", ""},
    };
    expect_layer_cases(cases);
}

// The name is the leading run of letters, so Z_1 is read as Z and ends at 1. A name outside the
// table gives 8 without SYM_DEFINED, and no letters at all give 0 and end 0. F is also 0, so only
// SYM_DEFINED tells it from a missing condition.
TEST(ConditionOperands, TableOtherNamesAndNonLetters) {
    struct cond_case {
        const char* text;
        std::uint16_t cc;
        std::uint16_t flags;
        std::size_t end;
    };
    const cond_case cases[] = {
        {"nz,X", 14, SYM_DEFINED, 2}, {"NZ", 14, SYM_DEFINED, 2},  {"NE", 14, SYM_DEFINED, 2},
        {"UGE", 15, SYM_DEFINED, 3},  {"NC", 15, SYM_DEFINED, 2},  {"F", 0, SYM_DEFINED, 1},
        {"ULE,X", 3, SYM_DEFINED, 3}, {"c", 7, SYM_DEFINED, 1},    {"T", 8, 0, 1},
        {"LOOP", 8, 0, 4},            {"Z_1,X", 6, SYM_DEFINED, 1}, {"5", 0, 0, 0},
        {",X", 0, 0, 0},              {"", 0, 0, 0},
    };
    for (const cond_case& c : cases) {
        assembler a;
        a.pass = 2;
        a.stmt.operand = c.text;
        EXPECT_EQ(parse_cond(a, 0), c.end) << c.text;
        EXPECT_EQ(cur_value(a), c.cc) << c.text;
        EXPECT_EQ(cur_flags(a), c.flags) << c.text;
        // Even an unknown name such as LOOP leaves no message here; the cleared SYM_DEFINED is the
        // only sign of it.
        EXPECT_TRUE(a.errors.empty()) << c.text;
    }
}

}  // namespace
