// Macros and .REPT: parameters inside expressions and strings, \@, .EXITM,
// missing and extra arguments, the nesting limit, reserved names, a call
// before the definition, .REPT counts and the limit on expanded lines, the
// listing of expansions, and the unlabelled .MACRO that stays reserved.
#include <gtest/gtest.h>

#include <string>

#include "source_harness.hpp"

namespace {

TEST(Macros, Expansion) {
    const layer_case cases[] = {
        // Parameters where they stand as whole words: in operands, in a
        // string, in a label; not inside a longer word or the comment.
        {"PUT .MACRO V,S\n .BYTE V\n .ASCII 'S!'\n .ENDM\n PUT 5,AB\n", "05414221", ""},
        {"M .MACRO X\nX: LD R1,#X ; X\n .ENDM\n M 7\n", "1C07", "invalid label\n"},
        {"M .MACRO X\n LD R1,#XX\n .ENDM\nXX .EQU 3\n M 7\n", "1C03", ""},
        {"m macro reg,val\n ld REG,#VAL\n endm\n M R4,9\n", "4C09", ""},
        {"M .MACRO V\n LD R1,#V*2+1\n .ENDM\n M 3\n", "1C07", ""},
        // Missing arguments are empty.
        {"M .MACRO A,B\n .ASCII 'x,A,B'\n .ENDM\n M\n", "782C2C", ""},
        // Commas inside quotes and parentheses do not split arguments.
        {"M .MACRO A,B\n .ASCII A\n .BYTE B\n .ENDM\n M ',',2\n", "2C02", ""},
        // \@: a number of each expansion, so labels inside do not clash.
        {"W .MACRO\nL\\@: DJNZ R1,L\\@\n .ENDM\n W\n W\n", "1AFE1AFE", ""},
        // A macro calls macros; .EXITM leaves the expansion (and the blocks
        // open in it) at once.
        {"IN .MACRO\n NOP\n .ENDM\nOUT .MACRO\n IN\n IN\n .ENDM\n OUT\n", "FFFF", ""},
        {"E .MACRO F\n .IF F\n DI\n .EXITM\n .ENDIF\n EI\n .ENDM\n E 1\n E 0\n", "8F9F", ""},
        // .REPT: its lines n times, nested, 0 times.
        {" .REPT 3\n NOP\n .ENDR\n", "FFFFFF", ""},
        {" .REPT 2\n .REPT 2\n DI\n .ENDR\n EI\n .ENDR\n", "8F8F9F8F8F9F", ""},
        {" .REPT 0\n NOP\n .ENDR\n DI\n", "8F", ""},
        {"R .MACRO N\n .REPT N\n .BYTE N\n .ENDR\n .ENDM\n R 2\n", "0202", ""},
    };
    expect_layer_cases(cases);
    // .REPT 1000: a thousand lines, one after the other.
    const assembled r = assemble_layers(" .REPT 1000\n .BYTE 0AAH\n .ENDR\n");
    EXPECT_EQ(r.bytes, std::string(2000, 'A'));
    EXPECT_EQ(r.messages, "");
}

TEST(Macros, Errors) {
    const std::string sixty_four_nops(128, 'F');
    const layer_case cases[] = {
        {"M .MACRO A\n NOP\n .ENDM\n M 1,2\n DI\n", "8F", "too many macro arguments\n"},
        // A call above the definition is no call, in either pass: the sizes agree.
        {" M\nL: NOP\nM .MACRO\n DI\n .ENDM\n JP L\n", "FF8D0001", "opcode error\n"},
        {"LD .MACRO\n .ENDM\nNZ MACRO\n ENDM\nSPH .MACRO\n .ENDM\nRR2 .MACRO\n .ENDM\nIFDEF .MACRO\n .ENDM\nDB .MACRO\n .ENDM\n",
         "",
         "macro name is reserved\nmacro name is reserved\nmacro name is reserved\nmacro name is reserved\n"
         "macro name is reserved\nmacro name is reserved\n"},
        {"M .MACRO\n NOP\n .ENDM\nM .MACRO\n DI\n .ENDM\n M\n", "FF", "macro defined twice\n"},
        {"M .MACRO 1X\n .ENDM\n M\n", "", "invalid character in operand\nopcode error\n"},
        // A macro that calls itself ends at the nesting limit.
        {"SELF .MACRO\n NOP\n SELF\n .ENDM\n SELF\n", sixty_four_nops.c_str(), "macro nesting too deep\n"},
        {"O .MACRO\nI .MACRO\n .ENDM\n .ENDM\n", "", "macro defined inside a macro\nreserved for future\n"},
        {"M .MACRO\n NOP\n", "", "missing .ENDM\n"},
        {" .REPT 2\n NOP\n", "", "missing .ENDR\n"},
        {" .ENDR\n .EXITM\n", "", ".ENDR without .REPT\n.EXITM outside a macro\n"},
        {" .REPT N\n NOP\n .ENDR\nN .EQU 2\n", "", "repeat count must be known in pass 1\n"},
        // 65,536 times 65,536 lines would never end: refused at the limit.
        {" .REPT 0FFFFH\n .REPT 0FFFFH\n .ENDR\n .ENDR\n", "", ""},
    };
    expect_layer_cases(cases);
    const assembled r = assemble_layers(" .REPT 0FFFFH\n .REPT 0FFFFH\n NOP\n .ENDR\n .ENDR\n DI\n");
    EXPECT_EQ(r.messages, "expansion limit reached\n");
    EXPECT_EQ(r.bytes.substr(r.bytes.size() - 2), "8F");  // the lines after it are assembled
}

// The definition is listed bare; a call line with its address, then each
// expanded line with ">" after the call's line number; .NOLIST MACRO hides
// the expanded lines, not the call.
TEST(Macros, Listing) {
    const assembled r = assemble_layers("PUT .MACRO V\n LD R1,#V ;v\n .ENDM\nS: PUT 2\n .NOLIST MACRO\n PUT 3\n");
    EXPECT_EQ(r.lst,
              "00001               PUT      .MACRO   V           \n"
              "00002                        LD       R1,#V       ;v\n"
              "00003                        .ENDM                \n"
              "00004 0000          S        PUT      2           \n"
              "00004> 0000 1C02              LD       R1,#2       ;v\n"
              "00005 0002                   .NOLIST  MACRO       \n"
              "00006 0002                   PUT      3           \n");
}

// An unlabelled .MACRO keeps its reserved meaning, and so does every line of
// its skip: a labelled .MACRO there defines nothing, and its label is an address.
TEST(Macros, UnlabelledMacroStaysReserved) {
    const assembled r = assemble_layers(" .MACRO\nX .MACRO\n NOP\n ENDM\n .ENDM\n NOP\n JP X\n");
    EXPECT_EQ(r.bytes, "FF8D0000");
    EXPECT_EQ(r.messages, "reserved for future\nreserved for future\nreserved for future\n");
}

}  // namespace
