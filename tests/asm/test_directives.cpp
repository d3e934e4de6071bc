// The directives, one statement at a time and across both passes of a whole
// source (register symbols used above their .EQU, forward references in
// .ORG, the register-pointer base restarting in pass 2).
#include <gtest/gtest.h>

#include "statement_harness.hpp"

namespace {

// Performs `line` with a label record (as pass 1 creates it) when `label` is set.
struct directive_run {
    assembler a;
    // Stays null when a case has no label, so checks on the record must test it first.
    symbol* label = nullptr;
    std::string bytes;
    std::uint16_t equ_value = 0;

    directive_run(const char* label_name, const std::string& line, std::uint16_t loc = 0) {
        a.pass = 2;
        a.loc = loc;
        define_label(a, "TABLE", 0x1234);
        if (label_name) {
            label = sym_add(a, label_name);  // at loc
            a.label_sym = label;
        }
        bytes = perform(a, line, &equ_value);
    }
    std::string errors() const { return joined_errors(a); }
};

TEST(DirectiveOrg, SetsLocationAndLabel) {
    // The run starts at 0020h, away from the operand, so an unchanged counter or label cannot pass
    // for a moved one.
    directive_run r("START", ".ORG 100H", 0x0020);
    EXPECT_EQ(r.a.loc, 0x0100);
    EXPECT_EQ(r.label->value, 0x0100);
    EXPECT_EQ(r.label->flags, SYM_ORG | SYM_DEFINED);
    EXPECT_EQ(r.bytes, "");
    EXPECT_EQ(r.errors(), "");

    // An undefined operand counts as 0 and is still applied: the location goes from 0020h to 0 and
    // the message is added.
    directive_run undefined(nullptr, ".ORG NOWHERE", 0x0020);
    EXPECT_EQ(undefined.a.loc, 0);
    EXPECT_EQ(undefined.errors(), "operand label undefined\n");

    // Left-over text is reported but does not undo the directive, so the location is already 1234h
    // when the message appears.
    directive_run table(nullptr, ".ORG TABLE,1", 0);
    EXPECT_EQ(table.a.loc, 0x1234);
    EXPECT_EQ(table.errors(), "extra character after statement\n");
}

TEST(DirectiveEqu, ValuesRegistersAndUndefinedNames) {
    struct equ_case {
        const char* label;
        const char* line;
        std::uint16_t value;
        std::uint16_t label_flags;
        const char* messages;
    };
    // The operand is tried as a value and as a register name. Bit 10h of the expected register
    // flags is set for R5 and rr4, which lie in r0-r15 (B2h), and clear for R20 and SPL (A2h). An
    // undefined or blank operand leaves value 0 and SYM_EQU without SYM_DEFINED.
    const equ_case cases[] = {
        {"X", ".EQU 10", 0x000A, SYM_EQU | SYM_DEFINED, ""},
        {"X", ".EQU TABLE", 0x1234, SYM_EQU | SYM_DEFINED, ""},
        {"X", ".EQU ^HB(TABLE)", 0x0012, SYM_EQU | SYM_DEFINED, ""},
        {"X", ".EQU $", 0x0040, SYM_EQU | SYM_DEFINED, ""},
        {"CNT", ".EQU R5", 0x0005, 0xB2, ""},
        {"CNT", ".EQU R20", 0x0014, 0xA2, ""},
        {"CNT", ".EQU SPL", 0x00FF, 0xA2, ""},
        // A pair is equated as a single register.
        {"PTR", ".EQU rr4", 0x0004, 0xB2, "register pair not allowed.\n"},
        {"X", ".EQU NOWHERE", 0x0000, SYM_EQU, "register name error\nUndefined label\n"},
        {"X", ".EQU", 0x0000, SYM_EQU, "operand is blank\nUndefined label\n"},
        {nullptr, ".EQU 10", 0x000A, 0, "equ need label\n"},
        {"X", ".EQU 10,2", 0x000A, SYM_EQU | SYM_DEFINED, "extra character after statement\n"},
    };
    for (const equ_case& c : cases) {
        // Location 0040h is what `$` must yield in the table above.
        directive_run r(c.label, c.line, 0x0040);
        EXPECT_EQ(r.equ_value, c.value) << c.line;
        EXPECT_EQ(r.errors(), c.messages) << c.line;
        // The case without a label has no record to inspect. Its value, 000Ah, is still handed
        // back through equ_value and was checked above.
        if (r.label) {
            EXPECT_EQ(r.label->value, c.value) << c.line;
            EXPECT_EQ(r.label->flags, c.label_flags) << c.line;
        }
    }
}

TEST(DirectiveEqu, RegisterNameMovesIntoRegisterSpace) {
    directive_run r("CNT", ".EQU R5");
    // The last argument of sym_find picks the register names (true) or the ordinary ones (false).
    // Comparing pointers shows that the record itself moved, so r.label stays valid, and the
    // lower-case spelling finds it too. The next check makes sure nothing is left under the old
    // space.
    EXPECT_EQ(sym_find(r.a, "cnt", true), r.label);
    EXPECT_EQ(sym_find(r.a, "CNT", false), nullptr);
    // Afterwards the name is a register operand.
    EXPECT_EQ(perform(r.a, "INC CNT"), "5E");
    // The register number goes into the high half of the first byte: 5 gives 5Ch, followed by the
    // immediate 01.
    EXPECT_EQ(perform(r.a, "LD CNT,#1"), "5C 01");
    EXPECT_EQ(r.errors(), "");
}

TEST(DirectiveSetrp, BaseKeepsTheHighHalf) {
    struct setrp_case {
        const char* line;
        std::uint16_t base;
        const char* messages;
    };
    // Only the high half of the low byte is kept. 300 is 012Ch, whose low byte 2Ch gives 20h along
    // with the message, and 37h gives 30h silently. FFFFh draws no message and gives F0h, so the
    // range check is more than a comparison with 255.
    const setrp_case cases[] = {
        {".SETRP 300", 0x20, "register pointer value too large\n"},
        {".SETRP 37H", 0x30, ""},
        {".SETRP 0FFFFH", 0xF0, ""},
        {".SETRP 10H", 0x10, ""},
    };
    for (const setrp_case& c : cases) {
        directive_run r(nullptr, c.line);
        EXPECT_EQ(r.a.rp_base, c.base) << c.line;
        EXPECT_EQ(r.errors(), c.messages) << c.line;
    }
    directive_run r(nullptr, ".SETRP 30H");
    // The base is added to the working register when it fills a whole byte: 30h + 1 = 31h.
    EXPECT_EQ(perform(r.a, "ADD R1,#5"), "06 31 05");
}

TEST(DirectiveData, BytesWordsAndStrings) {
    struct data_case {
        const char* line;
        const char* bytes;
        const char* messages;
    };
    // .BYTE keeps the low byte without a message, so 300 (012Ch) becomes 2Ch, while .WORD stores
    // the high byte first. Blank and undefined items still take their place as zero, which keeps
    // later addresses steady. In .ASCII a doubled quote stands for one quote character, 27h.
    const data_case cases[] = {
        {".BYTE 1,2,3", "01 02 03", ""},
        {".BYTE 300", "2C", ""},
        {".BYTE 'A',$,^LB(TABLE),NOWHERE", "41 40 34 00", "operand label undefined\n"},
        {".BYTE 1,", "01 00", "operand is blank\n"},
        {".BYTE 1;2", "01", "extra character after statement\n"},
        {".BYTE", "00", "operand is blank\n"},
        {".WORD 1234H,5", "12 34 00 05", ""},
        {".WORD TABLE,$", "12 34 00 40", ""},
        {".ASCII 'AB''C'", "41 42 27 43", ""},
        {".ASCII 'A B;C'", "41 20 42 3B 43", ""},
        {".ASCII ''", "", ""},
        {".ASCII ''''", "27", ""},
        {".ASCII AB", "", "delimitter error\nextra character after statement\n"},
        {".ASCII", "", "delimitter error\n"},
        {".ASCII 'AB',x", "41 42", "extra character after statement\n"},
        {".ASCII 'AB';x", "41 42", "extra character after statement\n"},
        // No closing quote: the characters to the end are kept, reported once.
        {".ASCII 'AB", "41 42", "delimitter error\n"},
        {".ASCII 'AB''", "41 42 27", "delimitter error\n"},
        {".ASCII '", "", "delimitter error\n"},
    };
    for (const data_case& c : cases) {
        directive_run r(nullptr, c.line, 0x0040);
        EXPECT_EQ(r.bytes, c.bytes) << c.line;
        EXPECT_EQ(r.errors(), c.messages) << c.line;
    }
}

TEST(DirectiveData, NoLimitOnTheNumberOfBytes) {
    std::string line = ".WORD 1";
    for (int i = 2; i <= 60; ++i) line += "," + std::to_string(i);
    directive_run r(nullptr, line);
    // An assertion that stops the test is needed here, since the indexes below would run past the
    // end of a shorter vector. Sixty words of two bytes make 120, and the last word, 003Ch, sits
    // at 118 and 119 with its high byte first.
    ASSERT_EQ(r.a.code_bytes.size(), 120u);
    EXPECT_EQ(r.a.code_bytes[118], 0);
    EXPECT_EQ(r.a.code_bytes[119], 60);
    EXPECT_EQ(r.errors(), "");
}

TEST(DirectiveOthers, EndReservedAndInternalError) {
    struct other_case {
        const char* line;
        const char* messages;
    };
    const other_case cases[] = {
        {".END", ""},
        {".END START", "extra character after statement\n"},
        {".MACRO X,Y", "reserved for future\n"},
        {".ENDM Z", "reserved for future\n"},
    };
    for (const other_case& c : cases) {
        directive_run r(nullptr, c.line);
        EXPECT_EQ(r.bytes, "") << c.line;
        EXPECT_EQ(r.errors(), c.messages) << c.line;
    }

    directive_run macro(nullptr, ".MACRO");
    EXPECT_TRUE(macro.a.macro_skip);
    perform(macro.a, ".ENDM");
    EXPECT_FALSE(macro.a.macro_skip);

    // A code the opcode table cannot produce.
    assembler a;
    a.pass = 2;
    a.stmt.op_class = 0;
    a.stmt.op_code = static_cast<std::uint8_t>(directive_count + 1);
    a.stmt.operand = "X,Y";
    std::uint16_t value = 0;
    EXPECT_EQ(run_directive(a, value), 3u);
    EXPECT_EQ(joined_errors(a), "Internal error in dirctives\n");
}

// Whole sources through both passes; the listing is read back from the sink.
std::string assemble(const std::string& source, assembler& a) {
    // The caller owns the assembler, so it can still look at the object text, the error count and
    // the symbols after the listing has been returned.
    assemble_source(a, source);
    return std::string(a.lst.text());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DirectivePasses, RegisterSymbolUsedAboveItsEqu) {
    // Pass 1 sizes INC CNT as an 8-bit register (two bytes), pass 2 as a
    // working register (one byte): the label after it moves.
    assembler a;
    const std::string lst = assemble("\tINC\tCNT\nLAB:\tNOP\nCNT\t.EQU\tR5\n", a);
    // The space after 5E matters: it shows that pass 2 produced a single byte.
    EXPECT_TRUE(contains(lst, "00001 0000 5E ")) << lst;
    // The message gives the pass 2 address first and the pass 1 value in brackets: LAB is at 0001
    // after the one-byte form but was recorded at 0002.
    EXPECT_TRUE(contains(lst, "***** Phase error between phases at 0001 (LAB:0002)\n")) << lst;
    EXPECT_TRUE(contains(lst, "00003      0005     CNT      .EQU     R5")) << lst;
}

TEST(DirectivePasses, ForwardReferenceInOrg) {
    assembler a;
    // NEXT is unknown when pass 1 reaches .ORG, so X is recorded at 0000. Pass 2 knows NEXT as
    // 0200h and places X there, hence the phase error.
    const std::string lst = assemble("\t.ORG\tNEXT\nX:\tNOP\nNEXT\t.EQU\t0200H\n", a);
    EXPECT_TRUE(contains(lst, "00001 0200          ")) << lst;
    EXPECT_TRUE(contains(lst, "***** Phase error between phases at 0200 (X:0000)\n")) << lst;
    // This is the start of an Intel HEX record: one byte, address 0200, type 00, data FF. The
    // checksum is left out of the comparison.
    EXPECT_TRUE(contains(std::string(a.obj.text()), ":01020000FF")) << a.obj.text();
}

TEST(DirectivePasses, RegisterPointerBaseRestartsInPassTwo) {
    assembler a;
    const std::string lst = assemble("\tCLR\tR5\n\tSRP\t#20H\n\tCLR\tR5\n\t.SETRP\t40H\n\tCLR\tR5\n", a);
    // Pass 1 ends with the base at 40h. Had it carried over, this first CLR would read B045
    // instead of B005.
    EXPECT_TRUE(contains(lst, "00001 0000 B005 ")) << lst;
    EXPECT_TRUE(contains(lst, "00003 0004 B025 ")) << lst;
    EXPECT_TRUE(contains(lst, "00005 0006 B045 ")) << lst;
    EXPECT_EQ(a.error_count, 0u);
}

TEST(DirectivePasses, EquOfALaterEquate) {
    // X is equated to Y, which is defined below: pass 2 reaches JP X before
    // the .EQU has given X its value.
    assembler a;
    const std::string lst = assemble("\tJP\tX\nX\t.EQU\tY\nY:\tNOP\n\tJP\tX\n", a);
    // The first JP falls back to address 0 but keeps its three bytes, so Y still lands on 0003 in
    // both passes.
    EXPECT_TRUE(contains(lst, "00001 0000 8D0000 ")) << lst;
    EXPECT_TRUE(contains(lst, "***** operand label undefined\n")) << lst;
    EXPECT_TRUE(contains(lst, "00002      0003     X ")) << lst;
    EXPECT_TRUE(contains(lst, "00004 0004 8D0003 ")) << lst;
    // Only the first JP counts as an error. The second follows the .EQU, which found Y from pass
    // 1, and gets 0003.
    EXPECT_EQ(a.error_count, 1u);
}

TEST(DirectivePasses, MacroBlockIsSkipped) {
    assembler a;
    const std::string lst = assemble("\t.MACRO\nIN:\tNOP\n\t.ENDM\nOUT:\tNOP\n", a);
    // The skipped line is listed without an address or bytes, and OUT still starts at 0000.
    EXPECT_TRUE(contains(lst, "00002               IN       NOP")) << lst;
    EXPECT_TRUE(contains(lst, "00004 0000 FF       OUT ")) << lst;
    // One message for .MACRO and one for .ENDM, both reserved, make up the two errors.
    EXPECT_EQ(a.error_count, 2u);
    const symbol* in = sym_find(a, "IN", false);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->value, 0);
}

TEST(DirectivePasses, EndDoesNotStopTheAssembly) {
    assembler a;
    const std::string lst = assemble("\t.END\n\tNOP\nL:\t.END\n", a);
    EXPECT_TRUE(contains(lst, "00001 0000                   .END")) << lst;
    EXPECT_TRUE(contains(lst, "00002 0000 FF ")) << lst;
    EXPECT_TRUE(contains(lst, "00003 0001          L        .END")) << lst;
    EXPECT_EQ(a.error_count, 0u);
}

TEST(DirectivePasses, LongDataStatementIsPlacedWhole) {
    // 40 bytes on one line: all are listed and written to the object file.
    std::string line = "\t.BYTE\t0";
    // The values equal their own offsets, 0 to 39 (27h), so a misplaced byte shows up in the
    // listing or the object text.
    for (int i = 1; i < 40; ++i) line += "," + std::to_string(i);
    assembler a;
    const std::string lst = assemble(line + "\nEND:\tNOP\n", a);
    EXPECT_TRUE(contains(lst, "      0024 24252627\n")) << lst;
    EXPECT_TRUE(contains(lst, "00002 0028 FF ")) << lst;
    // The last record starts at 0020h and holds nine bytes: the final eight of the data, 20h to
    // 27h, and the FF of the NOP, which continues the same record.
    EXPECT_TRUE(contains(std::string(a.obj.text()), ":090020002021222324252627FF")) << a.obj.text();
    EXPECT_EQ(a.error_count, 0u);
}

// The names other assemblers use and the data forms, one statement each:
// the bytes and the messages.
TEST(DirectiveForms, NamesStringsAndEnd) {
    struct form_case {
        const char* line;
        const char* bytes;
        const char* messages;
    };
    const form_case cases[] = {
        {"DB 1,\"FC\",0DH,'x'", "01 46 43 0D 78", ""},
        {"DB \"FC\",0Dh,'x'+1", "46 43 0D 79", ""},
        {"DB \"a b\", 'cd', 2 * 3", "61 20 62 63 64 06", ""},
        {"defb 'AB',''''", "41 42 27", ""},
        {".DB ''", "", ""},
        {"Db \"it's\"", "69 74 27 73", ""},
        // every escape, and a "'" and a ";" as ordinary characters
        {"DB \"\\\\\\\"\\n\\r\\t\\0\\x41\\x7e;'\"", "5C 22 0A 0D 09 00 41 7E 3B 27", ""},
        {"DB \"\\q\\xG1\"", "71 78 47 31", "unknown escape in string\nunknown escape in string\n"},
        {"DB \"ab", "61 62", "delimitter error\n"},
        {"DB 'ab", "61 62", "delimitter error\n"},
        {"DB 'AB'+1", "41 42", "extra character after statement\n"},
        // a lone character is a value, as in .BYTE
        {"DB 'A", "41", "unterminate string\n"},
        {"DW 1234H,TABLE", "12 34 12 34", ""},
        {"DEFW 5", "00 05", ""},
        {".dw 6", "00 06", ""},
        {"ORG 100H", "", ""},
        {"equ 1", "", "equ need label\n"},
        {".ASCIZ \"hi\"", "68 69 00", ""},
        {".asciz ''", "00", ""},
        {".ASCIZ 'x'", "78 00", ""},
        {".ASCIZ \"a\",0", "61 00", "extra character after statement\n"},
        {".ASCII \"a\"", "", "delimitter error\nextra character after statement\n"},
        {"END", "", ""},
        {"END TABLE", "", ""},
        {"END TABLE+1", "", ""},
        {"end NOWHERE", "", "operand label undefined\n"},
        {".END TABLE", "", "extra character after statement\n"},
    };
    for (const form_case& c : cases) {
        directive_run r(nullptr, c.line, 0x0100);
        EXPECT_EQ(r.bytes, c.bytes) << c.line;
        EXPECT_EQ(r.errors(), c.messages) << c.line;
    }
}

// A word in column 1 is a label, whatever its name: the directive names of
// other assemblers are directives in the opcode field only.
TEST(DirectiveForms, NamesInColumnOneStayLabels) {
    assembler a;
    const std::string lst = assemble("DB\tNOP\nSET:\tNOP\nENDIF\tNOP\nHIGH\t.EQU\t5\n\t.BYTE\tHIGH\n", a);
    EXPECT_EQ(a.error_count, 0u) << lst;
    EXPECT_TRUE(contains(lst, "00002 0001 FF       SET ")) << lst;
    EXPECT_TRUE(contains(lst, "00005 0003 05 ")) << lst;
}

TEST(DirectivePasses, ReservedBytesEndTheObjectRecord) {
    assembler a;
    assemble("\tDB\t1,2\n\tDS\t3\n\tDB\t4\n\t.DS\t0\n\tDB\t5\n", a);
    EXPECT_EQ(std::string(a.obj.text()), ":020000000102FB\n:020005000405F0\n:00000001FF\n");
    EXPECT_EQ(a.error_count, 0u);
}

// A local label belongs to the last code or data label above it: the symbol
// list shows each under its routine's name.
TEST(DirectivePasses, LocalLabelsAreListedUnderTheirRoutine) {
    assembler a;
    a.opt.opt_symlist = true;
    assemble(".top:\tNOP\none:\tNOP\n.a:\tJR\t.a\nK\t.EQU\t1\ntwo:\n  .a: JR one.a\n\tJR\t.a\n", a);
    sym_list(a);
    const std::string lst(a.lst.text());
    EXPECT_EQ(a.error_count, 0u) << lst;
    EXPECT_TRUE(contains(lst, ".top                            |  value 0000")) << lst;
    EXPECT_TRUE(contains(lst, "one.a                           |  value 0002")) << lst;
    EXPECT_TRUE(contains(lst, "two.a                           |  value 0004")) << lst;
    EXPECT_TRUE(contains(lst, "00006 0004 8BFC ")) << lst;
    EXPECT_TRUE(contains(lst, "00007 0006 8BFC ")) << lst;
}

// Names are told apart by their first 32 characters, a local label's whole
// name too; the symbol list shows it whole.
TEST(DirectivePasses, LongLocalNamesCompareOnThirtyTwoCharacters) {
    const std::string routine(30, 'R');
    assembler a;
    a.opt.opt_symlist = true;
    assemble(routine + ":\tNOP\n.ab:\tNOP\n.ac:\tNOP\n", a);
    sym_list(a);
    const std::string lst(a.lst.text());
    EXPECT_TRUE(contains(lst, routine + ".ab|  value 0001  flag  M (C0)")) << lst;
    EXPECT_TRUE(contains(lst, routine + ".ac|  value 0002  flag  M (C0)")) << lst;
    EXPECT_EQ(a.error_count, 2u);
}

// .SET: a use above the first definition is undefined in both passes, and
// each use takes the latest value above it.
TEST(DirectivePasses, SetTakesTheLatestValueAbove) {
    assembler a;
    a.opt.opt_symlist = true;
    const std::string lst = assemble("\tDB\tN\nN\t.SET\t1\n\tDB\tN\nN\tSET\tN+1\nN\t.set\tN*7\n\tDB\tN\n", a);
    sym_list(a);
    EXPECT_TRUE(contains(lst, "00001 0000 00 ")) << lst;
    EXPECT_TRUE(contains(lst, "***** operand label undefined\n")) << lst;
    EXPECT_TRUE(contains(lst, "00003 0001 01 ")) << lst;
    EXPECT_TRUE(contains(lst, "00004      0002     N ")) << lst;
    EXPECT_TRUE(contains(lst, "00006 0002 0E ")) << lst;
    EXPECT_TRUE(contains(std::string(a.lst.text()), "N                               |  value 000E  flag    (84)"))
        << a.lst.text();
    EXPECT_EQ(a.error_count, 1u);
}

}  // namespace

namespace {

// A routine whose label is defined twice: its local labels are named after
// it in both passes (pass 1 keeps no record of its own for the repeat).
TEST(DirectivePasses, LocalLabelsUnderARepeatedRoutine) {
    assembler a;
    a.check_plans = true;
    EXPECT_EQ(assemble_source(a, "A:\nA:\n.t:\tNOP\n\tJR\t.t\n\tJP\tA.t\n"), run_end::done);
    const std::string lst(a.lst.text());
    EXPECT_TRUE(contains(lst, "00004 0001 8BFD ")) << lst;
    EXPECT_TRUE(contains(lst, "00005 0003 8D0000 ")) << lst;
    EXPECT_EQ(a.error_count, 2u) << lst;  // the two definitions of A
}

// A routine label written in another case than its first definition: pass 1
// names the local labels after the line's own record where it makes one (with
// the symbol list), pass 2 after the first record, which has the same name.
TEST(DirectivePasses, LocalLabelsUnderARoutineRepeatedInAnotherCase) {
    for (const bool symlist : {false, true}) {
        assembler a;
        a.check_plans = true;
        a.opt.opt_symlist = symlist;
        EXPECT_EQ(assemble_source(a, "Loop:\tNOP\nLOOP:\n.t:\tJR\t.t\n\tJR\tLoop.t\n\tJR\tLOOP.T\n"), run_end::done);
        sym_list(a);
        const std::string lst(a.lst.text());
        EXPECT_TRUE(contains(lst, "00004 0003 8BFC ")) << lst;
        EXPECT_TRUE(contains(lst, "00005 0005 8BFA ")) << lst;
        EXPECT_EQ(a.error_count, 2u) << lst;  // the two definitions of Loop
        if (symlist) {
            EXPECT_TRUE(contains(lst, "LOOP.t                          |  value 0001  flag    (80)")) << lst;
        }
    }
}

// A routine of more than 32 characters shares its name with its local
// labels, which are compared on 32 characters; once one of them equates the
// name to a register (the record leaves the label names), a repeat of the
// routine's label takes that register's record in both passes (found by
// fuzz_talma).
TEST(DirectivePasses, RepeatedRoutineWhoseNameAnEquateMadeARegister) {
    assembler a;
    a.check_plans = true;
    const std::string routine(40, 'A');
    const std::string source = routine + " NOP\n.wr EQU R5\n.reg EQU 20h\n" + routine + " NOP\n.reg EQU 20h\n";
    EXPECT_EQ(assemble_source(a, source), run_end::done);
    EXPECT_EQ(a.error_count, 5u) << a.lst.text();  // every line defines the same 32 characters
}

}  // namespace
