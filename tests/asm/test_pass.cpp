// The pass engine: reading the source in pieces, the listing forms, option t,
// continuation lines, phase and multi-definition checks, the location counter.
// Each test assembles a small source held in memory, both passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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

// A line is everything up to its newline, whatever its length; a CR right
// before the line end is dropped; the last line may have no newline.
TEST(PlanLine, FindsTheLineEnd) {
    struct {
        std::string text;
        std::size_t length;
        std::uint8_t line_end;
    } cases[] = {
        {"ab\nnext", 2, 1},
        {"ab\r\nnext", 2, 2},
        {"a\rb\r\r\n", 4, 2},  // only the CR right before the newline goes
        {"ab", 2, 0},            // the text ends inside the line
        {"ab\r", 2, 1},          // ... after a CR, which goes as before a newline
        {"\n", 0, 1},
        {"\r\n", 0, 2},
        {std::string(300, 'x') + "\n", 300, 1},
    };
    for (const auto& c : cases) {
        const line_plan p = plan_line(c.text, 0);
        EXPECT_EQ(p.length, c.length) << c.text;
        EXPECT_EQ(p.line_end, c.line_end) << c.text;
    }
    // From the middle of a text: the line that starts there.
    EXPECT_EQ(plan_line("; c\n NOP ;x\n", 4).length, 7u);
}

// The packed plans read back as they were put, also with numbers that need
// more than one byte each and lines without fields between lines with them.
TEST(PlanStore, PlansReadBackAsPut) {
    const std::string long_line = "L" + std::string(200, 'A') + " " + std::string(70000, 'B') + "  " +
                                  std::string(300, 'C') + "   ;" + std::string(20000, 'c');
    // Comments that leave 255 and 256 characters after the fields: the
    // largest number one byte holds and the smallest that needs two.
    const std::string rest_255 = " NOP ;" + std::string(254, 'c');
    const std::string rest_256 = " NOP ;" + std::string(255, 'c');
    const std::string text = "\n   \n; comment\r\nLOOP: DJNZ R1,LOOP ;x\n" + long_line + "\n1X LD R1,R2 R3\n" + rest_255 +
                             "\n" + rest_256 + "\n NOP";
    plan_store store;
    std::vector<line_plan> put;
    std::uint32_t record = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        line_plan p = plan_line(text, pos);
        if (p.label_len) p.label_record = record += 1 + static_cast<std::uint32_t>(put.size()) * 1000;
        plan_put(store, p);
        put.push_back(p);
        pos += p.length + p.line_end;
    }
    ASSERT_EQ(put.size(), 9u);
    EXPECT_EQ(put[6].length - put[6].after, 255u);
    EXPECT_EQ(put[7].length - put[7].after, 256u);
    EXPECT_EQ(put[4].opcode_len, 70000u);
    EXPECT_EQ(put[4].operand_len, 300u);
    EXPECT_EQ(put[5].messages, SCAN_INVALID_LABEL | SCAN_EXTRA_TEXT);
    EXPECT_LE(store.size, 80u);  // a few bytes a line
    plan_reader reader{store.bytes.get()};
    for (const line_plan& p : put) EXPECT_TRUE(plan_get(reader) == p);
    EXPECT_EQ(reader.at, store.bytes.get() + store.size);
}

// The small form holds a plan whose label starts in column 1, whose other
// places in the line are all below 256 and whose label record is at most
// 255 past the last one (and not the last one's again); a plan just past any
// of those edges takes the large form. Both read back as put.
TEST(PlanStore, SmallFormAtItsEdges) {
    struct edge_case {
        std::string line;
        std::uint32_t record_step;  // 0: no label record
        bool small;
        bool same_record = false;   // the last plan's record again
    } cases[] = {
        {"L" + std::string(254, 'A'), 1, true},                        // a label of 255: places up to 255
        {"L" + std::string(255, 'A'), 1, false},                       // 256
        {" NOP ;" + std::string(249, 'c'), 0, true},                   // a line of 255
        {" NOP ;" + std::string(250, 'c'), 0, false},                  // 256
        {"X: LD R1,R2 ;" + std::string(42, 'c'), 255, true},
        {"X: NOP", 256, false},
        {"X: NOP", 0, false, true},
        {"X: NOP", 0, true},
        {" X: NOP", 1, false},                                         // an indented label
    };
    plan_store store;
    std::vector<line_plan> put;
    std::uint32_t record = 0;
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.line.size());
        line_plan p = plan_line(c.line, 0);
        ASSERT_EQ(p.length, c.line.size());
        if (c.record_step) p.label_record = record += c.record_step;
        if (c.same_record) p.label_record = record;
        const std::size_t before = store.size;
        plan_put(store, p);
        // The small form: ten bytes, the record's distance among them.
        if (c.small) {
            EXPECT_EQ(store.size - before, 10u);
        }
        put.push_back(p);
    }
    plan_reader reader{store.bytes.get()};
    for (const line_plan& p : put) EXPECT_TRUE(plan_get(reader) == p);
    EXPECT_EQ(reader.at, store.bytes.get() + store.size);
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
    EXPECT_EQ(read_source(f, text), read_result::read);
    std::fclose(f);
    EXPECT_EQ(text.view(), source);

    std::FILE* pipe = popen((std::string("cat ") + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    source_text piped;
    piped.data.reset(new char[9]);
    piped.size = piped.capacity = 9;  // left over from an earlier read
    EXPECT_EQ(read_source(pipe, piped), read_result::read);
    pclose(pipe);
    std::remove(path);
    EXPECT_EQ(piped.view(), source);
}

// The listing and object outputs: pieces of every size, from none to more
// than the sink's buffer holds, put or formed in the sink's room (in turns),
// reach the file whole and in order, and a sink without a file keeps them
// all.
TEST(OutputSink, PiecesOfEverySizeReachTheFileInOrder) {
    std::string expected;
    std::vector<std::string> pieces;
    for (const std::size_t n : {0u, 1u, 7u, 56u, 1000u, 200000u, 3u, 300000u, 262144u, 1u, 70000u, 262145u, 56u, 0u}) {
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
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::string& piece = pieces[k];
        for (sink* out : {&to_file, &kept}) {
            if (k % 2 == 0) {
                out->put(piece);
                continue;
            }
            char* room = out->reserve(piece.size() + 5);  // formed with more room than it keeps
            std::memset(room, '#', piece.size() + 5);
            if (!piece.empty()) std::memcpy(room, piece.data(), piece.size());
            out->commit(piece.size());
        }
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

// Every line is assembled once and listed on one listing line under one
// line number, whatever its length and whether or not it ends with a
// newline: a long comment, a long .BYTE list, the last line of a text
// without newline, DOS line ends. The line after it is still line 2.
TEST(Listing, LinesOfAnyLengthAndTheLastLine) {
    const std::string tail = "00002 0001 8F                DI                   \n";
    // A comment that would make a label and an opcode if the line were cut.
    auto comment_of = [](std::size_t line_length) {
        std::string c = " NOP ;";
        while (c.size() < line_length) c += (c.size() % 127 == 126) ? 'x' : (c.size() % 10 ? 'c' : ' ');
        return c;
    };
    struct listing_case {
        std::string source;
        std::string listing;
        std::string object;
    };
    std::vector<listing_case> cases;
    for (const std::size_t n : {126u, 127u, 128u, 300u, 100000u}) {
        const std::string line = comment_of(n);
        ASSERT_EQ(line.size(), n);
        const std::string listed = "00001 0000 FF                NOP                  " + line.substr(5) + "\n";
        cases.push_back({line + "\n DI\n", listed + tail, ":02000000FF8F70\n:00000001FF\n"});
        cases.push_back({line + "\r\n DI\r\n", listed + tail, ":02000000FF8F70\n:00000001FF\n"});
        cases.push_back({line + "\n DI", listed + tail, ":02000000FF8F70\n:00000001FF\n"});
    }
    // The last line without newline lists as it would with one.
    cases.push_back({" NOP\n DI", "00001 0000 FF                NOP                  \n" + tail,
                     ":02000000FF8F70\n:00000001FF\n"});
    cases.push_back({" NOP\r\n DI\r", "00001 0000 FF                NOP                  \n" + tail,
                     ":02000000FF8F70\n:00000001FF\n"});
    cases.push_back({" NOP\n; the end", "00001 0000 FF                NOP                  \n"
                                        "00002               ; the end\n",
                     ":01000000FF00\n:00000001FF\n"});
    // A .BYTE list of 300 characters: 75 bytes, four on the line, then continuation lines.
    std::string items, bytes;
    for (int i = 0; i < 75; ++i) items += (i ? "," : "") + std::string("0") + "123456789ABCDEF"[i % 15] + "H";
    ASSERT_EQ((" .BYTE " + items).size(), 306u);
    result data = assemble(" .BYTE " + items + "\n DI\n");
    EXPECT_EQ(data.lst.substr(0, 40), "00001 0000 01020304          .BYTE    01");
    EXPECT_EQ(std::count(data.lst.begin(), data.lst.end(), '\n'), 1 + 18 + 1) << data.lst;  // (75 - 4) / 4 rounded up
    EXPECT_NE(data.lst.find("\n00002 004B 8F "), std::string::npos);
    EXPECT_EQ(data.errors, 0u);
    for (const listing_case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 40) + "... (" + std::to_string(c.source.size()) + " characters)");
        result r = assemble(c.source);
        EXPECT_TRUE(r.lst == c.listing) << r.lst.substr(0, 300);
        EXPECT_EQ(r.obj, c.object);
        EXPECT_EQ(r.errors, 0u);
        EXPECT_EQ(r.console, "");
    }
}

// Line numbers count source lines: the listing shows them with five digits
// and more where needed, across the steps to five and to six digits.
TEST(Listing, LineNumbersAcrossTheirSteps) {
    std::string source;
    for (int i = 0; i < 100001; ++i) source += i % 2 ? "\n" : " NOP\n";
    result r = assemble(source);
    for (const char* line : {"09999 ", "10000 ", "99999 ", "100000 ", "100001 "})
        EXPECT_NE(r.lst.find(std::string("\n") + line), std::string::npos) << line;
    EXPECT_EQ(r.lst.substr(r.lst.size() - 75), "\n100000               \n"
                                               "100001 C350 FF                NOP                  \n");
}

// The number is written two digits at a time from the right: widths odd
// and even, zeros inside and in front, and the largest line number.
TEST(Listing, LineNumbersOfEveryWidth) {
    const struct {
        std::uint32_t line_no;
        const char* shown;
    } cases[] = {
        {1, "00001"},           {10, "00010"},           {909, "00909"},
        {99999, "99999"},       {100000, "100000"},      {1000001, "1000001"},
        {10203040, "10203040"}, {999999999, "999999999"}, {4294967295u, "4294967295"},
    };
    for (const auto& c : cases) {
        assembler a;
        a.pass = 2;
        a.line_no = c.line_no;
        a.line = "; x";
        a.form = listing_form::raw;
        list_statement(a);
        EXPECT_EQ(a.lst.text(), std::string(c.shown) + std::string(15, ' ') + "; x\n") << c.line_no;
    }
    // The number is kept as text from line to line: the next one is counted
    // up in it, across every carry, the same one is used again (the lines of
    // an expansion), and one that goes back or jumps is written anew.
    assembler a;
    a.pass = 2;
    a.line = "; x";
    a.form = listing_form::raw;
    std::string expected;
    for (const auto& c : cases) {
        const std::string before = strfmt("%05u", c.line_no - 1);
        for (const std::uint32_t n : {c.line_no - 1, c.line_no, c.line_no, 7u}) {
            a.line_no = n;
            list_statement(a);
            expected += (n == 7 ? std::string("00007") : n == c.line_no ? std::string(c.shown) : before) +
                        std::string(15, ' ') + "; x\n";
        }
    }
    EXPECT_EQ(a.lst.text(), expected);
}

// A statement's line is formed in pieces of 16 characters where its fields
// are short and the line has at most 128 characters, and field by field
// otherwise: either way in the format's columns. Fields on either side of a
// piece, labels on either side of their column, lines on either side of 128
// characters and of the lengths a short line is staged in (3, 4, 8, 16),
// comments of every length around a piece.
TEST(Listing, ShortFieldPiecesAtTheirLimits) {
    auto name_of = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
        return s;
    };
    auto comment_of = [](std::size_t n) {
        std::string s = n ? ";" : "";
        while (s.size() < n) s += static_cast<char>('a' + s.size() % 26);
        return s;
    };
    // an operand of n characters whose value is 0: 0+0+0 or 00+0+0
    auto zero_of = [](std::size_t n) {
        std::string s = n % 2 ? "0" : "00";
        while (s.size() < n) s += "+0";
        return s;
    };
    struct listing_case {
        std::string source, line;
    };
    std::vector<listing_case> cases;
    auto jp = [&](const std::string& label, const std::string& operand, const std::string& comment) {
        const std::string source =
            (label.empty() ? "" : label + ":") + " JP " + operand + (comment.empty() ? "" : " " + comment);
        cases.push_back({source, strfmt("00002 0000 8D0000   %-8s %-8s %-11s %s\n", label.c_str(), "JP",
                                        operand.c_str(), comment.c_str())});
    };
    for (const std::size_t label : {0u, 1u, 8u, 9u, 15u, 16u, 17u, 32u})
        for (const std::size_t operand : {1u, 11u, 15u, 16u, 17u, 31u, 32u, 33u})
            for (const std::size_t comment : {0u, 1u, 15u, 16u, 17u, 60u}) jp(name_of(label), zero_of(operand), comment_of(comment));
    for (const std::size_t comment : {121u, 122u, 123u}) jp("", "0", comment_of(comment));  // lines of 127 to 129
    ASSERT_EQ(cases[cases.size() - 2].source.size(), 128u);
    // short lines, of 3 to 19 characters
    for (std::size_t comment = 0; comment < 16; ++comment) {
        const std::string c = comment_of(comment);
        cases.push_back({" DI" + (c.empty() ? "" : " " + c),
                         strfmt("00002 0000 8F                DI       %-11s %s\n", "", c.c_str())});
    }
    cases.push_back({" NOP", "00002 0000 FF                NOP                  \n"});
    for (const listing_case& c : cases) {
        // after a first line, so that the sink has room for the pieces
        result r = assemble("; x\n" + c.source + "\n");
        EXPECT_EQ(r.lst, "00001               ; x\n" + c.line) << c.source;
        EXPECT_EQ(r.errors, 0u) << c.source;
    }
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
    // LF and CR LF lines mixed, a long line among them.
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
    EXPECT_NE(a.lst.find("00008 "), std::string::npos);
    EXPECT_EQ(a.lst.find("00009 "), std::string::npos);  // the long line is one line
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

// The line right after a collection, a skip or a branch that is not
// assembled ends (at its directive or with the end of its file or
// expansion) is assembled, and the line right after one begins is not.
TEST(LineState, TheLineAfterAStateChangeFollowsIt) {
    struct state_case {
        const char* source;
        const char* object;
    } cases[] = {
        {" .IF 0\n NOP\n .ENDIF\n DI\n .IF 0\n EI\n .ELSE\n RET\n .ENDIF\n", ":028FAF"},
        {" .MACRO\n NOP\n .ENDM\n DI\n", ":018F"},                       // the reserved skip
        {"M .MACRO\n NOP\n .ENDM\n DI\n M\n EI\n", ":038FFF9F"},        // a definition
        {" .REPT 2\n NOP\n .ENDR\n DI\n", ":03FFFF8F"},
        {"M .MACRO\n .IF 0\n .ENDM\n M\n DI\n", ":018F"},              // a block the expansion leaves open
        {"E .MACRO\n .IF 1\n NOP\n .EXITM\n .ENDIF\n .ENDM\n E\n DI\n", ":02FF8F"},
        {" .REPT 2\n .IF 0\n .ENDR\n DI\n", ":018F"},
        {" .INCLUDE 'open.inc'\n DI\n", ":018F"},                      // a block the file leaves open
        {" .INCLUDE 'macro.inc'\n DI\n", ":018F"},                     // a definition the file leaves open
    };
    const std::map<std::string, std::string, std::less<>> files{{"open.inc", " .IF 0\n NOP\n"},
                                                                {"macro.inc", "M .MACRO\n NOP\n"}};
    for (const state_case& c : cases) {
        assembler a;
        a.source.memory_files = &files;
        assemble_source(a, c.source);
        const std::string obj(a.obj.text());
        // The data record's length, then after its address and type its bytes.
        const std::string want(c.object);
        ASSERT_GE(obj.size(), 9 + want.size() - 3) << c.source;
        EXPECT_EQ(obj.substr(0, 3) + obj.substr(9, want.size() - 3), want) << c.source << a.lst.text();
    }
}

// ---------------------------------------------------------------------------
// Labels, phases, the location counter.

TEST(Labels, MultiDefinedOnEveryLine) {
    // A record per definition only where the symbol list shows them; the
    // messages are the same either way.
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        assembler a;
        a.opt.opt_symlist = listed;
        assemble_source(a, "L NOP\nl NOP\nL: NOP\n");
        EXPECT_EQ(a.error_count, 3u);
        EXPECT_EQ(a.console.text(),
                  "00001  ***** Multi defined label\n00002  ***** Multi defined label\n00003  ***** Multi defined label\n");
        int records = 0;
        for (symbol* s = a.symbols.head; s; s = sym_next(a, s)) {
            ++records;
            EXPECT_EQ(s->flags, SYM_DEFINED | SYM_MULTI);
        }
        EXPECT_EQ(records, listed ? 3 : 1);
        EXPECT_EQ(sym_find(a, "L", false)->line, 1u);
    }
}

TEST(Labels, ARepeatedNameThatAnEquMovesKeepsEveryRecord) {
    // Pass 2's .EQU moves the first record of X into the register space, and
    // the next one of the name is what the later lines find: each repeat
    // needs its record, so pass 1 runs again with one for every definition.
    // The listing is the one of a run with a record per definition.
    const char* source = "X: NOP\nX: NOP\nX .EQU R5\nX .ORG 100h\n JP X\n";
    assembler listed, plain;
    listed.opt.opt_symlist = true;
    assemble_source(listed, source);
    assemble_source(plain, source);
    EXPECT_EQ(plain.console.text(), listed.console.text());
    EXPECT_EQ(plain.error_count, 4u);
    EXPECT_TRUE(plain.every_label_record);
}

TEST(Labels, PhaseErrorAfterSizeChange) {
    // CNT is a register only from its .EQU on: pass 1 sizes INC CNT as an 8-bit
    // register (two bytes), pass 2 as a working register (one byte).
    result r = assemble(" INC CNT\nL1: NOP\nL2: NOP\nCNT .EQU R5\n");
    EXPECT_EQ(r.console,
              "00002  ***** Phase error between phases at 0001 (L1:0002)\n"
              "00003  ***** Phase error between phases at 0002 (L2:0003)\n");
}

// Pass 2 finds every kind of label that pass 1 defined: a name packed in
// its key word (ten characters), one hashed (eleven), a local label (its
// routine's name in front) and one cut to 32 characters all name
// themselves in the phase message. Pass 1 makes the label of an instruction
// defined at once, but not one of an .EQU, whose operand comes first.
TEST(Labels, EveryKindOfNameFoundByItsRecord) {
    assembler a;
    a.check_plans = true;
    const std::string cut(40, 'B');
    assemble_source(a, " INC CNT\nTenchars_0: NOP\nElevenchar0: NOP\n.loc: NOP\n" + cut +
                           ": NOP\nSELF .EQU SELF\nCNT .EQU R5\n JR .loc\n");
    EXPECT_EQ(a.console.text(),
              "00002  ***** Phase error between phases at 0001 (Tenchars_0:0002)\n"
              "00003  ***** Phase error between phases at 0002 (Elevenchar0:0003)\n"
              "00004  ***** Phase error between phases at 0003 (Elevenchar0.loc:0004)\n"
              "00005  ***** Phase error between phases at 0004 (" +
                  cut.substr(0, 32) +
                  ":0005)\n"
                  "00006  ***** register name error\n"
                  "00006  ***** Undefined label\n");
    EXPECT_EQ(sym_find(a, "TENCHARS_0", false)->flags, SYM_DEFINED);
    EXPECT_EQ(sym_find(a, "SELF", false)->flags, SYM_EQU);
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
