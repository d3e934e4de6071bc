// The pass engine: reading the source in pieces, the listing forms, option t,
// continuation lines, phase and multi-definition checks, the location counter.
// Each test assembles a small source held in memory, both passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "assembler.hpp"

namespace {

struct result {
    std::string lst, obj, console;
    std::uint64_t errors = 0;
};

result assemble(const std::string& source, options opt = {}) {
    assembler a;
    a.opt = opt;
    assemble_source(a, source);
    return {std::string(a.lst.text()), std::string(a.obj.text()), std::string(a.console.text()), a.error_count};
}

// ---------------------------------------------------------------------------
// Reading the source.

TEST(ReadLine, PiecesOf127AndLineNumbers) {
    assembler a;
    const std::string longline = std::string(130, 'x') + "\n";
    const std::string source = "ab\n" + longline + "last";
    source_reader src{std::string_view(source)};
    ASSERT_TRUE(read_line(a, src));
    EXPECT_EQ(a.line, "ab\n");
    EXPECT_EQ(a.line_no, 1u);
    ASSERT_TRUE(read_line(a, src));
    EXPECT_EQ(a.line, std::string(127, 'x'));
    ASSERT_TRUE(read_line(a, src));
    EXPECT_EQ(a.line, "xxx\n");
    EXPECT_EQ(a.line_no, 3u);
    // the last line has no newline: the end is reached while reading it
    EXPECT_FALSE(read_line(a, src));
    src.rewind();
    ASSERT_TRUE(read_line(a, src));
    EXPECT_EQ(a.line, "ab\n");
}

TEST(ReadLine, CrBeforeNewlineIsDroppedBeforeTheCut) {
    assembler a;
    // 126 characters, CR, LF: one piece of 127 with its newline
    const std::string source = std::string(126, 'y') + "\r\n" + "a\rb\r\r\n" + "c\r";
    source_reader src{std::string_view(source)};
    ASSERT_TRUE(read_line(a, src));
    EXPECT_EQ(a.line, std::string(126, 'y') + "\n");
    ASSERT_TRUE(read_line(a, src));
    EXPECT_EQ(a.line, "a\rb\r\n");  // only the CR right before the newline goes
    EXPECT_FALSE(read_line(a, src));
}

TEST(ReadSource, FileAndPipeGiveTheWholeText) {
    // Longer than any single read, with CR LF pairs: read whole, from a file
    // that can be measured and from a pipe that cannot, the text is the same.
    std::string source;
    while (source.size() < 300000) source += " NOP ;" + std::to_string(source.size()) + "\r\n";
    char path[] = "/tmp/talma_read_source_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, source.data(), source.size()), static_cast<ssize_t>(source.size()));
    close(fd);

    std::FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    source_text text;
    EXPECT_TRUE(read_source(f, text));
    std::fclose(f);
    EXPECT_EQ(text.view(), source);
    const auto newlines = static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n'));
    EXPECT_EQ(text.newlines, newlines);

    std::FILE* pipe = popen((std::string("cat ") + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    source_text piped;
    piped.data.reset(new char[9]);
    piped.size = piped.capacity = 9;  // left over from an earlier read
    EXPECT_TRUE(read_source(pipe, piped));
    pclose(pipe);
    std::remove(path);
    EXPECT_EQ(piped.view(), source);
    EXPECT_EQ(piped.newlines, newlines);

    // Cut into lines, the CRs before the newlines are gone.
    assembler a;
    source_reader src{text.view()};
    std::string joined;
    while (read_line(a, src)) joined += a.line;
    std::string expected;
    for (char c : source)
        if (c != '\r') expected += c;
    EXPECT_EQ(joined, expected);
}

// The listing and object outputs: pieces of every size, from none to more
// than the sink's buffer holds, reach the file whole and in order, and a
// sink without a file keeps them all.
TEST(OutputSink, PiecesOfEverySizeReachTheFileInOrder) {
    std::string expected;
    std::vector<std::string> pieces;
    for (const std::size_t n : {0u, 1u, 7u, 56u, 1000u, 200000u, 300000u, 3u, 262144u, 1u, 70000u, 0u, 56u}) {
        std::string piece(n, '\0');
        for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<char>('a' + (pieces.size() + i) % 26);
        expected += piece;
        pieces.push_back(piece);
    }
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    sink to_file;
    to_file.file = f;
    sink kept;
    for (const std::string& piece : pieces) {
        to_file.put(piece);
        kept.put(piece);
    }
    to_file.flush();
    EXPECT_FALSE(to_file.failed);
    std::rewind(f);
    std::string written(expected.size() + 1, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), f));
    std::fclose(f);
    EXPECT_TRUE(written == expected) << written.size() << " of " << expected.size();
    EXPECT_TRUE(kept.text() == expected);
    kept.clear();
    kept.put("after");
    EXPECT_EQ(kept.text(), "after");
}

// ---------------------------------------------------------------------------
// Listing forms.

// The listing copies its fields and lines in pieces chosen by length; every
// length from none to past the longest line lands exactly, nothing around it touched.
TEST(Listing, CopiesOfEveryLengthAreExact) {
    std::string from(200, '\0');
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('!' + i % 90);
    for (std::size_t n = 0; n <= 130; ++n) {
        std::string to(n + 2, '#');
        copy_chars(to.data() + 1, from.data() + 3, n);
        EXPECT_EQ(to, "#" + from.substr(3, n) + "#") << n;
    }
}

TEST(Listing, FormsOfSimpleStatements) {
    result r = assemble(
        "; comment\n"
        "\n"
        "   \n"
        "ALONE\n"
        "  ;after blanks\n"
        "LOOP: NOP ;wait\n"
        " DI\n"
        " MOVE x,y ;z\n");
    EXPECT_EQ(r.lst,
              "00001               ; comment\n"
              "00002               \n"
              "00003                  \n"
              "00004               ALONE\n"
              "00005                 ;after blanks\n"
              "00006 0000 FF       LOOP     NOP                  ;wait\n"
              "00007 0001 8F                DI                   \n"
              "00008 0002 00                MOVE     x,y         ;z\n"
              "***** opcode error\n");
    // the unknown opcode is sized but not written
    EXPECT_EQ(r.obj, ":02000000FF8F70\n:00000001FF\n");
    EXPECT_EQ(r.errors, 1u);
    EXPECT_EQ(r.console, "00008  ***** opcode error\n");
}

TEST(Listing, ExampleLineIs56Characters) {
    result r = assemble(" .ORG 100H\n\nLOOP: NOP ;wait\n");
    const std::string line = "00003 0100 FF       LOOP     NOP                  ;wait\n";
    EXPECT_EQ(line.size(), 56u);
    EXPECT_NE(r.lst.find(line), std::string::npos) << r.lst;
}

TEST(Listing, DirectiveForms) {
    result r = assemble(
        "X .EQU 10\n"
        "ORG .ORG 100H\n"
        " .MACRO\n"
        "IN NOP\n"
        " .ENDM\n"
        " .ASCII ''\n"
        " .SETRP 20H\n"
        " .END\n");
    EXPECT_EQ(r.lst,
              "00001      000A     X        .EQU     10          \n"
              "00002 0100          ORG      .ORG     100H        \n"
              "00003                        .MACRO               \n"
              "***** reserved for future\n"
              "00004               IN       NOP                  \n"
              "00005                        .ENDM                \n"
              "***** reserved for future\n"
              "00006 0100                   .ASCII   ''          \n"
              "00007 0100                   .SETRP   20H         \n"
              "00008 0100                   .END                 \n");
    EXPECT_EQ(r.obj, ":00000001FF\n");
}

TEST(Listing, ContinuationLinesFollowTheErrors) {
    result r = assemble(" .BYTE 1,2,3,4,5,6,7,8,9 x\n NOP\n");
    EXPECT_EQ(r.lst,
              "00001 0000 01020304          .BYTE    1,2,3,4,5,6,7,8,9 x\n"
              "***** extra character after statement\n"
              "      0004 05060708\n"
              "      0008 09\n"
              "00002 0009 FF                NOP                  \n");
    EXPECT_EQ(r.obj, ":0A000000010203040506070809FFCA\n:00000001FF\n");
}

TEST(Listing, ManyDataBytes) {
    // Any number of data bytes: four on the line, then four per continuation line.
    std::string values;
    for (int i = 0; i < 40; ++i) values += (i ? "," : "") + std::to_string(i);
    result r = assemble(" .BYTE " + values.substr(0, 100) + "\n");
    const std::size_t count = static_cast<std::size_t>(std::count(values.begin(), values.begin() + 100, ',')) + 1;
    std::size_t continuation = 0;
    for (std::size_t p = r.lst.find("\n      "); p != std::string::npos; p = r.lst.find("\n      ", p + 1))
        ++continuation;
    EXPECT_EQ(continuation, (count - 4 + 3) / 4);
}

TEST(Listing, LongLineComesInPieces) {
    // The first 127 characters are a line without newline of its own, so its
    // listing line runs on into the next; the rest is scanned as a new line.
    const std::string piece1 = " NOP ;" + std::string(121, 'c');
    ASSERT_EQ(piece1.size(), 127u);
    result r = assemble(piece1 + "XX MOVE\n DI\n");
    EXPECT_EQ(r.lst, "00001 0000 FF                NOP                  ;" + std::string(121, 'c') +
                         "00002 0001 00       XX       MOVE                 \n"
                         "***** opcode error\n"
                         "00003 0002 8F                DI                   \n");
    EXPECT_EQ(r.console, "00002  ***** opcode error\n");
}

TEST(Listing, LastLineWithoutNewlineIsNotAssembled) {
    result r = assemble(" NOP\n DI");
    EXPECT_EQ(r.lst, "00001 0000 FF                NOP                  \n");
    EXPECT_EQ(r.obj, ":01000000FF00\n:00000001FF\n");
}

TEST(Listing, TruncationAt79Columns) {
    options opt;
    opt.opt_trunc = true;
    const std::string comment100 = ";" + std::string(48, 'c');  // listing line of 100 characters
    const std::string line100 = "00001 0000 FF                NOP                  " + comment100 + "\n";
    ASSERT_EQ(line100.size(), 100u);
    const std::string comment79 = ";" + std::string(28, 'd');  // 79 characters and the newline
    const std::string line80 = "00002 0001 FF                NOP                  " + comment79 + "\n";
    ASSERT_EQ(line80.size(), 80u);
    result r = assemble(" NOP " + comment100 + "\n NOP " + comment79 + "\n .BYTE 1,2,3,4,5,6,7,8,9,10,11,12 ;" +
                            std::string(60, 'e') + "\n",
                        opt);
    EXPECT_EQ(r.lst, line100.substr(0, 79) + "\n" + line80 +
                         ("00003 0002 01020304          .BYTE    1,2,3,4,5,6,7,8,9,10,11,12 ;" + std::string(60, 'e'))
                             .substr(0, 79) +
                         "\n      0006 05060708\n      000A 090A0B0C\n");
    result full = assemble(" NOP " + comment100 + "\n");
    EXPECT_EQ(full.lst, line100);
}

TEST(Listing, CrLfSourceListsLikeLfSource) {
    const std::string lf = "; c\nSTART: DI ;x\n .ASCII 'A B'\n\n .BYTE 1,2,3,4,5\nE .EQU START\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    result a = assemble(lf), b = assemble(crlf);
    EXPECT_EQ(a.lst, b.lst);
    EXPECT_EQ(a.obj, b.obj);
    EXPECT_EQ(a.errors, 0u);
}

TEST(Listing, MixedLineEndsAndPiecesListLikeLfSource) {
    // Pass 2 cuts the lines pass 1 read as they stand at the length pass 1
    // found; CRLF lines and pieces of long lines between them are read anew.
    const std::string long_comment = ";" + std::string(140, 'c');
    const std::string lf = "; c\nA: DI ;x\n NOP " + long_comment + "\n .BYTE 1,2\n\nB: JP A\n; d\n EI\n";
    std::string mixed;
    int n = 0;
    for (char c : lf) {
        if (c == '\n' && ++n % 2 == 1) mixed += '\r';
        mixed += c;
    }
    result a = assemble(lf), b = assemble(mixed);
    EXPECT_EQ(a.lst, b.lst);
    EXPECT_EQ(a.obj, b.obj);
    EXPECT_EQ(a.console, b.console);
    EXPECT_NE(a.lst.find("00008 "), std::string::npos);  // the long line counts as two
}

TEST(Listing, UnclosedQuoteKeepsTheLineEnd) {
    result r = assemble(" .BYTE 'A\n NOP\n");
    // the listing line of the first statement still ends with its own newline
    EXPECT_EQ(r.lst.substr(0, r.lst.find('\n') + 1), "00001 0000 41                .BYTE    'A          \n");
    EXPECT_NE(r.lst.find("00002 0001 FF"), std::string::npos);
}

TEST(Listing, ConsoleOption) {
    options opt;
    opt.opt_console = true;
    opt.opt_nolist = true;
    result r = assemble(" MOVE\n .BYTE 1,2,3,4,5\n", opt);
    EXPECT_EQ(r.lst, "");
    EXPECT_EQ(r.console,
              "00001 0000 00                MOVE                 \n"
              "***** opcode error\n"
              "00002 0001 01020304          .BYTE    1,2,3,4,5   \n"
              "      0005 05\n");
}

// ---------------------------------------------------------------------------
// Labels, phases, the location counter.

TEST(Labels, MultiDefinedOnEveryLine) {
    assembler a;
    assemble_source(a, "L NOP\nl NOP\nL: NOP\n");
    EXPECT_EQ(a.error_count, 3u);
    EXPECT_EQ(a.console.text(),
              "00001  ***** Multi defined label\n00002  ***** Multi defined label\n00003  ***** Multi defined label\n");
    int records = 0;
    for (symbol* s = a.symbols.head; s; s = sym_next(a, s)) {
        ++records;
        EXPECT_EQ(s->flags, SYM_DEFINED | SYM_MULTI);
    }
    EXPECT_EQ(records, 3);
    EXPECT_EQ(sym_find(a, "L", false)->line, 1u);
}

TEST(Labels, PhaseErrorAfterSizeChange) {
    // CNT is a register only from its .EQU on: pass 1 sizes INC CNT as an 8-bit
    // register (two bytes), pass 2 as a working register (one byte).
    result r = assemble(" INC CNT\nL1: NOP\nL2: NOP\nCNT .EQU R5\n");
    EXPECT_EQ(r.console,
              "00002  ***** Phase error between phases at 0001 (L1:0002)\n"
              "00003  ***** Phase error between phases at 0002 (L2:0003)\n");
}

TEST(Labels, FlagsAfterTheRun) {
    assembler a;
    assemble_source(a,
                    "START NOP\n"
                    "ORG .ORG 200H\n"
                    "CNT .EQU R5\n"
                    "UND .EQU NOWHERE\n"
                    "LATE .EQU LATER\n"
                    "LATER NOP\n"
                    "BLANK\n");
    auto flags = [&](const char* n, bool reg = false) { return sym_find(a, n, reg)->flags; };
    EXPECT_EQ(flags("START"), SYM_DEFINED);
    EXPECT_EQ(flags("ORG"), SYM_DEFINED | SYM_ORG);
    EXPECT_EQ(sym_find(a, "ORG", false)->value, 0x200);
    EXPECT_EQ(flags("CNT", true), SYM_DEFINED | SYM_REG | SYM_WREG | SYM_EQU);
    EXPECT_EQ(sym_find(a, "CNT", false), nullptr);
    EXPECT_EQ(flags("UND"), SYM_EQU);
    EXPECT_EQ(flags("LATE"), SYM_DEFINED | SYM_EQU);
    EXPECT_EQ(sym_find(a, "LATE", false)->value, 0x200);
    EXPECT_EQ(flags("BLANK"), SYM_DEFINED);
    EXPECT_EQ(sym_find(a, "BLANK", false)->value, 0x201);
    // only the undefined operand is an error (as a value and as a register);
    // the register label is not compared
    EXPECT_EQ(a.error_count, 2u);
}

TEST(Labels, LocationCounterWraps) {
    result r = assemble(" .ORG 0FFFEH\nA NOP\nB DECW RR2\nC NOP\n");
    EXPECT_NE(r.lst.find("00004 0001 FF       C"), std::string::npos) << r.lst;
    EXPECT_EQ(r.obj, ":02FFFE00FF8082\n:0200000002FFFD\n:00000001FF\n");
    EXPECT_EQ(r.errors, 0u);
}

TEST(Labels, EndDoesNotStopTheAssembly) {
    result r = assemble(" .END\n NOP\n");
    EXPECT_EQ(r.obj, ":01000000FF00\n:00000001FF\n");
}

TEST(Labels, NoObjectOption) {
    options opt;
    opt.opt_noobj = true;
    result r = assemble(" NOP\n", opt);
    EXPECT_EQ(r.obj, "");
    EXPECT_NE(r.lst, "");
}

}  // namespace
