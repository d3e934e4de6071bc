// quorra's listing in memory: the vector lines, the instruction lines of one,
// two and three bytes, the end of the listing, bytes past the end of the
// image, and lines leaving as they are produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "quorra.hpp"
#include "run_program.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

std::string listing(const bytes& image, std::uint8_t rp_offset = 0, bool srp_track = false) {
    decoder_settings settings;
    settings.style = target_style::plain;
    settings.rp_offset = rp_offset;
    settings.srp_track = srp_track;
    out_sink out;  // without a file: it only collects
    list_image(image, settings, out);
    return out.buf;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

// The instruction lines only (after "; reset start").
std::vector<std::string> insn_lines(const std::string& text) {
    const std::vector<std::string> all = lines_of(text);
    return std::vector<std::string>(all.begin() + 8, all.end());
}

// An image with zero vectors and `code` at 000Ch.
bytes image_with_code(const bytes& code) {
    bytes image(12 + code.size(), 0x00);
    std::copy(code.begin(), code.end(), image.begin() + 12);
    return image;
}

// The line listed for the instruction at `adr` when `code` stands there; the
// bytes before it are NOPs (FFh), so every address up to it starts a line.
std::string line_at(std::uint16_t adr, const bytes& code, std::uint8_t rp_offset = 0) {
    bytes image(adr, 0xFF);
    image.insert(image.end(), code.begin(), code.end());
    image.push_back(0x01);  // a significant byte after it, so the listing reaches it
    for (const std::string& line : lines_of(listing(image, rp_offset))) {
        char head[6];
        std::snprintf(head, sizeof head, "%04X ", adr);
        if (line.rfind(head, 0) == 0 && line.find(".WORD") == std::string::npos)
            return line;
    }
    return "(no line)";
}

TEST(ListingLines, ExamplesOfEachLength) {
    EXPECT_EQ(line_at(0x000C, {0xFF}), "000C FF      \tNOP\n");
    EXPECT_EQ(line_at(0x000D, {0xE6, 0xFC, 0x01}), "000D E6FC01\tLD\tFLAGS,#001h\t;flag  |C|Z|S|V|D|H|F2|F1\n");
    EXPECT_EQ(line_at(0x0010, {0x8B, 0xFE}), "0010 8BFE  \tJR\t0010\n");
    EXPECT_EQ(line_at(0x0010, {0x6B, 0x02}), "0010 6B02  \tJR\tZ,0014\n");
    EXPECT_EQ(line_at(0x0020, {0x8D, 0x00, 0x0C}), "0020 8D000C\tJP\t000C\n");
    EXPECT_EQ(line_at(0x0020, {0xD6, 0x12, 0x34}), "0020 D61234\tCALL\t1234\n");
    EXPECT_EQ(line_at(0x0030, {0x0F}), "0030 0F      \t???\n");
    EXPECT_EQ(line_at(0x0031, {0x0F}), "0031 0F      \t???\n");  // the next line after ??? is one byte on
}

TEST(ListingLines, ByteColumnShowsBytesAsRead) {
    // The register-pointer rule changes the text, never the bytes listed.
    EXPECT_EQ(line_at(0x0100, {0x30, 0x14}, 0x10), "0100 3014  \tJP\t@RR4\n");
    EXPECT_EQ(line_at(0x0100, {0xD4, 0x14}, 0x10), "0100 D414  \tCALL\t@RR4\n");
    EXPECT_EQ(line_at(0x0100, {0x80, 0x14}, 0x10), "0100 8014  \tDECW\tRR4\n");
    EXPECT_EQ(line_at(0x0100, {0xE4, 0x12, 0x15}, 0x10), "0100 E41215\tLD\tR5,R2\n");
}

TEST(ListingVectors, WordsAndNotes) {
    const std::vector<std::string> lines =
        lines_of(listing({0x01, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x0C, 0xFF, 0x00, 0x80, 0x01}));
    ASSERT_EQ(lines.size(), 8u);  // the vector bytes alone are listed as vectors only
    EXPECT_EQ(lines[0], "; irq vector\n");
    EXPECT_EQ(lines[1], "0000 0100\t.WORD\t0100\t;IRQ0: DAV0,IRQ0\n");
    EXPECT_EQ(lines[2], "0002 1234\t.WORD\t1234\t;IRQ1: DAV1,IRQ1\n");
    EXPECT_EQ(lines[3], "0004 ABCD\t.WORD\tABCD\t;IRQ2: DAV2,IRQ2,Tin\n");
    EXPECT_EQ(lines[4], "0006 000C\t.WORD\t000C\t;IRQ3: SERIAL IN,IRQ3\n");
    EXPECT_EQ(lines[5], "0008 FF00\t.WORD\tFF00\t;IRQ4: T0,SERIAL OUT\n");
    EXPECT_EQ(lines[6], "000A 8001\t.WORD\t8001\t;IRQ5: T1\n");
    EXPECT_EQ(lines[7], "; reset start\n");
}

// Every condition code after JR, and every control register with its note
// after CLR, as the listing shows them (the spaces inside the notes are part
// of the texts). The vector notes are checked with the vector lines above.
TEST(ListingTexts, ConditionsControlRegistersAndTheirNotes) {
    bytes code;
    for (unsigned cc = 0; cc < 16; ++cc) {
        code.push_back(static_cast<std::uint8_t>(cc << 4 | 0x0B));  // JR cc to the next line
        code.push_back(0x00);
    }
    for (unsigned n = 0xF0; n <= 0xFF; ++n) {
        code.push_back(0xB0);  // CLR
        code.push_back(static_cast<std::uint8_t>(n));
    }
    const std::vector<std::string> lines = insn_lines(listing(image_with_code(code)));
    const std::vector<std::string> want = {
        "000C 0B00  \tJR\tF,000E\n",
        "000E 1B00  \tJR\tLT,0010\n",
        "0010 2B00  \tJR\tLE,0012\n",
        "0012 3B00  \tJR\tULE,0014\n",
        "0014 4B00  \tJR\tOV,0016\n",
        "0016 5B00  \tJR\tMI,0018\n",
        "0018 6B00  \tJR\tZ,001A\n",
        "001A 7B00  \tJR\tC,001C\n",
        "001C 8B00  \tJR\t001E\n",  // "always" writes no condition
        "001E 9B00  \tJR\tGE,0020\n",
        "0020 AB00  \tJR\tGT,0022\n",
        "0022 BB00  \tJR\tUGT,0024\n",
        "0024 CB00  \tJR\tNOV,0026\n",
        "0026 DB00  \tJR\tPL,0028\n",
        "0028 EB00  \tJR\tNZ,002A\n",
        "002A FB00  \tJR\tNC,002C\n",
        "002C B0F0  \tCLR\tSIO\t;serial I/O\n",
        "002E B0F1  \tCLR\tTMR\t;TMR |Tout..|Tin..|enT1|ldT1|enT0|ldT0|\n",
        "0030 B0F2  \tCLR\tT1\t;timer/counter1\n",
        "0032 B0F3  \tCLR\tPRE1\t;PRE1|prescaler(1-64)|ext/int|cont/sgl|\n",
        "0034 B0F4  \tCLR\tT0\t;timer/counter0\n",
        "0036 B0F5  \tCLR\tPRE0\t;PRE0|prescaler(1-64)|notused|cont/sgl|\n",
        "0038 B0F6  \tCLR\tP2M\t;P2M | 1=input/0=output|\n",
        "003A B0F7  \tCLR\tP3M\t;P3M |PRTY|SER|DAV2|DAV1.|DAV0|X|P2-PU|\n",
        "003C B0F8  \tCLR\tP01M\t;P01M|A12-15|EMT|AD0-7|STK INT|A8-11|\n",
        "003E B0F9  \tCLR\tIPR\t;IPR |XX|3>5|grp pr..|0>2|4>1|grp pr|\n",
        "0040 B0FA  \tCLR\tIRQ\t;IRQ |XX|IRQ5-0|\n",
        "0042 B0FB  \tCLR\tIMR\t;IMR |EN|not|En IRQ5-0|\n",
        "0044 B0FC  \tCLR\tFLAGS\t;flag  |C|Z|S|V|D|H|F2|F1\n",
        "0046 B0FD  \tCLR\tRP\t;RP    |r7|r6|r5|r4|don't care..\n",
        "0048 B0FE  \tCLR\tSPH\t;stack |sp15-8|\n",
        "004A B0FF  \tCLR\tSPL\t;stack |sp 7-0|\n",
    };
    ASSERT_EQ(lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lines[i], want[i]);
}

TEST(ListingEnd, EmptyAndShortImages) {
    const std::string empty = listing({});
    EXPECT_EQ(empty,
              "; irq vector\n"
              "0000 FFFF\t.WORD\tFFFF\t;IRQ0: DAV0,IRQ0\n"
              "0002 FFFF\t.WORD\tFFFF\t;IRQ1: DAV1,IRQ1\n"
              "0004 FFFF\t.WORD\tFFFF\t;IRQ2: DAV2,IRQ2,Tin\n"
              "0006 FFFF\t.WORD\tFFFF\t;IRQ3: SERIAL IN,IRQ3\n"
              "0008 FFFF\t.WORD\tFFFF\t;IRQ4: T0,SERIAL OUT\n"
              "000A FFFF\t.WORD\tFFFF\t;IRQ5: T1\n"
              "; reset start\n");
    // Shorter than the vector table: the missing bytes read FFh, nothing more is listed.
    const std::vector<std::string> short_lines = lines_of(listing({0x12, 0x34, 0x56}));
    ASSERT_EQ(short_lines.size(), 8u);
    EXPECT_EQ(short_lines[1], "0000 1234\t.WORD\t1234\t;IRQ0: DAV0,IRQ0\n");
    EXPECT_EQ(short_lines[2], "0002 56FF\t.WORD\t56FF\t;IRQ1: DAV1,IRQ1\n");
    EXPECT_EQ(short_lines[3], "0004 FFFF\t.WORD\tFFFF\t;IRQ2: DAV2,IRQ2,Tin\n");
}

TEST(ListingEnd, TrailingFillIsNotListed) {
    // Only 00h and FFh from 000Ch on: vectors and the header only.
    bytes image = image_with_code(bytes(100, 0x00));
    image[0] = 0x12;
    image.insert(image.end(), 50, 0xFF);
    EXPECT_EQ(lines_of(listing(image)).size(), 8u);

    // The listing ends with the instruction that begins at or before `last`.
    const std::vector<std::string> lines = insn_lines(listing(image_with_code({0xFF, 0x8F, 0x00, 0x00, 0xFF, 0x00})));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "000D 8F      \tDI\n");
}

TEST(ListingEnd, LastInstructionTakesItsOperandsFromTheFill) {
    // The last significant byte opens a three-byte instruction: its operands
    // are the 00h bytes after it, or FFh past the end of the file.
    EXPECT_EQ(insn_lines(listing(image_with_code({0xE6, 0x00, 0x00, 0x00}))).back(),
              "000C E60000\tLD\tP0,#000h\n");
    EXPECT_EQ(insn_lines(listing(image_with_code({0xE6, 0x00}))).back(),
              "000C E600FF\tLD\tP0,#0FFh\n");
    EXPECT_EQ(insn_lines(listing(image_with_code({0xD6}))).back(), "000C D6FFFF\tCALL\tFFFF\n");
    EXPECT_EQ(insn_lines(listing(image_with_code({0xD6}))).size(), 1u);
}

TEST(ListingEnd, FullImageEndsAtTopWithoutWrapping) {
    // A 64 KiB image whose last significant byte is at FFFEh: the CALL there
    // takes FFh from FFFFh and FFh past the image, and the listing stops.
    bytes image(IMAGE_SIZE, 0xFF);
    image[0xFFFE] = 0xD6;
    std::vector<std::string> lines = insn_lines(listing(image));
    EXPECT_EQ(lines.back(), "FFFE D6FFFF\tCALL\tFFFF\n");
    EXPECT_EQ(lines.size(), 0xFFFEu - 0x000C + 1);

    // `last` at FFFFh: the one-byte instruction there is the last line.
    image[0xFFFE] = 0xFF;
    image[0xFFFF] = 0x8F;
    lines = insn_lines(listing(image));
    EXPECT_EQ(lines.back(), "FFFF 8F      \tDI\n");
    EXPECT_EQ(lines.size(), 0xFFFFu - 0x000C + 1);
}

TEST(ListingSrp, TrackedPointerFollowsTheListing) {
    const bytes image = image_with_code({0x18, 0x1F, 0x31, 0x10, 0x18, 0x1F, 0x31, 0x15, 0x18, 0x1F});
    std::vector<std::string> lines = insn_lines(listing(image, 0, true));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "000C 181F  \tLD\tR1,R31\n");
    EXPECT_EQ(lines[1], "000E 3110  \tSRP\t#010h\n");
    EXPECT_EQ(lines[2], "0010 181F  \tLD\tR1,R15\n");
    EXPECT_EQ(lines[4], "0014 181F  \tLD\tR1,R31\n");
    lines = insn_lines(listing(image, 0x10, false));  // untracked: the start value holds
    EXPECT_EQ(lines[0], "000C 181F  \tLD\tR1,R15\n");
    EXPECT_EQ(lines[4], "0014 181F  \tLD\tR1,R15\n");
}

TEST(ListingOutput, LinesLeaveWhileTheListingIsProduced) {
    bytes image(IMAGE_SIZE, 0x00);  // 65,524 lines of "DEC P0"
    image[0xFFFF] = 0x01;
    const std::string whole = listing(image);
    for (bool terminal : {false, true}) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        out_sink sink;
        sink_attach(sink, f, "t");
        sink.at_terminal = terminal;
        decoder_settings settings;
        settings.style = target_style::plain;
        list_image(image, settings, sink);
        // Before the end of the run a file holds all but the last part of a
        // block, a terminal every line.
        const std::string before_end = stream_text(f);
        EXPECT_EQ(before_end.size() + sink.buf.size(), whole.size()) << terminal;
        EXPECT_LT(sink.buf.size(), terminal ? 1u : 1u << 16) << terminal;
        ASSERT_TRUE(sink_end(sink));
        EXPECT_EQ(stream_text(f), whole) << terminal;
        std::fclose(f);
    }
}

}  // namespace
