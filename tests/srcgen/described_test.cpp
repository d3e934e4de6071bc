// vendrik on described images: a load address, an Intel HEX image, and
// every directive of the description file, each with a small image and the
// whole source it must give; then every message of the description reader
// and of the trace.
#include "described_harness.hpp"

namespace {

// One row of the table below. Rows are filled by position, so the order of the members must not
// change. The name is more than a title: the test body searches it for a phrase that turns on an
// extra check.
struct source_case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string desc;
    std::string source;  // the whole generated source, normal mode
};

// gtest finds this through the type's namespace when it prints the parameter of a failed test.
// Without it the message would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const source_case& c) {
    return os << c.name;
}

// Empty on purpose: TestWithParam supplies GetParam(), and each test builds its own setup and
// output, so no state passes from one row to the next.
class DescribedSource : public testing::TestWithParam<source_case> {};

// Runs one row through run_described in normal mode. has_load stays false, so a load address can
// come only from the LOAD line of the row's description; the two rows without one expect code from
// 0000h on.
TEST_P(DescribedSource, GivesTheSourceLineForLine) {
    const source_case& c = GetParam();
    described_setup s;
    s.file = c.file;
    s.desc = c.desc;
    described_output r;
    run_described(r, s);
    // Stops here on failure, because run_described returns before both passes when the preparation
    // fails. The source would then be empty, and the comparison would hide the real messages in
    // r.errors.
    ASSERT_TRUE(r.ready) << r.errors;
    // Compares the whole text at once, so tabs, the place of the .EQU lines and the final newline
    // all count.
    EXPECT_EQ(r.source(), c.source);
    // The phrase in the row's name decides whether warnings are compared. Renaming such a row
    // drops the check without a sign. Rows without the phrase pass even if they warn, so a new row
    // that must stay quiet needs the phrase in its name.
    if (std::string(c.name).find("without a warning") != std::string::npos) {
        EXPECT_EQ(r.warnings, "");
    }
    EXPECT_EQ(r.out.console.buf, "");  // no diagnostic line
}

// Byte i of a row's file stands at LOAD + i, and numbers in the description are hexadecimal. In
// the first row D6 01 08 fills 0100h-0102h and calls 0108h, the ninth byte, which LABEL names
// PUTCH. F500h lies outside the loaded bytes, so RAMSLOT becomes an .EQU at the end. In the
// rows-of-keys case, 0603-0608 with one key gives two rows of 1+2 bytes; the four-byte row at
// 0609h is cut by the label at 060Ah and comes out as plain bytes.
const source_case source_cases[] = {
    {"names comments and a register",
     byte_list({0xD6, 0x01, 0x08, 0x8D, 0xF5, 0x00, 'A', 'B', 0xE4, 0x05, 0xE5, 0xAF}),
     "; a routine and its caller\n"
     "LOAD 0100\n"
     "ENTRY 0100 START \"begins here\"\n"
     "label 0108 PUTCH \"prints\"\n"
     "LABEL 0F500H RAMSLOT\n"
     "REG E5 COUNT \"a counter\"\n"
     "TEXT 0106-0107\n"
     "COMMENT 0103 \"jump away\"\n",
     "COUNT\t.EQU\tR229\t; a counter\n"
     "\t.ORG\t00100H\n"
     "START:\tCALL\tPUTCH\t; begins here\n"
     "; jump away\n"
     "\tJP\tRAMSLOT\n"
     "\t.ASCII\t'AB'\n"
     "PUTCH:\tLD\tCOUNT,R5\t; prints\n"
     "\tRET\n"
     "; labels that no line stands at\n"
     "RAMSLOT\t.EQU\t0F500H\n"},
    {"bytes words and text",
     byte_list({0xAF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A, 0x12, 0x34, 0xAB, 0xCD, 'H', 'i', '\'', 0x0D, 0x0A}),
     "LOAD 0200\nENTRY 0200\nBYTES 0201+0A\nWORDS 020B-020E\nTEXT 020F+5\n",
     "\t.ORG\t00200H\n"
     "L0200:\tRET\n"
     "\t.BYTE\t001h,002h,003h,004h,005h,006h,007h,008h\n"
     "\t.BYTE\t009h,00Ah\n"
     "\t.WORD\t01234h,0ABCDh\n"
     "\t.ASCII\t'Hi'''\n"
     "\t.BYTE\t00Dh,00Ah\n"},
    {"tables of code and data addresses",
     byte_list({0x30, 0x04, 0x03, 0x06, 0x03, 0x07, 0xAF, 0xAF, 0x03, 0x0A, 0x41}),
     "LOAD 0300\nENTRY 300\nCODEPTR 0302-0305\nDATAPTR 0308+2\n",
     "\t.ORG\t00300H\n"
     "L0300:\tJP\t@RR4\n"
     "\t.WORD\tL0306,L0307\n"
     "L0306:\tRET\n"
     "L0307:\tRET\n"
     "\t.WORD\tL030A\n"
     "; L030A:\n"
     "L030A:\n"
     "\t.ASCII\t'A'\n"},
    {"inline bytes after calls",
     byte_list({0xD6, 0x04, 0x0C, 0x11, 0x22, 0xD6, 0x04, 0x0D, 'H', 'I', 0x00, 0xAF, 0xAF, 0xAF}),
     "LOAD 0400\nENTRY 0400\nINLINE 040C 2\nINLINE 040D TO 0\nLABEL 040C TWO\nLABEL 40Dh STR\n",
     "\t.ORG\t00400H\n"
     "L0400:\tCALL\tTWO\n"
     "\t.BYTE\t011h\n"
     "\t.ASCII\t'\"'\n"
     "\tCALL\tSTR\n"
     "\t.ASCII\t'HI'\n"
     "\t.BYTE\t000h\n"
     "\tRET\n"
     "TWO:\tRET\n"
     "STR:\tRET\n"},
    {"rows of keys and code addresses",
     // 0600 JP 060F; rows of one key (0603) and of two keys cut by a label (0609); RET at 060F-0611.
     byte_list({0x8D, 0x06, 0x0F, 'A', 0x06, 0x10, 'B', 0x06, 0x11, 'C', 'D', 0x06, 0x10, 0xFF, 0xFF, 0xAF, 0xAF,
                0xAF}),
     "LOAD 0600\nENTRY 0600\nROWS 0603-0608 1\nROWS 0609-060C 2\nLABEL 060A MID\nLABEL 0611 ROWS\n",
     "\t.ORG\t00600H\n"
     "L0600:\tJP\tL060F\n"
     "\t.BYTE\t041h\n"
     "\t.WORD\tL0610\n"
     "\t.BYTE\t042h\n"
     "\t.WORD\tROWS\n"
     "\t.BYTE\t043h\n"
     "MID:\n"
     "\t.BYTE\t044h,006h,010h\n"
     "; L060D:\n"
     "\t.BYTE\t0FFh\n"
     "\t.BYTE\t0FFh\n"
     "L060F:\tRET\n"
     "L0610:\tRET\n"
     "ROWS:\tRET\n"},
    {"a keyword table and line ends in TEXT, without a warning",
     byte_list({0xAF, 'P', 'R', 'I', 'N', 'T' | 0x80, 'L', 'I', 'S', 'T' | 0x80, 0x0D, 0x0A, 'A', '\'' | 0x80}),
     "LOAD 0800\nENTRY 0800\nTEXT 0801-080D\n",
     "\t.ORG\t00800H\n"
     "L0800:\tRET\n"
     "\t.ASCII\t'PRIN'\n"
     "\t.BYTE\t'T'+80h\n"
     "\t.ASCII\t'LIS'\n"
     "\t.BYTE\t'T'+80h\n"
     "\t.BYTE\t00Dh,00Ah\n"
     "\t.ASCII\t'A'\n"
     "\t.BYTE\t0A7h\n"},  // an apostrophe with bit 7: no character constant holds it
    {"a keyword table ended by 00h, as TEXT a TO 00 describes it",
     byte_list({0xAF, 'R', 'U', 'N' | 0x80, 'L', 'I', 'S', 'T' | 0x80, 0x00, 0xAF}),
     "LOAD 0800\nENTRY 0800\nTEXT 0801 TO 00\n",
     "\t.ORG\t00800H\n"
     "L0800:\tRET\n"
     "\t.ASCII\t'RU'\n"
     "\t.BYTE\t'N'+80h\n"
     "\t.ASCII\t'LIS'\n"
     "\t.BYTE\t'T'+80h\n"
     "\t.BYTE\t000h\n"
     "; L0809:\n"
     "\t.BYTE\t0AFh\n"},
    {"a register pointer for a range of code",
     // LD R16,R229 twice; the second in RP 0803-0805 E0, where E5h is R5.
     byte_list({0xE4, 0xE5, 0x10, 0xE4, 0xE5, 0x10, 0xAF}), "LOAD 0800\nENTRY 0800\nRP 0803-0805 E0\n",
     "\t.ORG\t00800H\n"
     "L0800:\tLD\tR16,R229\n"
     "\tLD\tR16,R5\n"
     "\tRET\n"},
    {"an RP range over the whole 64 KiB, past the loaded bytes",
     byte_list({0xE4, 0xE5, 0x10, 0xAF}), "LOAD 0800\nENTRY 0800\nRP 0000-FFFF E0\n",
     "\t.ORG\t00800H\n"
     "L0800:\tLD\tR16,R5\n"
     "\tRET\n"},
    {"an address loaded into a pair by two immediate loads",
     // High byte first; low byte first with an instruction between; a pair
     // with a POP of its low register between stays as it is.
     byte_list({0x2C, 0x08, 0x3C, 0x07, 0xAF, 0x00, 0x00, 'A', 'B', 0x3C, 0x07, 0xFF, 0x2C, 0x08, 0x2C, 0x08, 0x50,
                0xE3, 0x3C, 0x07, 0xAF}),
     "LOAD 0800\nENTRY 0800\nENTRY 0809\nLABEL 0807 MSG\nTEXT 0807+2\n",
     "\t.ORG\t00800H\n"
     "L0800:\tLD\tR2,#^HB(MSG)\n"
     "\tLD\tR3,#^LB(MSG)\n"
     "\tRET\n"
     "; L0805:\n"
     "\t.BYTE\t000h\n"
     "\t.BYTE\t000h\n"
     "MSG:\n"
     "\t.ASCII\t'AB'\n"
     "L0809:\tLD\tR3,#^LB(MSG)\n"
     "\tNOP\n"
     "\tLD\tR2,#^HB(MSG)\n"
     "\tLD\tR2,#008h\n"
     "\tPOP\tR227\n"
     "\tLD\tR3,#007h\n"
     "\tRET\n"},
    {"data addresses inside a named range",
     byte_list({0xAF, 0x08, 0x06, 0x08, 0x05, 'H', 'E', 'L', 'L', 'O'}),
     "LOAD 0800\nENTRY 0800\nDATAPTR 0801+4\nLABEL 0805 MSG\nTEXT 0805+5\n",
     "\t.ORG\t00800H\n"
     "L0800:\tRET\n"
     "\t.WORD\tMSG+1,MSG\n"
     "MSG:\n"
     "\t.ASCII\t'HELLO'\n"},
    {"texts up to their stop bytes",
     byte_list({0xAF, 'H', 'E', 'L', 'L', 'O', 0x00, 'W', 'O', 'R', 'L', 'D', 0x0D, 0xAF}),
     "LOAD 0800\nENTRY 0800\nTEXT 0801 TO 00\nTEXT 0807 TO 0D\nLABEL 0807 WORLD\n",
     "\t.ORG\t00800H\n"
     "L0800:\tRET\n"
     "\t.ASCII\t'HELLO'\n"
     "\t.BYTE\t000h\n"
     "WORLD:\n"
     "\t.ASCII\t'WORLD'\n"
     "\t.BYTE\t00Dh\n"
     "; L080D:\n"
     "\t.BYTE\t0AFh\n"},
    {"a working register named inside an RP range",
     // LD r5,#1; INC r5; LD R16,R229; LD r6,@r5 under RP E0; LD r5,#1 outside it.
     byte_list({0x5C, 0x01, 0x5E, 0xE4, 0xE5, 0x10, 0xE3, 0x65, 0x5C, 0x01, 0xAF}),
     "LOAD 0800\nENTRY 0800\nRP 0800-0807 E0\nREG r5 UOPLO \"low byte\"\n",
     "UOPLO\t.EQU\tR5\t; low byte\n"
     "\t.ORG\t00800H\n"
     "L0800:\tLD\tUOPLO,#001h\n"
     "\tINC\tUOPLO\n"
     "\tLD\tR16,UOPLO\n"
     "\tLD\tR6,@UOPLO\n"
     "\tLD\tR5,#001h\n"
     "\tRET\n"},
    {"no vector table at 0000h", byte_list({0xAF, 'A', 'B', 'C'}), "NOVECTORS\nENTRY 0\n",
     "L0000:\tRET\n"
     "; L0001:\n"
     "\t.ASCII\t'ABC'\n"},
    {"a code range that no path reaches", byte_list({0xAF, 0x8F, 0xAF}), "LOAD 0500\nENTRY 0500\nCODE 0501-0502\n",
     "\t.ORG\t00500H\n"
     "L0500:\tRET\n"
     "L0501:\tDI\n"
     "\tRET\n"},
    {"the vector table of a loaded image at 0000h",
     byte_list({0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x8B, 0x00, 0xAF}),
     "LABEL 000E HANDLER\nCOMMENT 0000 \"the vectors\"\n",
     "; the vectors\n"
     "; irq vector\n"
     "\t.WORD\tHANDLER\t;IRQ0: DAV0,IRQ0\n"
     "\t.WORD\tHANDLER\t;IRQ1: DAV1,IRQ1\n"
     "\t.WORD\tHANDLER\t;IRQ2: DAV2,IRQ2,Tin\n"
     "\t.WORD\tHANDLER\t;IRQ3: SERIAL IN,IRQ3\n"
     "\t.WORD\tHANDLER\t;IRQ4: T0,SERIAL OUT\n"
     "\t.WORD\tHANDLER\t;IRQ5: T1\n"
     "; reset start\n"
     "L000C:\tJR\tHANDLER\n"
     "HANDLER:\tRET\n"},
};

// Makes one test of each row. case_test_name() supplies the last part of the test's name, which
// gtest requires to be unique within the suite, so two rows should not share a name.
INSTANTIATE_TEST_SUITE_P(Directives, DescribedSource, testing::ValuesIn(source_cases), case_test_name());

// A load address alone (-l): the bytes from there on, an .ORG line, no
// vector table; in exact mode the first line names the addresses.
TEST(DescribedImage, LoadAddressAlone) {
    // There is neither a vector table nor an ENTRY here, so no path starts anywhere: AFh comes out
    // as .BYTE, although it is RET wherever a path reaches it.
    described_setup s;
    // Five bytes go in but three come out. The closing 00h and FFh are left out of the source, and
    // the first line accordingly ends its range at 0502h, not 0504h.
    s.file = byte_list({0xAF, 0x8F, 0xAF, 0x00, 0xFF});
    // Makes run_described pass a null description and an empty description name, so the load
    // address has to come from has_load and load. Both must be set.
    s.use_desc = false;
    s.has_load = true;
    s.load = 0x0500;
    s.exact = true;
    described_output r;
    run_described(r, s);
    ASSERT_TRUE(r.ready) << r.errors;
    EXPECT_EQ(r.source(),
              "; exact source: talma -r assembles it to the image's bytes at 0500h-0502h\n"
              "\t.ORG\t00500H\n"
              "; L0500:\n"
              "\t.BYTE\t0AFh\n"
              "\t.BYTE\t08Fh\n"
              "\t.BYTE\t0AFh\n");
}

// An Intel HEX image with a gap: the vectors (0000h-000Bh are loaded), code
// at 000Ch, and a routine at 0100h after an .ORG line.
TEST(DescribedImage, IntelHexWithAGap) {
    // Six vectors of 000Ch and CALL 0100h at 000Ch; RET at 0100h.
    const std::string fixed = ":0F000000000C000C000C000C000C000CD60100D2\r\n:01010000AF4F\r\n:00000001FF\r\n";
    described_setup s;
    // The image file is the HEX text itself, with its CR LF, not the decoded bytes. No description
    // asks for HEX, so the format has to be recognised from the content. The checksums must
    // therefore be right: in the second record 01+01+00+00+AF is B1h, and 4Fh brings it to 100h.
    s.file.assign(fixed.begin(), fixed.end());
    // With no description and no load address, the addresses come from the records alone: 0Fh
    // bytes from 0000h end at 000Eh, and one byte stands at 0100h.
    s.use_desc = false;
    s.exact = true;
    described_output r;
    run_described(r, s);
    ASSERT_TRUE(r.ready) << r.errors;
    // The first line lists both loaded stretches, the single byte as 0100h-0100h. An .ORG line
    // appears after the gap but not before 0000h. The RET at 0100h is decoded because the CALL at
    // 000Ch leads the trace there.
    EXPECT_EQ(r.source(),
              "; exact source: talma -r assembles it to the image's bytes at 0000h-000Eh, 0100h-0100h\n"
              "; irq vector\n"
              "\t.WORD\tL000C\t;IRQ0: DAV0,IRQ0\n"
              "\t.WORD\tL000C\t;IRQ1: DAV1,IRQ1\n"
              "\t.WORD\tL000C\t;IRQ2: DAV2,IRQ2,Tin\n"
              "\t.WORD\tL000C\t;IRQ3: SERIAL IN,IRQ3\n"
              "\t.WORD\tL000C\t;IRQ4: T0,SERIAL OUT\n"
              "\t.WORD\tL000C\t;IRQ5: T1\n"
              "; reset start\n"
              "L000C:\tCALL\tL0100\n"
              "\t.ORG\t00100H\n"
              "L0100:\tRET\n");
}

// A name too long for a line with the instruction and its note: the label
// stands on a line of its own, so that talma reads every line whole.
TEST(DescribedImage, LongLinesAreSplit) {
    described_setup s;
    s.file = byte_list({0x04, 0xFE, 0xE5, 0xAF});  // ADD R229,SPH
    // Both names have exactly 32 characters, the longest the description reader accepts; the
    // message cases below refuse one of 33. The label with its colon, the instruction, its stack
    // note and the comment come to 131 characters even without tabs, so they cannot share a line
    // within the limit checked below.
    s.desc = "LOAD 0100\nENTRY 0100 A_VERY_LONG_NAME_OF_32_CHARACTER \"and a comment of some length to go with it\"\n"
             "REG E5 ANOTHER_LONG_NAME_OF_32_CHARSXYZ\n";
    described_output r;
    run_described(r, s);
    ASSERT_TRUE(r.ready) << r.errors;
    std::size_t start = 0;
    // Walks the source line by line. nl - start is the length without the newline, with a tab
    // counted as one character, so a line of 126 passes and one of 127 fails.
    while (start < r.source().size()) {
        const std::size_t nl = r.source().find('\n', start);
        EXPECT_LE(nl - start, 126u) << r.source().substr(start, nl - start);
        start = nl + 1;
    }
    // The label's colon is followed directly by the tab and the comment, which shows that the
    // comment went with the label and that no instruction stands between them.
    EXPECT_NE(r.source().find("A_VERY_LONG_NAME_OF_32_CHARACTER:\t; and a comment"), std::string::npos) << r.source();
    // The newline right after the stack note shows that the instruction line carries nothing more:
    // the ENTRY comment is not repeated here.
    EXPECT_NE(r.source().find("\tADD\tANOTHER_LONG_NAME_OF_32_CHARSXYZ,SPH\t;stack |sp15-8|\n"), std::string::npos);
}

// One row of the message table, filled by position. The flag comes last and has a default, so the
// rows that expect errors can leave it out.
struct message_case {
    const char* name;
    std::string desc;      // after "LOAD 0100\n" (line 1)
    std::string messages;  // errors, or with `warning` the warnings
    bool warning = false;
};

std::ostream& operator<<(std::ostream& os, const message_case& c) {
    return os << c.name;
}

// A fixture of its own, because a TestWithParam class is bound to one parameter type and these
// rows are message_case, not source_case.
class DescriptionMessages : public testing::TestWithParam<message_case> {};

// The image for every message: RET at 0100h, DI at 0101h, RET at 0102h, then
// zeros and a last byte 01h at 010Fh (16 bytes loaded at 0100h).
TEST_P(DescriptionMessages, AreReportedWithFileAndLine) {
    const message_case& c = GetParam();
    described_setup s;
    // The 01h at the end matters. LoadAddressAlone shows closing 00h bytes being left out, and
    // rows such as BYTES 0108+8 need the image to reach 010Fh. It is also the stop byte that TEXT
    // 0103 TO 01 finds.
    s.file = byte_list({0xAF, 0x8F, 0xAF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
    s.desc = "LOAD 0100\n" + c.desc;
    described_output r;
    run_described(r, s);
    // A warning must leave the run ready, while an error must stop it. The text is compared whole
    // on either side, so an extra message fails the test as much as a missing one.
    if (c.warning) {
        EXPECT_TRUE(r.ready) << r.errors;
        EXPECT_EQ(r.warnings, c.messages);
    } else {
        EXPECT_FALSE(r.ready);
        EXPECT_EQ(r.errors, c.messages);
        // Holds because run_described returns before the first pass when the preparation reports
        // failure.
        EXPECT_EQ(r.source(), "");  // nothing is generated
    }
}

const message_case message_cases[] = {
    {"unknown directive", "FROB 0100\n", "img.desc:2: unknown directive 'FROB'\n"},
    {"range without its end", "CODE 0100\n", "img.desc:2: bad range '0100' (a-b or a+n)\n"},
    {"bad digit", "BYTES 01G0-0105\n", "img.desc:2: bad range '01G0-0105' (a-b or a+n)\n"},
    {"bad number", "ENTRY 01X0\n", "img.desc:2: bad number '01X0'\n"},
    {"range ends before it starts", "BYTES 0105-0101\n", "img.desc:2: range '0105-0101' ends before it starts\n"},
    {"range past FFFFh", "BYTES FFF0+20\n", "img.desc:2: range 'FFF0+20' runs past FFFFh\n"},
    {"empty range", "BYTES 0100+0\n", "img.desc:2: range '0100+0' holds no byte\n"},
    {"range outside the image", "BYTES 0100-0200\n",
     "img.desc:2: range 0100h-0200h is not all in the loaded image\n"},
    {"entry outside the image", "ENTRY 0200\n", "img.desc:2: ENTRY 0200h is not in the loaded image\n"},
    {"overlapping ranges", "BYTES 0100-0103\nWORDS 0102-0105\nCODE 0104-0104\n",
     "img.desc:3: range overlaps the range on line 2\nimg.desc:4: range overlaps the range on line 3\n"},
    {"two names for one address", "LABEL 0100 A\nLABEL 0100 B\n",
     "img.desc:3: address 0100h is also labelled on line 2\n"},
    {"one name for two addresses", "LABEL 0100 A\nLABEL 0101 a\n", "img.desc:3: name 'a' is also given on line 2\n"},
    {"a label and a register of one name", "LABEL 0100 X\nREG 10 x\n",
     "img.desc:3: name 'x' is also given on line 2\n"},
    {"a register named twice", "REG 10 A\nREG 10 B\n", "img.desc:3: register 10h is also named on line 2\n"},
    {"register above FFh", "REG 100 X\n", "img.desc:2: number '100' is above FFh\n"},
    {"mnemonic as a name", "LABEL 0100 ld\n",
     "img.desc:2: name 'ld' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    {"generated label form as a name", "LABEL 0100 L0100\n",
     "img.desc:2: name 'L0100' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    {"numbered register as a name", "REG 20 rr12\n",
     "img.desc:2: name 'rr12' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    {"control register as a name", "LABEL 0100 SPL\n",
     "img.desc:2: name 'SPL' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    {"condition as a name", "LABEL 0100 NZ\n",
     "img.desc:2: name 'NZ' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    {"directive as a name", "LABEL 0100 Equ\n",
     "img.desc:2: name 'Equ' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    {"name of 33 characters", "LABEL 0100 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\n",
     "img.desc:2: name 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456' is longer than 32 characters\n"},
    {"name with a digit first", "LABEL 0100 9LIVES\n",
     "img.desc:2: bad name '9LIVES' (a letter first, then letters, digits and _)\n"},
    {"name with _ first", "LABEL 0100 _wkey\n",
     "img.desc:2: name '_wkey' begins with _, which talma reads in no operand\n"},
    {"odd WORDS", "WORDS 0100-0102\n", "img.desc:2: odd length of a table of words (3 bytes)\n"},
    {"odd CODEPTR", "CODEPTR 0100+3\n", "img.desc:2: odd length of a table of words (3 bytes)\n"},
    {"odd DATAPTR", "DATAPTR 0100+1\n", "img.desc:2: odd length of a table of words (1 bytes)\n"},
    {"rows without their key count", "ROWS 0100-0102\n", "img.desc:2: ROWS needs more operands\n"},
    {"rows of no key", "ROWS 0100-0101 0\n", "img.desc:2: ROWS needs at least one key byte in a row\n"},
    {"rows of too many keys", "ROWS 0100-0101 100\n", "img.desc:2: number '100' is above FFh\n"},
    {"rows cut short", "ROWS 0100-0104 2\n",
     "img.desc:2: length of a table of rows (5 bytes) is no whole number of rows of 4 bytes\n"},
    {"register pointer of another group", "RP 0100-0102 E5\n",
     "img.desc:2: register pointer 'E5' is no multiple of 10h (it selects a group of 16 registers)\n"},
    {"two register pointers for one address", "RP 0100-0102 E0\nRP 0102+1 10\n",
     "img.desc:3: RP range overlaps the RP range on line 2\n"},
    {"register pointer without its value", "RP 0100-0102\n", "img.desc:2: RP needs more operands\n"},
    {"text to a stop byte that does not come", "TEXT 0103 TO 02\n",
     "img.desc:2: TEXT 0103h TO 02h: no 02h from there on in the loaded bytes\n"},
    {"text to a stop byte, inside another range", "BYTES 0104+4\nTEXT 0103 TO 01\n",
     "img.desc:3: range overlaps the range on line 2\n"},
    {"text without its stop byte", "TEXT 0103 TO\n", "img.desc:2: TEXT a TO xx needs the stop byte\n"},
    {"a working register named twice", "REG r5 A\nREG R5 B\n",
     "img.desc:3: working register r5 is also named on line 2\n"},
    {"a working register past r15", "REG r16 A\n", "img.desc:2: bad number 'r16'\n"},
    {"inline of no byte", "INLINE 0100 0\n", "img.desc:2: INLINE needs at least one byte\n"},
    {"inline without its stop byte", "INLINE 0100 TO\n", "img.desc:2: INLINE a TO xx needs the stop byte\n"},
    {"inline given twice", "INLINE 0100 3\nINLINE 0100 TO 0\n",
     "img.desc:3: INLINE for 0100h is also given on line 2\n"},
    {"text without quotes", "COMMENT 0100 nope\n", "img.desc:2: text 'nope' needs double quotes\n"},
    {"text without its end", "COMMENT 0100 \"open\n", "img.desc:2: text without its closing quote\n"},
    {"text too long", "COMMENT 0100 \"" + std::string(81, 'x') + "\"\n", "img.desc:2: text longer than 80 characters\n"},
    {"load given twice", "LOAD 0200\n", "img.desc:2: LOAD is also given on line 1\n"},
    {"extra text", "ENTRY 0100 \"c\" extra\n", "img.desc:2: extra text 'extra' after ENTRY\n"},
    {"label without a name", "LABEL 0100\n", "img.desc:2: LABEL needs more operands\n"},
    {"raw image where HEX is required", "HEX\n", "img.bin:1: not an Intel HEX record\n"},
    {"every error of the file at once", "FROB\nBYTES 0100-0103\nTEXT 0103+1\nLABEL 0100 LD\n",
     "img.desc:2: unknown directive 'FROB'\n"
     "img.desc:4: range overlaps the range on line 3\n"
     "img.desc:5: name 'LD' is reserved (a mnemonic, keyword, condition, register or Lxxxx label)\n"},
    // Warnings: the run goes on.
    {"text with bytes that are not printable", "TEXT 0100-0102\n",
     "img.desc:2: warning: TEXT holds non-printable bytes (the first at 0100h)\n", true},
    {"a path runs into data", "ENTRY 0101\nBYTES 0102+1\n",
     "img.desc:3: warning: a path of the code runs into data at 0102h\n", true},
    {"a code pointer into data and one outside", "CODEPTR 0104+4\nBYTES 0108+8\n",
     "img.desc:2: warning: CODEPTR target 0000h lies outside the image\n",  // once, though twice in the table
     true},
    {"a row's code address outside", "ROWS 0103+3 1\n", "img.desc:2: warning: ROWS target 0000h lies outside the image\n",
     true},
    {"a comment at no loaded address", "COMMENT 0200 \"nowhere\"\n",
     "img.desc:2: warning: COMMENT at 0200h stands at no loaded address\n", true},
};

// Registers one test for each message row, errors and warnings alike; the flag inside the row, not
// the suite, selects what is checked.
INSTANTIATE_TEST_SUITE_P(Reader, DescriptionMessages, testing::ValuesIn(message_cases), case_test_name());

// A code pointer whose target is declared data: labelled, not traced, with a warning.
TEST(DescribedImage, CodePointerIntoData) {
    described_setup s;
    s.file = byte_list({0x01, 0x04, 0xAF, 0x8F});
    s.desc = "LOAD 0102\nCODEPTR 0102+2\nBYTES 0104+2\n";
    described_output r;
    run_described(r, s);
    ASSERT_TRUE(r.ready) << r.errors;
    EXPECT_EQ(r.warnings, "img.desc:2: warning: CODEPTR target 0104h lies in the data of line 3\n");
    // The target gets its label, but AFh and 8Fh stay bytes and do not become RET and DI: the
    // declared range wins over the pointer.
    EXPECT_EQ(r.source(), "\t.ORG\t00102H\n\t.WORD\tL0104\nL0104:\n\t.BYTE\t0AFh,08Fh\n");
}

}  // namespace

namespace {

// A file that starts like Intel HEX but breaks later is a raw image, unless
// the description asks for HEX: then its first bad line is named.
TEST(DescribedImage, BrokenIntelHex) {
    // 02+01+00+00+FF+AF is 1B1h, so the checksum should be 4Fh; the 00 given here is what the
    // reader must refuse.
    const std::string broken = ":02010000FFAF00\n:00000001FF\n";  // bad checksum on line 1
    described_setup s;
    s.file.assign(broken.begin(), broken.end());
    // This directive rules out the fallback to a raw image. The message then names the image file
    // and its line, not the description.
    s.desc = "HEX\n";
    described_output r;
    run_described(r, s);
    EXPECT_FALSE(r.ready);
    EXPECT_EQ(r.errors, "img.bin:1: bad checksum\n");

    // The first record now has its right checksum, 4Fh, so reading gets as far as the second. That
    // one has nine digits after the colon, where an end record has ten.
    const std::string late = ":02010000FFAF4F\n:0000001FF\n";  // line 2 is one digit short
    s.file.assign(late.begin(), late.end());
    // A new output for each run, because run_described appends to the warnings and fills the state
    // it is given.
    described_output r2;
    run_described(r2, s);
    EXPECT_EQ(r2.errors, "img.bin:2: bad record length\n");

    // The file is still the broken HEX text; just the description changes. Without the HEX line
    // the same bytes are accepted as a raw image.
    s.desc = "LOAD 0100\n";  // read as raw bytes from 0100h
    described_output r3;
    run_described(r3, s);
    // Must stop on failure, as the lines below reach into the prepared state through its
    // description pointer.
    ASSERT_TRUE(r3.ready) << r3.errors;
    EXPECT_EQ(r3.out.st.dsc->img.runs.size(), 1u);
    EXPECT_EQ(r3.out.st.dsc->img.runs[0].first, 0x0100);
    // The colon that opens the first record is now an ordinary image byte at the load address,
    // which proves that nothing was decoded.
    EXPECT_EQ(r3.out.st.image[0x0100], ':');
}

// CR LF line ends, lower-case keywords and numbers with a trailing H read
// like the plain form.
TEST(DescribedImage, LineEndsAndCase) {
    // CALL 0104h at 0100h, then RET at 0103h and at 0104h, so both names appear in the source:
    // MAIN at the entry, HELPER as call target and label.
    described_setup s;
    s.file = byte_list({0xD6, 0x01, 0x04, 0xAF, 0xAF});
    s.desc = "LOAD 0100\nENTRY 0100 MAIN \"start\"\nLABEL 0104 HELPER\n";
    described_output plain;
    run_described(plain, s);
    // Besides the line ends and the case, this text varies the blanks before and between words,
    // adds a ; comment after the quoted text and ends with an empty line. None of this may change
    // the source.
    s.desc = "load 100h\r\n  entry\t0100H main \"start\" ; the start\r\nLabel 104h helper\r\n\r\n";
    described_output crlf;
    run_described(crlf, s);
    ASSERT_TRUE(plain.ready && crlf.ready) << plain.errors << crlf.errors;
    // Keywords are read in either case, but a name keeps the case it was written in. The expected
    // text is therefore the plain source with its two names in lower case.
    std::string expect = plain.source();
    for (const char* from : {"MAIN", "HELPER"}) {
        std::string lower = from;
        // This shift is right for the letters A to Z alone. A digit or an underscore in a name
        // added to the list would be turned into another character.
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        // Ends because the lower-case text no longer matches the search. Both spellings have the
        // same length, so lower.size() is also the number of characters to replace.
        for (std::size_t at; (at = expect.find(from)) != std::string::npos;) expect.replace(at, lower.size(), lower);
    }
    EXPECT_EQ(crlf.source(), expect);
}

// A byte-order mark before the first directive is skipped; a+n may count
// the whole address space, and no byte more.
TEST(DescribedReader, ByteOrderMarkAndTheWholeAddressSpace) {
    // These cases call the reader directly, with no image loaded, so a range over the whole
    // address space can be checked without bytes to fill it. A range's last address is inclusive:
    // 0100+2 ends at 0101h and 0000+10000 at FFFFh. From 0001h the same count would end at 10000h
    // and runs past, while 10001 is refused as a count before any sum matters.
    const struct {
        // The byte-order mark is a separate literal in front of BYTES. Written as one, the B would
        // be read as a further hex digit of the last escape. On a later line the mark is not
        // skipped and becomes part of the directive's word.
        std::string text;
        std::string errors;
        // Compared for texts that read without an error; the 0 in the other rows is never looked
        // at.
        unsigned last;  // of the one range read
    } cases[] = {
        {"\xEF\xBB\xBF" "BYTES 0100+2\n", "", 0x0101},
        {"BYTES 0000+10000\n", "", 0xFFFF},
        {"BYTES 0001+10000\n", "d:1: range '0001+10000' runs past FFFFh\n", 0},
        {"BYTES 0000+10001\n", "d:1: bad range '0000+10001' (a-b or a+n)\n", 0},
        {"BYTES 0000-10000\n", "d:1: bad range '0000-10000' (a-b or a+n)\n", 0},
        {"LOAD 0\n\xEF\xBB\xBF" "BYTES 0100+2\n", "d:2: unknown directive '\xEF\xBB\xBF" "BYTES'\n", 0},
    };
    for (const auto& c : cases) {
        // New objects for each text, so nothing from the case before can count towards the one
        // range expected below.
        description desc;
        desc_messages msgs;
        read_description(c.text, "d", desc, msgs);
        std::string errors;
        // Each message brings its own newline, so joining them in order gives one string that also
        // shows a message too many.
        for (const std::string& e : msgs.errors) errors += e;
        EXPECT_EQ(errors, c.errors) << c.text;
        if (c.errors.empty()) {
            // Has to stop the test on a wrong count, since the next line takes the first range
            // without looking.
            ASSERT_EQ(desc.ranges.size(), 1u) << c.text;
            EXPECT_EQ(desc.ranges[0].last, c.last) << c.text;
        }
    }
}

}  // namespace
