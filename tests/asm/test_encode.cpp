// The instruction encoder, class by class: the bytes and messages of each
// source form, with and without option r and under a register-pointer base.
#include <gtest/gtest.h>

#include "statement_harness.hpp"

namespace {

// One source line with its expected bytes, as hex pairs, and its expected messages. Cases are
// filled by position, so one that sets option r, the base or the location must also spell out the
// messages, even when they are empty.
struct insn_case {
    const char* line;
    const char* bytes;
    const char* messages = "";
    bool rcase = false;
    std::uint16_t rp_base = 0;
    // The default of 0100h leaves room for short branches in both directions without wrapping
    // around 64K.
    std::uint16_t loc = 0x0100;
};

// LABEL and TABLE stand at 1234h, HIGHTAB at 8000h.
void run_cases(const std::vector<insn_case>& cases) {
    for (const insn_case& c : cases) {
        assembler a;
        a.pass = 2;
        a.opt.opt_rcase = c.rcase;
        a.rp_base = c.rp_base;
        a.loc = c.loc;
        define_label(a, "LABEL", 0x1234);
        define_label(a, "TABLE", 0x1234);
        define_label(a, "HIGHTAB", 0x8000);
        define_label(a, "MODE", 0x10);
        EXPECT_EQ(perform(a, c.line), c.bytes) << c.line;
        EXPECT_EQ(joined_errors(a), c.messages) << c.line;
    }
}

TEST(EncodeNoOperand, RowCodeIsTheInstruction) {
    // Left-over text after an instruction without operands adds a message, but the byte FF is
    // still produced.
    run_cases({
        {"NOP", "FF"}, {"DI", "8F"}, {"EI", "9F"}, {"RET", "AF"}, {"IRET", "BF"},
        {"RCF", "CF"}, {"SCF", "DF"}, {"CCF", "EF"},
        {"NOP X", "FF", "extra character after statement\n"},
    });
}

TEST(EncodeArithmetic, FormsAndRegisterFields) {
    // The high half of the first byte is the operation and the low half the form: ADD R1,R2 is 02
    // and CP R1,R2 is A2. Two working registers share a byte, destination first (12), and that
    // byte ignores the base. In the 8-bit form the source comes first, so ADD R20,R2 is 04 02 14.
    // An immediate above 255 is cut to its low byte with a message: 300 gives 2C. An error that
    // stops the encoding leaves a single 00.
    run_cases({
        {"ADD R1,R2", "02 12"},
        {"ADD R1,@R2", "03 12"},
        {"ADD R20,R2", "04 02 14"},
        {"ADD R20,@R21", "05 15 14"},
        {"ADD R1,#5", "06 01 05"},
        {"ADD @R1,#5", "07 01 05"},
        {"ADC R1,R2", "12 12"}, {"SUB R1,R2", "22 12"}, {"SBC R1,R2", "32 12"},
        {"OR R1,R2", "42 12"},  {"AND R1,R2", "52 12"}, {"TCM R1,R2", "62 12"},
        {"TM R1,R2", "72 12"},  {"CP R1,R2", "A2 12"},  {"XOR R1,R2", "B2 12"},
        {"AND P2,#0FH", "56 02 0F"},
        {"OR FLAGS,R3", "44 03 FC"},
        // Under a register pointer, working registers in 8-bit fields move with it.
        {"ADD R1,#5", "06 31 05", "", false, 0x30},
        {"ADD R20,R2", "04 32 14", "", false, 0x30},
        {"ADD R1,R2", "02 12", "", false, 0x30},
        {"ADD @R1,#5", "07 31 05", "", false, 0x30},
        // Option r: only lower-case r0-r15 are working registers.
        {"ADD R1,R2", "04 02 01", "", true},
        {"ADD r1,r2", "02 12", "", true},
        {"CP R1,#300", "A6 01 2C", "value too large\n"},
        {"CP R1,#0FFFFH", "A6 01 FF"},
        {"CP @R1,#256", "A7 01 00", "value too large\n"},
        {"ADD R1,#^HB(HIGHTAB)", "06 01 80"},
        {"ADD R1", "00", "Need comma\n"},
        {"ADD R1#5", "00", "Need comma\nextra character after statement\n"},
        {"ADD @R1,R2", "00", "must immediate\nextra character after statement\n"},
        {"ADD @R1", "00", "Need comma\n"},
        {"SUB R1,R2,R3", "22 12", "extra character after statement\n"},
        {"ADD RR2,R4", "02 24", "register pair not allowed.\n"},
        {"ADD R1,#", "06 01 00", "operand is blank\n"},
    });
}

TEST(EncodeSingleOperand, IncHasAShortForm) {
    run_cases({
        {"INC R5", "5E"},
        {"INC R20", "20 14"},
        {"INC @R5", "21 05"},
        {"DEC R5", "00 05"},
        {"CLR SPL", "B0 FF"},
        {"PUSH FLAGS", "70 FC"},
        {"POP FLAGS", "50 FC"},
        {"RLC R1", "10 01"}, {"DA R1", "40 01"}, {"COM R1", "60 01"}, {"RL R1", "90 01"},
        {"RRC R1", "C0 01"}, {"SRA R1", "D0 01"}, {"RR R1", "E0 01"}, {"SWAP @R1", "F1 01"},
        {"CLR", "B0 00"},
        {"CLR 20H", "B0 20"},
        {"INC R5", "5E", "", false, 0x20},
        {"CLR R5", "B0 25", "", false, 0x20},
        {"INC R5", "20 05", "", true},
        {"INC r5", "5E", "", true},
        {"INC RR4", "4E", "register pair not allowed.\n"},
        {"DEC XX", "00 20", "register name error\n"},
    });
}

TEST(EncodeWord, PairsRequired) {
    // A wrong operand kind is reported but still encoded: INCW R4 yields the same A0 04 as the
    // pair. An odd pair such as RR3 passes without a message. The base moves pairs in r0-r15 only,
    // so RR4 becomes 24 under 20h, while RR20 is simply 14h.
    run_cases({
        {"INCW RR4", "A0 04"},
        {"DECW RR4", "80 04"},
        {"DECW @R4", "81 04"},
        {"INCW R4", "A0 04", "need register pair\n"},
        {"INCW @RR4", "A1 04", "register pair not allowed.\n"},
        {"INCW RR3", "A0 03"},
        {"INCW RR4", "A0 24", "", false, 0x20},
        {"INCW RR20", "A0 14"},
    });
}

TEST(EncodeLoad, TwelveForms) {
    run_cases({
        // Immediate
        {"LD R1,#5", "1C 05"},
        {"LD R20,#5", "E6 14 05"},
        {"LD R1,#300", "1C 2C"},
        {"LD @R1,#300", "E7 01 2C", "value too large\n"},
        {"LD @R20,#5", "E7 14 05"},
        {"LD P0,#0FFH", "E6 00 FF"},
        // Register to register
        {"LD R1,R2", "18 02"},
        {"LD R1,R2", "18 12", "", false, 0x10},
        {"LD R20,R2", "29 14"},
        {"LD R1,R20", "18 14"},
        {"LD R20,R21", "E4 15 14"},
        {"LD R1,SPL", "18 FF"},
        {"LD SPL,R1", "19 FF"},
        {"LD SPH,SPL", "E4 FF FE"},
        // Indirect
        {"LD R1,@R2", "E3 12"},
        {"LD R20,@R2", "E5 02 14"},
        {"LD @R1,R2", "F3 12"},
        {"LD @R20,R2", "F5 02 14"},
        {"LD @R1,R2", "F3 12", "", false, 0x40},
        {"LD @R20,R2", "F5 42 14", "", false, 0x40},
        // Indexed: the base is used as written, without the register pointer.
        {"LD R1,(R32,R2)", "C7 12 20"},
        {"LD (R32,R2),R1", "D7 12 20"},
        {"LD R1,(R2,R3)", "C7 13 02", "", false, 0x30},
        {"LD R20,(R32,R2)", "C7 42 20", "opr must r0-r15\n"},
        {"LD (R32,R20),R1", "D7 14 20", "opr must r0-r15\n"},
        {"LD (R32,R2),R20", "D7 42 20", "opr must r0-r15\n"},
        // Option r
        {"LD R1,#5", "E6 01 05", "", true},
        {"LD r1,#5", "1C 05", "", true},
        {"LD R1,R2", "E4 02 01", "", true},
        // Byte operators and unknown names
        {"LD R1,#^LB(TABLE)", "1C 34"},
        {"LD R2,#^HB(TABLE)", "2C 12"},
        {"LD R1,#NOWHERE", "1C 00", "operand label undefined\n"},
        // Stopping errors and left-over text
        {"LD R1", "00", "Need comma\n"},
        {"LD @R1", "00", "Need comma\n"},
        {"LD (R32,R2", "00", "need )\n"},
        {"LD (R32", "00", "Need comma\n"},
        {"LD (R32,R2)R1", "00", "nedd comma\nextra character after statement\n"},
        {"LD R1,(R32R2)", "00", "register name error\nneed comma\nextra character after statement\n"},
        {"LD R1,(R32,R2", "00", "need )\n"},
        {"LD R1,5Q", "18 05", "extra character after statement\n"},
        {"LD @R1,@R2", "F5 00 01", "extra character after statement\n"},
    });
}

// A register written as a number (or a number's name, or an expression) is
// the 8-bit register at that address: the bytes of the 8-bit forms, never a
// short form, whatever the register pointer.
TEST(EncodeRegistersAsNumbers, EightBitFormsOnly) {
    run_cases({
        {"LD 0F4h,R6", "69 F4"},
        {"LD R6,0F4h", "68 F4"},
        {"LD R1, 0F4h", "18 F4"},
        {"LD 5,R6", "69 05"},
        {"LD 0F4h,R6", "69 F4", "", false, 0x30},
        {"LD 0E0h,#5", "E6 E0 05"},
        {"LD @10h,#1", "E7 10 01"},
        {"LD 10h,@11h", "E5 11 10"},
        {"LD MODE,#1", "E6 10 01"},
        {"LD MODE+1,#1", "E6 11 01"},
        {"LD (MODE*2),#1", "00", "Need comma\nextra character after statement\n"},
        {"ADD 0E0h,#5", "06 E0 05"},
        {"ADD R1,20h", "04 20 01"},
        {"INC 20h", "20 20"},
        {"INC 5", "20 05"},
        {"INC 0FFh", "20 FF"},
        {"INC 100h", "20 00", "register number too large\n"},
        {"INC @20h", "21 20"},
        {"CLR (MODE+1)", "B0 11"},
        {"INCW 10h", "A0 10"},
        {"INCW 11h", "A0 11", "need register pair\n"},
        {"JP @10h", "30 10"},
        {"CALL @11h", "D4 11", "need register pair\n"},
        {"DJNZ 10h,$", "0A FE", "opr must r0-r15\n"},
        // R1+1 is no register; a register name is no value
        {"LD R1+1,#1", "00", "Need comma\nextra character after statement\n"},
        {"LD R1,#SPH", "1C 00", "operand label undefined\n"},
        {"INC FOO", "20 20", "register name error\n"},
    });
}

// Zilog's indexed form X(i) is the indexed form (X,i); the base is any
// 8-bit register, a number included, and the index a working register.
TEST(EncodeLoad, ZilogIndexedForm) {
    run_cases({
        {"LD R14,40h(R7)", "C7 E7 40"},
        {"LD 40h(R7),R14", "D7 E7 40"},
        {"LD R14,(40h,R7)", "C7 E7 40"},
        {"LD (40h,R7),R14", "D7 E7 40"},
        {"LD R1,SPL(R2)", "C7 12 FF"},
        {"LD R1,R32(R2)", "C7 12 20"},
        {"LD R1,MODE(R2)", "C7 12 10"},
        {"LD R1,TABLE+2(R2)", "C7 12 36", "register number too large\n"},
        {"LD R1, 40h( R2 )", "C7 12 40"},
        {"LD R1,(40h, R2 )", "C7 12 40"},
        {"LD R1,100h(R2)", "C7 12 00", "register number too large\n"},
        {"LD R20,40h(R2)", "C7 42 40", "opr must r0-r15\n"},
        {"LD 40h(R20),R1", "D7 14 40", "opr must r0-r15\n"},
        {"LD 40h(R2)R1", "00", "nedd comma\nextra character after statement\n"},
        {"LD R1,40h(R2", "00", "need )\n"},
    });
}

TEST(EncodeJumpAndCall, ConditionsAndIndirectPairs) {
    // The condition fills the high half of the first byte: NZ gives ED, Z gives 6D, and no
    // condition gives 8D. XY is not a condition and encodes as 8D, while an empty one gives 0D,
    // both without a message. Undefined or blank targets become 0000 but still take their two
    // bytes, so the statement keeps its size.
    run_cases({
        {"JP LABEL", "8D 12 34"},
        {"JP NZ,LABEL", "ED 12 34"},
        {"JP C,LABEL", "7D 12 34"},
        {"JP ULE,LABEL", "3D 12 34"},
        {"JP 1234H", "8D 12 34"},
        {"JP XY,LABEL", "8D 12 34"},
        {"JP ,LABEL", "0D 12 34"},
        {"JP Z,$", "6D 01 00"},
        {"JP @RR4", "30 04"},
        {"JP @R4", "30 04", "need register pair\n"},
        {"JP @RR4", "30 14", "", false, 0x10},
        {"CALL @RR6", "D4 06"},
        {"CALL LABEL", "D6 12 34"},
        {"CALL @R6", "D4 06", "need register pair\n"},
        {"JP NOWHERE", "8D 00 00", "operand label undefined\n"},
        {"JP", "8D 00 00", "operand is blank\noperand label undefined\n"},
        {"CALL NOWHERE", "D6 00 00", "operand label undefined\n"},
        {"JP NZ,LABEL,1", "ED 12 34", "extra character after statement\n"},
    });
}

TEST(EncodeBranches, DisplacementRange) {
    // The displacement counts from the byte after the two-byte instruction. At 0100h that is
    // 0102h, so `JR $` is -2 (FE), 0181h is +127 (7F) and 0082h is -128 (80); one step further
    // either way is reported. An undefined target counts as 0, which is out of range from 0100h
    // but not from FFFEh, where the next address wraps to 0. For DJNZ without a comma the register
    // number serves as target: at location 0, R1 gives 1 - 2 = -1, or FF.
    run_cases({
        {"JR $", "8B FE"},
        {"JR Z,0181H", "6B 7F"},
        {"JR 0182H", "8B 80", "branch out of range\n"},
        {"JR 0082H", "8B 80"},
        {"JR 0081H", "8B 7F", "branch out of range\n"},
        {"JR NOWHERE", "8B FE", "branch out of range\noperand label undefined\n"},
        {"JR NOWHERE", "8B 00", "operand label undefined\n", false, 0, 0xFFFE},
        // Displacements wrap at 64K: from FFF0h forward to 0010h is in range.
        {"JR 0010H", "8B 1E", "", false, 0, 0xFFF0},
        {"JR LABEL", "8B 32", "branch out of range\n"},
        {"DJNZ R1,00F0H", "1A EE"},
        {"DJNZ R20,00F0H", "4A EE", "opr must r0-r15\n"},
        {"DJNZ r1,00F0H", "1A EE", "", true},
        {"DJNZ R1,00F0H", "1A EE", "opr must r0-r15\n", true},
        {"DJNZ R1,NOWHERE", "1A FE", "branch out of range\noperand label undefined\n"},
        // Without the comma the register stands in for the target.
        {"DJNZ R1", "1A FF", "need register operand\nbranch out of range\n"},
        {"DJNZ R1", "1A FF", "need register operand\n", false, 0, 0x0000},
        {"DJNZ XX", "0A 1E", "register name error\nopr must r0-r15\nneed register operand\noperand label undefined\n",
         false, 0, 0x0000},
    });
}

TEST(EncodeSrp, ImmediateOnly) {
    // The operand byte keeps the whole value, 35h included, even though only its high half serves
    // as the base. Without `#` the encoding stops after the first byte.
    run_cases({
        {"SRP #30H", "31 30"},
        {"SRP #35H", "31 35"},
        {"SRP #300", "31 2C", "value too large\n"},
        {"SRP 30H", "31", "must immediate\nextra character after statement\n"},
        {"SRP", "31", "must immediate\n"},
    });
}

TEST(EncodeSrp, SetsTheBaseForLaterStatements) {
    struct srp_case {
        const char* line;
        std::uint16_t base_after;
    };
    // The base is the high half of the low byte: 35h gives 30h, and 300 (012Ch) gives 20h despite
    // its message. `SRP 30H` fails before it has a value, so the earlier base stays.
    const srp_case cases[] = {
        {"SRP #30H", 0x30}, {"SRP #35H", 0x30}, {"SRP #300", 0x20}, {"SRP 30H", 0x70}, {"SRP #0FFH", 0xF0},
    };
    for (const srp_case& c : cases) {
        assembler a;
        a.pass = 2;
        // No successful case yields 70h, so finding it afterwards can only mean that the base was
        // left alone.
        a.rp_base = 0x70;
        perform(a, c.line);
        EXPECT_EQ(a.rp_base, c.base_after) << c.line;
    }
}

TEST(EncodeExternal, LdeAndLdc) {
    // The working register takes the high half of the shared byte and the pair the low half, in
    // both directions: LDE R1,@RR2 and LDE @RR2,R1 both end in 12. The base has no effect here.
    // Errors of kind or range keep the byte, with the number cut to its low half (R17 becomes 1),
    // whereas a missing comma or `@` leaves only the first byte.
    run_cases({
        {"LDE R1,@RR2", "82 12"},
        {"LDC R1,@RR2", "C2 12"},
        {"LDE @RR2,R1", "92 12"},
        {"LDC @RR2,R1", "D2 12"},
        {"LDC R1,@RR2", "C2 12", "", false, 0x30},
        {"LDE R1,RR2", "82", "must indirect\nextra character after statement\n"},
        {"LDE R1", "82", "need comma\n"},
        {"LDE @RR2", "82", "need comma\n"},
        {"LDE R1,@R2", "82 12", "need register pair\n"},
        {"LDE R20,@RR2", "82 42", "opr must r0-r15\n"},
        {"LDE RR4,@RR2", "82 42", "register pair not allowed.\n"},
        {"LDC @RR20,R1", "D2 14", "opr must r0-r15\n"},
        {"LDC @R2,R1", "D2 12", "need register pair\n"},
        {"LDC @RR2,R17", "D2 12", "opr must r0-r15\n"},
        {"LDC @RR2,RR4", "D2 42", "register pair not allowed.\n"},
        {"LDC r1,@rr2", "C2 12", "", true},
        {"LDC R1,@RR2", "C2 12", "opr must r0-r15\nopr must r0-r15\n", true},
    });
}

TEST(EncodeExternal, LdeiAndLdci) {
    run_cases({
        {"LDEI @R1,@RR2", "83 12"},
        {"LDEI @RR2,@R1", "93 12"},
        {"LDCI @R1,@RR2", "C3 12"},
        {"LDCI @RR2,@R1", "D3 12"},
        {"LDEI @RR2,@RR4", "93 42", "both register pair not allowed\n"},
        {"LDEI @R1,@R2", "83 12", "2nd opr must register pair\n"},
        // the "R" is passed over and the "1" read as the register at 01h
        {"LDEI R1,@RR2", "83 12", "must indirect\nregister value too large\n"},
        {"LDEI @R1,RR2", "83", "must indirect\nextra character after statement\n"},
        {"LDEI @R1", "83", "need comma\n"},
        {"LDEI", "83", "must indirect\nregister value too large\nneed comma\n"},
        {"LDCI @R20,@RR2", "C3 42", "register value too large\n"},
        {"LDCI @R1,@RR2", "C3 12", "register value too large\nregister value too large\n", true},
    });
}

// Pass 1 takes the size of some classes from their form instead of encoding
// them. Whatever the operand text and whatever the table holds, that size
// must be the one the encoder gives, or the labels after the statement would
// move between the passes. Every instruction row meets every operand below,
// with an empty table and with one where names stand for registers.
TEST(EncodeSizeByForm, IsTheEncodersSizeForEveryOperand) {
    const char* const operands[] = {
        "", "@", "@R4", "@RR4", "@r4", "@R300", "@LABEL", "@CNT", "@,", "R4", "RR4", "r4", "RR5", "R300",
        "LABEL", "NOWHERE", "CNT", "BIG", "PAIR", "SPL", "C,LABEL", "NC,", "XY,LABEL", ",LABEL", "R1,R2",
        "R1,@R2", "@R1,#5", "R1,#5", "#5", "R1", "R1,", "R1,LABEL", "CNT,LABEL", "^HB(LABEL)", "'A'",
        "$", "1234H", "R1,R2,R3", ";", " R1", "R20,@RR4", "@RR4,R2", "Z,$",
        // The forms of LD, the arithmetic group, INC, LDE/LDC and LDEI/LDCI,
        // which pass 1 sizes from their operands: working registers or not
        // (R15/R16, r5 under option r, R5 as a register symbol of 20h), each
        // separator and mark missing in turn, and what stands after them.
        "R5,R6", "R5,R20", "R20,R5", "R20,R21", "r5,r6", "r5,R6", "R5,r6", "R15,R16", "R16,R15", "R5, R6",
        "R5,\tR20", "R5,#1", "R20,#1", "r5,#LABEL", "R5,#", "@R5,R6", "@R20,R6", "@R5,R20", "@R5,#1",
        "@R20, #1", "@R5,@R6", "@R5,", "@R5 ,R6", "R5,@R6", "R5,@R20", "R20,@R5", "R5,@", "R5;R6", "R5 ,R6",
        "(R2,R3),R4", "( R2,R3 ),R4", "(R2,R3),", "(R2,R3)R4", "(R2,R3,R4", "(R2", "R5,(R2,R3)", "R5,( R2,R3 )",
        "R20,(R2,R3)", "R5,(R2,R3", "R5,(R2)", "R5,(R2R3)", "5(R2),R4", "5( R2 ),R4", "5(R2)R4", "5(R2,R4",
        "R5,5(R2)", "R5,5(R2", "R5,LABEL(R2)", "R5,R6(R2)", "CNT,R20", "BIG,CNT", "CNT,@CNT", "CNT,#1",
        "@CNT,R5", "R5,CNT", "R5,BIG", "RR4,R6", "R6,RR4", "R256,R1", "R1,R256", "R0255,R1", "R5x,R6",
        "R5.1,R6", "R5_,R6", "@RR4,R6", "R6,@RR4", "@R5,@RR4", "@RR4,@R5", "@RR4,R5", "@RR4", "R6,RR4",
        "@RR4,", "R6,", "R6,@", "@,@RR4", "X,@RR4", "4,R5", "R5,4", "-1,R5", "(2),R5", "R5,(2)",
    };
    for (const int names : {0, 1, 2}) {
        for (const int pass : {1, 2}) {
            // The statements measured change no state, so one run serves them all.
            assembler a;
            a.pass = pass;
            a.rp_base = 0x10;
            a.opt.opt_rcase = names == 2;
            if (names != 0) {
                define_label(a, "LABEL", 0x1234);
                sym_update(a, sym_add(a, "CNT"), 0x05, SYM_DEFINED | SYM_REG | SYM_WREG);
                sym_update(a, sym_add(a, "BIG"), 0x80, SYM_DEFINED | SYM_REG);
                sym_update(a, sym_add(a, "PAIR"), 0x04, SYM_DEFINED | SYM_REG | SYM_WREG | SYM_PAIR);
            }
            if (names == 1) {  // R5 .EQU 20h: a register symbol named like a working register
                sym_update(a, sym_add(a, "R5"), 0x20, SYM_DEFINED | SYM_REG);
                a.numbered_register_symbols = true;
            }
            for (std::size_t row = 0; row + 1 < opcode_table.size(); ++row) {
                if (opcode_table[row].op_class == class_directive) continue;
                for (const char* operand : operands) {
                    const std::string line = std::string(opcode_table[row].name) + " " + operand;
                    a.loc = 0x0100;
                    set_statement(a, line);
                    const std::size_t by_form = size_by_form(a);
                    if (by_form == 0) continue;
                    perform(a, line);
                    EXPECT_EQ(by_form, a.code_bytes.size()) << line << " in pass " << pass;
                }
            }
        }
    }
}

// SRP moves the register pointer, which pass 1 keeps: it is always encoded.
TEST(EncodeSizeByForm, LeavesSrpToTheEncoder) {
    for (const char* line : {"SRP #10H", "SRP", "SRP 10H"}) {
        assembler a;
        set_statement(a, line);
        EXPECT_EQ(size_by_form(a), 0u) << line;
    }
}

}  // namespace
