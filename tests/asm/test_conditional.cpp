// Conditional assembly: every form and its errors, nested; the lines of a
// branch not assembled (listed bare, no label, no message); conditions that
// pass 1 cannot know; -D names; blocks that an include file leaves open.
#include <gtest/gtest.h>

#include <string>

#include "source_harness.hpp"

namespace {

TEST(Conditional, BranchesAndNesting) {
    const layer_case cases[] = {
        {" .IF 1\n NOP\n .ELSE\n DI\n .ENDIF\n", "FF", ""},
        {" .IF 0\n NOP\n .ELSE\n DI\n .ENDIF\n", "8F", ""},
        {" .IF 0\n NOP\n .ENDIF\n EI\n", "9F", ""},
        // The first true branch of a chain, and no other.
        {" .IF 0\n NOP\n .ELSEIF 0\n DI\n .ELSEIF 1\n EI\n .ELSEIF 1\n RET\n .ELSE\n RCF\n .ENDIF\n", "9F", ""},
        {" .IF 1\n NOP\n .ELSEIF 1\n DI\n .ELSE\n EI\n .ENDIF\n", "FF", ""},
        // Inside a branch not assembled no branch of an inner block is.
        {" .IF 0\n .IF 1\n NOP\n .ELSE\n DI\n .ENDIF\n .ELSE\n EI\n .ENDIF\n", "9F", ""},
        {" .IF 1\n .IF 0\n NOP\n .ELSE\n .IF 1\n DI\n .ENDIF\n .ENDIF\n .ENDIF\n", "8F", ""},
        // Names without the dot, any case, in the opcode field.
        {" if 0\n NOP\n else\n DI\n endif\n", "8F", ""},
        {"V .EQU 2\n IF V\n NOP\n ENDIF\n", "FF", ""},
        // In column 1 they stay labels.
        {"IF NOP\nENDIF: DI\nELSE\n", "FF8F", ""},
        // .IFDEF: defined above in the same pass; a name defined further
        // down is not, in either pass (no phase error follows).
        {"L1: NOP\n .IFDEF L1\n DI\n .ENDIF\n .IFNDEF L2\n EI\n .ENDIF\nL2: RET\n", "FF8F9FAF", ""},
        {" .IFDEF L\n NOP\n .ENDIF\nL: DI\n", "8F", ""},
        {"R .EQU R5\n .IFDEF R\n NOP\n .ENDIF\n", "FF", ""},
        // A branch not assembled defines no label and reports nothing.
        {" .IF 0\nX: FOO junk\n LD\n .IFDEF\n .ENDIF\n .ENDIF\n JP X\n", "8D0000", "operand label undefined\n"},
    };
    expect_layer_cases(cases);
}

// Conditions with the comparisons (unsigned, 1 or 0), "!", "&&" and "||",
// which rank below "|"; beside << >> & ^ | they need parentheses. They may
// stand in any expression.
TEST(Conditional, Comparisons) {
    struct value_case {
        const char* expression;
        const char* byte;  // the value's low byte, or "" with the message
        const char* messages;
    } cases[] = {
        {"5==5", "01", ""},           {"5!=5", "00", ""},         {"4<5", "01", ""},
        {"5<=5", "01", ""},           {"6>5", "01", ""},          {"4>=5", "00", ""},
        {"0FFFFH>1", "01", ""},       {"-1<1", "00", ""},         {"!0", "01", ""},
        {"!7", "00", ""},             {"1&&2", "01", ""},         {"1&&0", "00", ""},
        {"0||3", "01", ""},           {"0||0", "00", ""},
        // + - * rank above the comparisons, which rank above && and ||.
        {"2+3==5", "01", ""},         {"1==1&&2==3", "00", ""},   {"0&&0||1", "01", ""},
        {"1 < 2 == 1", "01", ""},     {"(6&3)==2", "01", ""},     {"!(1==2)", "01", ""},
        {"6&3==2", "", "operators of different kinds need parentheses\n"},
        {"1|2==3", "", "operators of different kinds need parentheses\n"},
    };
    for (const value_case& c : cases) {
        const assembled r = assemble_layers(std::string(" .BYTE ") + c.expression + "\n");
        if (*c.byte) {
            EXPECT_EQ(r.bytes, c.byte) << c.expression;
        }
        EXPECT_EQ(r.messages, c.messages) << c.expression;
    }
    const layer_case blocks[] = {
        {"A .EQU 5\n .IF A >= 4 && A != 6\n NOP\n .ENDIF\n", "FF", ""},
        {"A .EQU 5\n .IF A < 4 || !A\n NOP\n .ELSEIF A == 5\n DI\n .ENDIF\n", "8F", ""},
    };
    expect_layer_cases(blocks);
}

TEST(Conditional, Errors) {
    const layer_case cases[] = {
        {" .ELSE\n NOP\n", "FF", ".ELSE without .IF\n"},
        {" .ENDIF\n NOP\n", "FF", ".ENDIF without .IF\n"},
        {" .ELSEIF 1\n NOP\n", "FF", ".ELSEIF without .IF\n"},
        {" .IF 1\n NOP\n", "FF", "missing .ENDIF\n"},
        {" .IF 0\n .ELSE\n NOP\n .ELSE\n DI\n .ENDIF\n", "FF", ".ELSE or .ELSEIF after .ELSE\n"},
        {" .IF 1\n .ELSE\n .ELSEIF 1\n .ENDIF\n", "", ".ELSE or .ELSEIF after .ELSE\n"},
        {"X .IF 1\nY .ENDIF\n JP X\n", "8D0000",
         "no label allowed on .IF, .ELSE, .ELSEIF or .ENDIF\nno label allowed on .IF, .ELSE, .ELSEIF or .ENDIF\n"
         "operand label undefined\n"},
        // A condition pass 1 cannot know is false in both passes.
        {" .IF LATER\n NOP\n .ELSE\n DI\n .ENDIF\nLATER .EQU 1\n", "8F", "condition must be known in pass 1\n"},
        {" .IF NEVER\n NOP\n .ENDIF\n", "", "operand label undefined\ncondition must be known in pass 1\n"},
        {" .IF 1,2\n .ENDIF\n .IFDEF 5\n .ENDIF\n", "", "extra character after statement\ninvalid character in operand\n"},
        // The errors of a block inside a branch not assembled are not reported.
        {" .IF 0\n .IF LATER\n .ELSE\n .ELSE\n .ENDIF\n .ENDIF\nLATER .EQU 1\n", "", ""},
    };
    expect_layer_cases(cases);
}

// The lines of a branch not assembled are listed bare, without address or
// bytes; the directives too; "missing .ENDIF" stands under the file's last line.
TEST(Conditional, Listing) {
    const assembled r = assemble_layers("L: NOP\n .IF 0\nX: LD R1,#1 ; no\n; note\n .ENDIF\n .IF 1\n");
    EXPECT_EQ(r.lst,
              "00001 0000 FF       L        NOP                  \n"
              "00002                        .IF      0           \n"
              "00003               X        LD       R1,#1       ; no\n"
              "00004               ; note\n"
              "00005                        .ENDIF               \n"
              "00006                        .IF      1           \n"
              "***** missing .ENDIF\n");
}

// -D names are defined before each pass: a condition reads them, an .EQU of
// one is a second definition.
TEST(Conditional, CommandLineDefines) {
    const std::string source =
        " .IFNDEF BASE\nBASE .EQU 1000H\n .ENDIF\n .ORG BASE\n .IF FAST\n NOP\n .ELSE\n DI\n .ENDIF\n";
    EXPECT_EQ(assemble_layers(source).bytes, "8F");
    const assembled r = assemble_layers(source, {{"BASE", 0x8000, nullptr}, {"FAST", 1, nullptr}});
    EXPECT_EQ(r.bytes, "FF");
    EXPECT_EQ(r.messages, "");
    EXPECT_NE(r.lst.find("00004 8000 "), std::string::npos) << r.lst;
    EXPECT_EQ(assemble_layers("BASE .EQU 5\n", {{"BASE", 1, nullptr}}).messages, "Multi defined label\n");
}

// A block belongs to the file that opens it: the end of an include file
// closes what it left open, and it cannot close a block of its includer.
TEST(Conditional, BlocksEndWithTheirFile) {
    const file_set files{{"open.inc", " .IF 0\n NOP\n"}, {"close.inc", " .ENDIF\n"}};
    assembled r = assemble_layers(" .INCLUDE 'open.inc'\n DI\n", {}, &files);
    EXPECT_EQ(r.bytes, "8F");
    EXPECT_EQ(r.messages, "missing .ENDIF\n");
    r = assemble_layers(" .IF 0\n .INCLUDE 'close.inc'\n NOP\n .ENDIF\n .IF 1\n .INCLUDE 'close.inc'\n .ENDIF\n DI\n", {}, &files);
    EXPECT_EQ(r.bytes, "8F");
    EXPECT_EQ(r.messages, ".ENDIF without .IF\n");
}

}  // namespace
