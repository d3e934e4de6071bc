// vendrik -aFILE end to end: small programs assembled by talma at 0800h,
// given to vendrik as raw images with -l0800 and nothing else; the draft
// description file it writes, the source with the sure proposals applied,
// and the exact round trip with the draft.
#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus_dir.hpp"
#include "describe.hpp"
#include "roundtrip_util.hpp"
#include "run_program.hpp"

namespace {

// Assembles `source` (placed at 0800h) and returns the bytes from 0800h on.
std::vector<std::uint8_t> assemble_at_0800(const std::string& source) {
    scratch_dir dir;
    write_file(dir.file("p.asm"), "\t.ORG\t0800H\n" + source + "\t.END\n");
    program_result t = run_program(TALMA_PATH, {"p"}, dir.path());
    EXPECT_EQ(t.status, 0) << read_file(dir.file("p.lst"));
    rt::hex_image hex = rt::parse_intel_hex(read_file(dir.file("p.hex")));
    EXPECT_TRUE(hex.ok) << hex.error;
    std::vector<std::uint8_t> bytes;
    for (unsigned a = 0x0800; a < 0x10000 && hex.written[a]; ++a)
        bytes.push_back(hex.mem[a]);
    return bytes;
}

struct analysed {
    program_result run;
    std::string draft;
    std::string source;
};

// vendrik IMG -l0800 -aDRAFT (with `extra` options), the source to a file.
analysed analyse(const std::vector<std::uint8_t>& image, const std::vector<std::string>& extra = {},
                 const std::string& given = "") {
    scratch_dir dir;
    write_file(dir.file("img.bin"), rt::to_string(image));
    std::vector<std::string> args{"img.bin", "-l0800", "-f", "-adraft.desc"};
    if (!given.empty()) {
        write_file(dir.file("given.desc"), given);
        args.push_back("-igiven.desc");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    analysed a;
    a.run = run_program(VENDRIK_PATH, args, dir.path());
    a.draft = read_file(dir.file("draft.desc"));
    a.source = read_file(dir.file("img.ASM"));
    return a;
}

// The draft read back as a description file of the image: its messages.
std::string read_back_errors(const std::string& draft, const std::vector<std::uint8_t>& image) {
    description desc;
    desc_messages msgs;
    read_description(draft, "draft.desc", desc, msgs);
    loaded_image img;
    load_request req;
    req.has_load = true;
    req.load = 0x0800;
    if (load_image(image, req, "img.bin", img, msgs))
        check_description(desc, img, msgs);
    std::string all;
    for (const std::string& m : msgs.errors)
        all += m;
    return all;
}

// The lines of the draft that are applied (not comments), without their evidence.
std::vector<std::string> applied_lines(const std::string& draft) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < draft.size()) {
        std::size_t end = draft.find('\n', pos);
        std::string line = draft.substr(pos, end - pos);
        pos = end == std::string::npos ? draft.size() : end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        out.push_back(line.substr(0, line.find('\t')));
    }
    return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// vendrik -e -f -iDRAFT and talma -r give back the image's bytes (loaded
// at `load`), without a message; the source goes to `source` when given.
void expect_exact_round_trip(const std::vector<std::uint8_t>& image, const std::string& draft,
                             unsigned load = 0x0800, std::string* source = nullptr) {
    scratch_dir dir;
    write_file(dir.file("img.bin"), rt::to_string(image));
    write_file(dir.file("draft.desc"), draft);
    program_result v = run_program(VENDRIK_PATH, {"img.bin", "-e", "-f", "-idraft.desc"}, dir.path());
    if (source)
        *source = read_file(dir.file("img.ASM"));
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.err, "");
    program_result t = run_program(TALMA_PATH, {"img.ASM", "-r"}, dir.path());
    EXPECT_EQ(t.status, 0) << read_file(dir.file("img.lst"));
    rt::hex_image hex = rt::parse_intel_hex(read_file(dir.file("img.hex")));
    ASSERT_TRUE(hex.ok) << hex.error;
    std::size_t end = image.size();  // the loaded bytes: a raw image's trailing 00h and FFh are not
    while (end > 0 && (image[end - 1] == 0x00 || image[end - 1] == 0xFF))
        --end;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < end; ++i)
        differ += !hex.written[load + i] || hex.mem[load + i] != image[i];
    EXPECT_EQ(differ, 0u);
}

// A dispatcher: the table's address into rr4, an even index added, the
// entry read with LDCI into rr6 and entered with JP @rr6.
const std::string dispatch_source =
    "\tLD\tR3,#2\n"
    "\tLD\tR4,#^HB(table)\n"
    "\tLD\tR5,#^LB(table)\n"
    "\tADD\tR5,R3\n"
    "\tADC\tR4,#0\n"
    "\tLD\tR2,#6\n"
    "\tLDCI\t@R2,@RR4\n"
    "\tLDCI\t@R2,@RR4\n"
    "\tJP\t@RR6\n"
    "table:\t.WORD\tfirst,second,third\n"
    "first:\tINC\tR1\n\tRET\n"
    "second:\tDEC\tR1\n\tRET\n"
    "third:\tCLR\tR1\n\tJR\tfirst\n";

TEST(Discover, TableOfCodeAddressesIsFoundAppliedAndRoundTrips) {
    const std::vector<std::uint8_t> image = assemble_at_0800(dispatch_source);
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::vector<std::string> lines = applied_lines(a.draft);
    EXPECT_TRUE(has_line(lines, "LOAD 0800"));
    EXPECT_TRUE(has_line(lines, "ENTRY 0800"));
    EXPECT_TRUE(has_line(lines, "CODEPTR 0813-0818")) << a.draft;
    EXPECT_NE(a.draft.find("CODEPTR 0813-0818\t; sure: address loaded into rr4 at 0802h with an index added, read by LDCI at 080Dh, "
                           "entered by JP @rr6 at 0811h; 3 targets, all decode\n"),
              std::string::npos)
        << a.draft;
    // Applied in the same run: the three targets are code with labels.
    EXPECT_NE(a.source.find("\t.WORD\tL0819,L081B,L081E\n"), std::string::npos) << a.source;
    EXPECT_NE(a.source.find("L081E:\tCLR\t"), std::string::npos) << a.source;
    EXPECT_EQ(a.run.out.substr(a.run.out.rfind("analysis:")),
              "analysis: 1 pointer table, 4 entries, 0 texts, 0 inline routines; code 28 of 34 bytes\n"
              "bytes: code 28, data 6, text 0, unreached 0\n");
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, CommandTableOfKeysAndHandlers) {
    // Each row is a command letter and its handler's address; 00h ends the table.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tLD\tR6,#^HB(cmds)\n\tLD\tR7,#^LB(cmds)\n"
        "next:\tLDC\tR8,@RR6\n\tINCW\tRR6\n\tCP\tR8,#0\n\tJR\tEQ,done\n"
        "\tLDC\tR10,@RR6\n\tINCW\tRR6\n\tLDC\tR11,@RR6\n\tINCW\tRR6\n"
        "\tCP\tR8,R9\n\tJR\tNE,next\n\tCALL\t@RR10\n"
        "done:\tRET\n"
        "cmds:\t.ASCII\t'A'\n\t.WORD\tcmd_a\n\t.ASCII\t'B'\n\t.WORD\tcmd_b\n\t.BYTE\t0\n"
        "cmd_a:\tINC\tR1\n\tRET\n"
        "cmd_b:\tDEC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("ROWS 081C-0821 1\t; sure: address loaded into rr6 at 0800h, read by LDC at 0804h, "
                           "entered by CALL @rr10 at 0819h; 2 rows of a key byte and a code address, ended by 00h, "
                           "all decode\n"),
              std::string::npos)
        << a.draft;
    // The rows' addresses are start points of the ROWS line itself.
    EXPECT_NE(a.source.find("L0823:\tINC\tR1\n"), std::string::npos) << a.source;
    EXPECT_NE(a.source.find("L0825:\tDEC\t"), std::string::npos) << a.source;
    EXPECT_NE(a.run.out.find("analysis: 1 pointer table, 3 entries, "), std::string::npos) << a.run.out;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

// What keeps data from being claimed as code: each case lacks one piece of
// the evidence, and no CODEPTR is applied.
struct weak_case {
    const char* name;
    std::string source;
    std::string not_wanted;  // an applied line that must not appear
};

class WeakEvidence : public testing::TestWithParam<weak_case> {};

TEST_P(WeakEvidence, StaysData) {
    const std::vector<std::uint8_t> image = assemble_at_0800(GetParam().source);
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_FALSE(has_line(applied_lines(a.draft), GetParam().not_wanted)) << a.draft;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

INSTANTIATE_TEST_SUITE_P(
    Discover, WeakEvidence,
    testing::Values(
        // Read through the pair, but nothing enters what was read: no table of code.
        weak_case{"no_indirect_transfer",
                  "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDC\tR6,@RR4\n\tRET\n"
                  "table:\t.WORD\tfirst,first\nfirst:\tRET\n",
                  "CODEPTR 0807-080A"},
        // Entered through a pair, but the address was never loaded into the pair read.
        weak_case{"no_pair_load",
                  "\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n\tJP\t@RR6\n"
                  "table:\t.WORD\tfirst,first\nfirst:\tRET\n",
                  "CODEPTR 0808-080B"},
        // The second target runs into an invalid opcode: only a likely table of one.
        weak_case{"a_target_does_not_decode",
                  "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n"
                  "\tJP\t@RR6\ntable:\t.WORD\tfirst,bad\nfirst:\tRET\nbad:\t.BYTE\t0FH\n",
                  "CODEPTR 080E-0811"},
        // A target outside the loaded image.
        weak_case{"a_target_outside_the_image",
                  "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n"
                  "\tJP\t@RR6\ntable:\t.WORD\t4000H,4000H\n\tRET\n",
                  "CODEPTR 080E-0811"},
        // A block whose first byte does not decode cleanly gives a likely entry only.
        weak_case{"first_byte_invalid", "\t.BYTE\t0FH\n\tRET\n", "ENTRY 0800"}),
    [](const testing::TestParamInfo<weak_case>& info) { return std::string(info.param.name); });

// A table whose words include addresses in RAM (slots the program fills)
// and words of the table itself: those are labels only (DATAPTR), the table
// goes on past them to the code addresses after them, and the draft reads
// back without a message and round-trips. Words of labels only with fewer
// than two code addresses after them, a run of more than four, a word into
// the middle of another, or a table that begins with one end the table
// before them.
struct label_word_case {
    const char* name;
    std::string words;                // the .WORD operands of the table at 080Ch
    std::vector<std::string> tables;  // the applied lines of the table, in order
};

class LabelWords : public testing::TestWithParam<label_word_case> {};

TEST_P(LabelWords, InATableOfCodeAddresses) {
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n"
        "\tJP\t@RR6\ntable:\t.WORD\t" + GetParam().words + "\nfirst:\tINC\tR1\n\tRET\nsecond:\tDEC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    std::vector<std::string> tables;
    for (const std::string& l : applied_lines(a.draft))
        if (l.rfind("CODEPTR", 0) == 0 || l.rfind("DATAPTR", 0) == 0)
            tables.push_back(l);
    EXPECT_EQ(tables, GetParam().tables) << a.draft;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

INSTANTIATE_TEST_SUITE_P(
    Discover, LabelWords,
    testing::Values(
        label_word_case{"ram_slot_and_the_table_itself", "first,second,0FD00H,table,second,first",
                        {"CODEPTR 080C-080F", "DATAPTR 0810-0813", "CODEPTR 0814-0817"}},
        label_word_case{"a_slot_first", "0FD00H,first,second", {}},
        label_word_case{"slots_after_the_last_code_address", "first,second,0FD00H,0FD02H",
                        {"CODEPTR 080C-080F"}},
        label_word_case{"one_code_address_after_the_slot", "first,second,0FD00H,first", {"CODEPTR 080C-080F"}},
        label_word_case{"five_slots_in_a_row", "first,second,0FD00H,0FD00H,0FD00H,0FD00H,0FD00H,first,second",
                        {"CODEPTR 080C-080F"}},
        label_word_case{"into_the_middle_of_a_word", "first,second,table+1,first,second", {"CODEPTR 080C-080F"}}),
    [](const testing::TestParamInfo<label_word_case>& info) { return std::string(info.param.name); });

TEST(Discover, JumpSlotsBecomeEntriesAndTheCodeAfterThem) {
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tJP\t4000H\n\tJP\tone\n\tJP\t@RR4\n\tNOP\n"
        "\tLD\tR1,#1\n\tRET\n"
        "one:\tINC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::vector<std::string> lines = applied_lines(a.draft);
    for (const char* l : {"ENTRY 0800", "ENTRY 0803", "ENTRY 0806", "ENTRY 0809"})
        EXPECT_TRUE(has_line(lines, l)) << l << "\n" << a.draft;
    EXPECT_NE(a.draft.find("ENTRY 0803\t; sure: a JP in the jump slots at 0800h-0808h, one every 3 bytes\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.source.find("L0809:\tLD\tR1,#001h\n"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, ARowOfJumpSlotsThatTheTraceReachedIsEntered) {
    // The program calls its second slot only; the other two are entries as well.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tCALL\tslot2\n\tRET\n"
        "\tJP\tone\nslot2:\tJP\ttwo\n\tJP\tthree\n"
        "one:\tINC\tR1\n\tRET\n"
        "two:\tDEC\tR1\n\tRET\n"
        "three:\tCLR\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::vector<std::string> lines = applied_lines(a.draft);
    for (const char* l : {"ENTRY 0804", "ENTRY 080A"})
        EXPECT_TRUE(has_line(lines, l)) << l << "\n" << a.draft;
    EXPECT_FALSE(has_line(lines, "ENTRY 0807")) << a.draft;  // a start point already
    EXPECT_NE(a.source.find("L080D:\tINC\tR1\n"), std::string::npos) << a.source;
    EXPECT_NE(a.source.find("L0812:\tCLR\t"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, JumpSlotsAtTheResetAddressStayOutOfTheVectorTable) {
    // An image at 0000h whose vector words happen to read as JP slots and
    // whose reset address holds a JP @rr and NOP: the slot run found at
    // 000Ch must not reach back into 0000h-000Bh, or the draft cannot be read.
    const std::vector<std::uint8_t> image{0x8D, 0x00, 0x0F, 0x8D, 0x00, 0x0F, 0x8D, 0x00, 0x0F,
                                          0x8D, 0x00, 0x0F, 0x30, 0x56, 0xFF, 0x8B, 0xFE};
    scratch_dir dir;
    write_file(dir.file("img.bin"), rt::to_string(image));
    program_result v = run_program(VENDRIK_PATH, {"img.bin", "-f", "-adraft.desc"}, dir.path());
    ASSERT_EQ(v.status, 0) << v.err;
    const std::string draft = read_file(dir.file("draft.desc"));
    for (const char* l : {"ENTRY 0000", "ENTRY 0003", "ENTRY 0006", "ENTRY 0009"})
        EXPECT_FALSE(has_line(applied_lines(draft), l)) << l << "\n" << draft;
    expect_exact_round_trip(image, draft, 0x0000);
}

TEST(Discover, TableEndsWhereTracedCodeBegins) {
    // The routine after the table begins with 08h 16h, which reads as the
    // address of `first`; the trace has decoded it as code, so the table ends before it.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tCALL\tthird\n"
        "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n"
        "\tJP\t@RR6\n"
        "table:\t.WORD\tfirst,second\n"
        "third:\tLD\tR0,R22\n\tRET\n"
        "first:\tINC\tR1\n\tRET\n"
        "second:\tDEC\tR1\n\tRET\n");
    ASSERT_EQ(image[0x13], 0x08);
    ASSERT_EQ(image[0x14], 0x16);
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_TRUE(has_line(applied_lines(a.draft), "CODEPTR 080F-0812")) << a.draft;
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, FillAndTheCodeAfterItAreLikelyOnly) {
    const std::vector<std::uint8_t> image =
        assemble_at_0800("\tINC\tR1\n\tRET\n\t.BYTE\t0FFH,0FFH,0FFH,0FFH,0FFH,0FFH\nother:\tDEC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("; BYTES 0802-0807\t; likely: 6 bytes of FFh fill (they also decode as NOP)\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.draft.find("; ENTRY 0808\t; likely: the code after FFh fill, decodes up to a RET, JP or JR\n"),
              std::string::npos)
        << a.draft;
    // Not applied: the bytes after the fill stay data.
    EXPECT_EQ(a.source.find("\tDEC\t"), std::string::npos) << a.source;
    EXPECT_NE(a.run.out.find(", 2 likely proposals not applied; code 2 of 11 bytes\n"), std::string::npos)
        << a.run.out;
    // Taken up by the user, the two lines read back without a message.
    std::string edited = a.draft;
    for (const char* line : {"; BYTES 0802", "; ENTRY 0808"})
        edited.erase(edited.find(line), 2);
    EXPECT_EQ(read_back_errors(edited, image), "");
    std::string source;
    expect_exact_round_trip(image, edited, 0x0800, &source);
    EXPECT_NE(source.find("L0808:\tDEC\t"), std::string::npos) << source;
}

// Sure never claims data: a proposal whose code runs into a text (printable
// characters ended by 00h) is only likely, and its line gives both reasons.
TEST(Discover, CodeThatRunsIntoATextIsLikelyOnly) {
    // Three jump slots, then a text where "the code after the slots" would begin.
    const std::vector<std::uint8_t> image =
        assemble_at_0800("\tJP\tone\n\tJP\tone\n\tJP\tone\n\t.ASCII\t'@ABDEFHIJ'\n\t.BYTE\t0\n"
                         "one:\tINC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_FALSE(has_line(applied_lines(a.draft), "ENTRY 0809")) << a.draft;
    EXPECT_NE(a.draft.find("; ENTRY 0809\t; likely: the code after the jump slots, decodes up to a RET, JP or JR; "
                           "but its code runs into the text at 0809h-0811h (9 characters ended by 00h)\n"),
              std::string::npos)
        << a.draft;
    expect_exact_round_trip(image, a.draft);
}

// The case that showed it: es4.0 with its font routine's jump slots at
// 17F4h given; 1800h-182Fh is a table of characters, never code.
TEST(Discover, Es40TextAfterTheJumpSlotsStaysData) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(corpus_dir()) / "es4.0_0800.bin";
    if (!fs::exists(bin))
        GTEST_SKIP() << corpus_missing(corpus_dir());
    const std::vector<std::uint8_t> image = rt::to_bytes(read_file(bin.string()));
    analysed a = analyse(image, {}, "LOAD 0800\nENTRY 17F4\n");
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::vector<std::string> lines = applied_lines(a.draft);
    EXPECT_TRUE(has_line(lines, "ENTRY 17FD")) << a.draft;
    EXPECT_FALSE(has_line(lines, "ENTRY 1800")) << a.draft;
    EXPECT_NE(a.draft.find("; ENTRY 1800\t; likely: the code after the jump slots, decodes up to a RET, JP or JR; "
                           "but its code runs into the text at 1800h-1817h (24 characters ended by 00h)\n"),
              std::string::npos)
        << a.draft;
    EXPECT_EQ(a.source.find("L1800:\t"), std::string::npos);
}

TEST(Discover, TextsReadThroughAPair) {
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tLD\tR4,#^HB(message)\n\tLD\tR5,#^LB(message)\n"
        "loop:\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tCP\tR6,#0\n\tJR\tNZ,loop\n"
        "\tLD\tR4,#^HB(keys)\n\tLD\tR5,#^LB(keys)\n\tLDC\tR6,@RR4\n\tRET\n"
        "message:\t.ASCII\t'HELLO'\n\t.BYTE\t0\n"
        "keys:\t.ASCII\t'LIS'\n\t.BYTE\t0D4H\n\t.ASCII\t'RU'\n\t.BYTE\t0CEH,0\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("TEXT 0814-0818\t; sure: address loaded into rr4 at 0800h, read by LDC at 0804h; "
                           "5 characters ended by 00h\n"),
              std::string::npos)
        << a.draft;
    // A keyword table holds bytes with bit 7 set: BYTES, which reads back without a warning.
    EXPECT_NE(a.draft.find("BYTES 081A-0820\t; sure: address loaded into rr4 at 080Dh, read by LDC at 0811h; "
                           "2 keywords, each ended by a character with bit 7 set\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.source.find("\t.ASCII\t'HELLO'\n"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
}

// A routine that pops its return address, prints the text after its CALL
// through it with LDCI and returns behind the text.
const std::string inline_source =
    "\tCALL\tmain\n\tRET\n"
    "main:\tCALL\tprint\n\t.ASCII\t'ONE'\n\t.BYTE\t0\n"
    "\tCALL\tprint\n\t.ASCII\t'TWO'\n\t.BYTE\t0\n"
    "\tINC\tR1\n\tRET\n"
    "print:\tPOP\tR10\n\tPOP\tR11\n"
    "next:\tLD\tR2,#12\n\tLDCI\t@R2,@RR10\n\tCP\tR12,#0\n\tJR\tNZ,next\n"
    "\tPUSH\tR11\n\tPUSH\tR10\n\tRET\n";

TEST(Discover, InlineBytesOfARoutineThatPopsItsReturnAddress) {
    const std::vector<std::uint8_t> image = assemble_at_0800(inline_source);
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    // The first trace reaches one CALL; the second is found once the first text is skipped.
    EXPECT_NE(a.draft.find("INLINE 0814 TO 00\t; sure: pops its return address into rr10 at 0814h and reads "
                           "through it with LDCI at 081Ah, up to 00h; its one CALL agrees\n"),
              std::string::npos)
        << a.draft;
    // Applied: the texts are data and the code goes on behind them.
    EXPECT_NE(a.source.find("\t.ASCII\t'ONE'\n\t.BYTE\t000h\n"), std::string::npos) << a.source;
    EXPECT_NE(a.source.find("\tINC\tR1\n"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, InlineTextAfterACallOutOfTheImage) {
    // The print routine lies in another ROM; only the call site shows the text.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tCALL\t0F000H\n\t.ASCII\t'A LONG MESSAGE, PRINTED'\n\t.BYTE\t0DH,0\n\tINC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::vector<std::string> lines = applied_lines(a.draft);
    EXPECT_TRUE(has_line(lines, "INLINE F000 TO 00")) << a.draft;
    EXPECT_TRUE(has_line(lines, "ENTRY 0800")) << a.draft;
    EXPECT_NE(a.source.find("\tINC\tR1\n"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, LoadOptionThatWinsOverTheGivenLoadIsTheDraftsLoad) {
    // -l0800 places the image, not the given LOAD 0900: the draft must say
    // so, or its proposals at 0800h lie outside the image it reads back.
    const std::vector<std::uint8_t> image = assemble_at_0800(dispatch_source);
    analysed a = analyse(image, {}, "; mine\nLOAD 0900 ; old\r\nLABEL 0815 JUMPS\n");
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::string kept = "; mine\n; LOAD 0900 ; old\r\nLABEL 0815 JUMPS\n";
    EXPECT_EQ(a.draft.substr(0, kept.size()), kept) << a.draft;
    EXPECT_TRUE(has_line(applied_lines(a.draft), "LOAD 0800")) << a.draft;
    expect_exact_round_trip(image, a.draft);
    // A given LOAD that -l repeats stays as it is, and no second one follows.
    analysed same = analyse(image, {}, "LOAD 0800\n");
    ASSERT_EQ(same.run.status, 0) << same.run.err;
    EXPECT_EQ(same.draft.find("LOAD"), 0u) << same.draft;
    EXPECT_EQ(same.draft.find("LOAD", 1), std::string::npos) << same.draft;
}

TEST(Discover, DraftKeepsTheGivenFileAndIsTheSameEveryRun) {
    const std::vector<std::uint8_t> image = assemble_at_0800(dispatch_source);
    const std::string given = "; what I know\nLABEL 0815 JUMPS \"the commands\"\nCOMMENT 0800 \"start\"";
    analysed a = analyse(image, {}, given);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_EQ(a.draft.substr(0, given.size() + 1), given + "\n");
    EXPECT_NE(a.source.find("JUMPS:\t; the commands\n"), std::string::npos) << a.source;
    analysed again = analyse(image, {}, given);
    EXPECT_EQ(again.draft, a.draft);
    EXPECT_EQ(again.source, a.source);
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    // The draft given back with -a again finds nothing new: it stays as it is,
    // without a second heading.
    analysed twice = analyse(image, {}, a.draft);
    EXPECT_EQ(twice.draft, a.draft);
}

// -a with -s: the start points are the draft's ENTRY lines, so that the
// draft read back gives the run that wrote it; the file that holds the
// draft already is not written again; -v gives the bytes by kind for any run.
TEST(Discover, StartPointsGoIntoTheDraftAndARerunLeavesIt) {
    scratch_dir dir;
    // 0800 RET; 0801 RET, reached only from -s0801; then text.
    write_file(dir.file("img.bin"), std::string("\xAF\xAF" "ABCDEFGH", 10));
    program_result a = run_program(VENDRIK_PATH, {"img.bin", "-l0800", "-s0800", "-s0801", "-s9000", "-ad.desc"},
                                   dir.path());
    ASSERT_EQ(a.status, 0) << a.err;
    const std::string draft = read_file(dir.file("d.desc"));
    EXPECT_NE(draft.find("\nENTRY 0801\t; given as -s0801\n"), std::string::npos) << draft;
    // 0800 is a sure ENTRY of the analysis itself: one line for it.
    EXPECT_EQ(draft.find("given as -s0800"), std::string::npos) << draft;
    EXPECT_NE(draft.find("\nENTRY 0800\t; sure: "), std::string::npos) << draft;
    EXPECT_EQ(draft.find("9000"), std::string::npos) << draft;  // not loaded: no ENTRY
    program_result back = run_program(VENDRIK_PATH, {"img.bin", "-id.desc"}, dir.path());
    EXPECT_EQ(back.out, a.out);
    EXPECT_NE(a.err.find("bytes: code 2, data 0, text 0, unreached 8; largest unreached 0802h-0809h (8)\n"),
              std::string::npos)
        << a.err;

    // The rerun finds nothing new: the file keeps its bytes and its time.
    std::filesystem::last_write_time(dir.file("d.desc"), std::filesystem::file_time_type::clock::now() -
                                                             std::chrono::hours(1));
    const auto written = std::filesystem::last_write_time(dir.file("d.desc"));
    program_result again = run_program(VENDRIK_PATH, {"img.bin", "-id.desc", "-ad.desc"}, dir.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(dir.file("d.desc")), draft);
    EXPECT_EQ(std::filesystem::last_write_time(dir.file("d.desc")), written);

    // -v: the same line for a plain run, on standard error alone.
    program_result plain = run_program(VENDRIK_PATH, {"img.bin", "-v"}, dir.path());
    program_result quiet = run_program(VENDRIK_PATH, {"img.bin"}, dir.path());
    EXPECT_EQ(plain.out, quiet.out);
    EXPECT_EQ(plain.err, "bytes: code 0, data 10, text 0, unreached 0\n");
}

TEST(Discover, DraftAppearsWholeOrNotAtAll) {
    scratch_dir dir;
    write_file(dir.file("img.bin"), rt::to_string(assemble_at_0800(dispatch_source)));
    // A directory in the way of the draft: nothing is written, the source
    // neither (a run's outputs are put in place together), status 1.
    program_result v = run_program(VENDRIK_PATH, {"img.bin", "-l0800", "-f", "-ano/such/dir/d.desc"}, dir.path());
    EXPECT_EQ(v.status, 1);
    EXPECT_NE(v.err.find("Can't write File [no/such/dir/d.desc]\n"), std::string::npos) << v.err;
    program_result m = run_program(VENDRIK_PATH, {"img.bin", "-l0800", "-a"}, dir.path());
    EXPECT_EQ(m.status, 1);
    EXPECT_NE(m.err.find("-a: the name of the draft description file is missing\n"), std::string::npos) << m.err;
    program_result same = run_program(VENDRIK_PATH, {"img.bin", "-aimg.bin"}, dir.path());
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.out.find("Can't open File [img.bin]\n"), std::string::npos) << same.out;
    // The draft would replace a directory: refused, and the directory stays.
    std::filesystem::create_directory(dir.file("taken.desc"));
    program_result in_way = run_program(VENDRIK_PATH, {"img.bin", "-l0800", "-ataken.desc"}, dir.path());
    EXPECT_EQ(in_way.status, 1);
    EXPECT_NE(in_way.err.find("Can't write File [taken.desc]\n"), std::string::npos) << in_way.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.desc")));
    // img.bin and the directory: no source, no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("img.ASM")));
}

// Every corpus image from its bytes and load address alone: the draft read
// back with -i gives the very source of the -a run, without a message, and
// that source gives back the loaded bytes.
TEST(Discover, CorpusDraftsReadBackAndRoundTrip) {
    namespace fs = std::filesystem;
    const fs::path corpus = corpus_dir();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << corpus_missing(corpus.string());
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".img")
            images.push_back(e.path());
    std::sort(images.begin(), images.end());
    ASSERT_FALSE(images.empty());
    for (const fs::path& path : images) {
        SCOPED_TRACE(path.filename().string());
        // The .img holds the program at its load address, zeros below it.
        const std::vector<std::uint8_t> whole = rt::to_bytes(read_file(path.string()));
        const auto first = std::find_if(whole.begin(), whole.end(), [](std::uint8_t b) { return b != 0; });
        const unsigned load = static_cast<unsigned>(first - whole.begin()) & 0xFF00;
        const std::vector<std::uint8_t> image(whole.begin() + load, whole.end());
        scratch_dir dir;
        write_file(dir.file("img.bin"), rt::to_string(image));
        char load_option[8];
        std::snprintf(load_option, sizeof load_option, "-l%04X", load);
        program_result v = run_program(VENDRIK_PATH, {"img.bin", load_option, "-e", "-f", "-adraft.desc"}, dir.path());
        ASSERT_EQ(v.status, 0) << v.err;
        const std::string draft = read_file(dir.file("draft.desc"));
        std::string again;
        expect_exact_round_trip(image, draft, load, &again);
        EXPECT_EQ(again, read_file(dir.file("img.ASM")));
    }
}

}  // namespace

namespace {

// Eight routines of two bytes (INC Rn and RET) after a RET of their own,
// and a table of their addresses at the end that nothing points at;
// `words` picks the routines (0 to 7) the table holds.
std::string orphan_source(const std::vector<int>& words, bool after_ret = true) {
    std::string s = "\tLD\tR1,#0\n\tRET\n";
    for (int r = 0; r < 8; ++r) {
        if (!after_ret)
            s += "\tNOP\n";  // the byte before each routine ends no stream
        s += "r" + std::to_string(r) + ":\tINC\tR" + std::to_string(r) + "\n\tRET\n";
    }
    s += "table:\t.WORD\t";
    for (std::size_t i = 0; i < words.size(); ++i)
        s += (i ? ",r" : "r") + std::to_string(words[i]);
    return s + "\n";
}

}  // namespace

TEST(Discover, TableThatNothingPointsAt) {
    const std::vector<std::uint8_t> image = assemble_at_0800(orphan_source({0, 1, 2, 3, 4, 5, 6, 7}));
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("CODEPTR 0813-0822\t; sure: a table nothing points at: 8 words (8 distinct), each the "
                           "address of code that decodes, 8 at a routine start; 8 of the 16 opcodes of their code (50%) "
                           "occur in the 2 traced instructions, too few for statistics\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.source.find("L0811:\tINC\tR7\n"), std::string::npos) << a.source;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, MirroredJumpLandsOnItsOwnCode) {
    // JP D80Ah reaches 080Ah where the hardware mirrors 4 KiB through the
    // address space; the code there follows FFh fill.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tJP\t0D80AH\n\t.BYTE\t0FFH,0FFH,0FFH,0FFH,0FFH,0FFH,0FFH\n\tINC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("ENTRY 080A\t; sure: JP D80Ah at 0800h lands at 080Ah under the mirror mask 0FFFh: the "
                           "one jump out of the loaded image lands on code, 1 on traced code or after FFh fill\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.source.find("L080A:\tINC\tR1\n"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
}

// Near misses of the two finders above: each lacks one piece of the
// evidence, and the line is not applied.
INSTANTIATE_TEST_SUITE_P(
    Finders, WeakEvidence,
    testing::Values(
        weak_case{"seven_words_only", orphan_source({0, 1, 2, 3, 4, 5, 6}), "CODEPTR 0813-0820"},
        weak_case{"targets_at_no_routine_start", orphan_source({0, 1, 2, 3, 4, 5, 6, 7}, false),
                  "CODEPTR 081B-082A"},
        weak_case{"half_the_targets_alike", orphan_source({0, 1, 2, 3, 0, 1, 2, 3}), "CODEPTR 0813-0822"},
        // The landing is good code, but nothing else says code begins there.
        weak_case{"mirror_unconfirmed", "\tJP\t0D804H\n\t.BYTE\t0\n\tINC\tR1\n\tRET\n", "ENTRY 0804"},
        // A second jump out of the image lands on an invalid opcode: no mirror.
        weak_case{"mirror_with_a_bad_landing",
                  "\tCALL\t0D80EH\n\tJP\t0D80CH\n\t.BYTE\t0FFH,0FFH,0FFH,0FFH,0FFH,0FFH\n\tINC\tR1\n\tRET\n"
                  "\t.BYTE\t0FH\n",
                  "ENTRY 080C"}),
    [](const testing::TestParamInfo<weak_case>& info) { return std::string(info.param.name); });

namespace {

// Two routines after the code of each case: the table's targets.
const std::string two_routines = "table:\t.WORD\tfirst,second\nfirst:\tINC\tR1\n\tRET\nsecond:\tDEC\tR1\n\tRET\n";

struct shape_case {
    const char* name;
    std::string source;
    std::string line;      // the applied line
    std::string evidence;  // what its comment says, after "; sure: "
};

class TableShapes : public testing::TestWithParam<shape_case> {};

}  // namespace

// Other ways real code builds and enters a table's address, each found from
// the decoded instructions, applied, and round-tripped.
TEST_P(TableShapes, AreFoundAndApplied) {
    const std::vector<std::uint8_t> image = assemble_at_0800(GetParam().source);
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_TRUE(has_line(applied_lines(a.draft), GetParam().line)) << a.draft;
    EXPECT_NE(a.draft.find(GetParam().line + "\t; sure: " + GetParam().evidence + "\n"), std::string::npos) << a.draft;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

INSTANTIATE_TEST_SUITE_P(
    Discover, TableShapes,
    testing::Values(
        // The low byte from an index: AND with a mask, then the table's low byte added.
        shape_case{"address_built_in_pieces",
                   "\tAND\tR11,#1EH\n\tADD\tR11,#^LB(table)\n\tLD\tR10,#^HB(table)\n"
                   "\tLDC\tR12,@RR10\n\tINCW\tRR10\n\tLDC\tR13,@RR10\n\tJP\t@RR12\n" + two_routines,
                   "CODEPTR 0810-0813",
                   "address loaded into rr10 at 0803h with an index added, read by LDC at 0808h, entered by "
                   "JP @rr12 at 080Eh; 2 targets, all decode"},
        // The base in another pair, added into the index pair.
        shape_case{"base_pair_added_into_the_index",
                   "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tADD\tR3,R5\n\tADC\tR2,R4\n"
                   "\tLDC\tR6,@RR2\n\tINCW\tRR2\n\tLDC\tR7,@RR2\n\tCALL\t@RR6\n\tRET\n" + two_routines,
                   "CODEPTR 0811-0814",
                   "address loaded into rr2 at 0800h with an index added, read by LDC at 0808h, entered by "
                   "CALL @rr6 at 080Eh; 2 targets, all decode"},
        // Read with LDE where data memory shows the image, entered by CALL @rr.
        shape_case{"read_by_lde",
                   "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDE\tR6,@RR4\n\tINCW\tRR4\n\tLDE\tR7,@RR4\n"
                   "\tCALL\t@RR6\n\tRET\n" + two_routines,
                   "CODEPTR 080D-0810",
                   "address loaded into rr4 at 0800h, read by LDE at 0804h, entered by CALL @rr6 at 080Ah; "
                   "2 targets, all decode"},
        // The address read, pushed low byte first, and entered by RET.
        shape_case{"pushed_and_entered_by_ret",
                   "\tLD\tR2,#^HB(table)\n\tLD\tR3,#^LB(table)\n\tLDC\tR4,@RR2\n\tINCW\tRR2\n\tLDC\tR5,@RR2\n"
                   "\tPUSH\tR5\n\tPUSH\tR4\n\tRET\n" + two_routines,
                   "CODEPTR 080F-0812",
                   "address loaded into rr2 at 0800h, read by LDC at 0804h, entered by RET after PUSH r5, "
                   "PUSH r4 at 080Eh; 2 targets, all decode"},
        // Rows of a command letter and its handler, read with LDE, ended by FFh.
        shape_case{"rows_ended_by_ffh",
                   "\tLD\tR12,#^HB(cmds)\n\tLD\tR13,#^LB(cmds)\n"
                   "next:\tLDE\tR2,@RR12\n\tINCW\tRR12\n\tCP\tR2,#0FFH\n\tJR\tEQ,done\n"
                   "\tLDE\tR0,@RR12\n\tINCW\tRR12\n\tLDE\tR1,@RR12\n\tINCW\tRR12\n"
                   "\tCP\tR2,R3\n\tJR\tNE,next\n\tCALL\t@RR0\n"
                   "done:\tRET\n"
                   "cmds:\t.ASCII\t'F'\n\t.WORD\tfirst\n\t.ASCII\t'R'\n\t.WORD\tsecond\n\t.BYTE\t0FFH\n" +
                       two_routines.substr(two_routines.find("first:")),
                   "ROWS 081C-0821 1",
                   "address loaded into rr12 at 0800h, read by LDE at 0804h, entered by CALL @rr0 at 0819h; "
                   "2 rows of a key byte and a code address, ended by FFh, all decode"},
        // The same with a row that links into the table itself: a label only,
        // the rows go on after it (BYTES for its key, DATAPTR for its word).
        shape_case{"rows_with_a_link_into_the_table",
                   "\tLD\tR12,#^HB(cmds)\n\tLD\tR13,#^LB(cmds)\n"
                   "next:\tLDE\tR2,@RR12\n\tINCW\tRR12\n\tCP\tR2,#0FFH\n\tJR\tEQ,done\n"
                   "\tLDE\tR0,@RR12\n\tINCW\tRR12\n\tLDE\tR1,@RR12\n\tINCW\tRR12\n"
                   "\tCP\tR2,R3\n\tJR\tNE,next\n\tCALL\t@RR0\n"
                   "done:\tRET\n"
                   "cmds:\t.ASCII\t'F'\n\t.WORD\tfirst\n\t.ASCII\t'L'\n\t.WORD\tcmds\n"
                   "\t.ASCII\t'R'\n\t.WORD\tsecond\n\t.BYTE\t0FFH\n" +
                       two_routines.substr(two_routines.find("first:")),
                   "ROWS 081C-081E 1",
                   "address loaded into rr12 at 0800h, read by LDE at 0804h, entered by CALL @rr0 at 0819h; "
                   "2 rows of a key byte and a code address, ended by FFh, all decode; the row at 081Fh points "
                   "into the table itself: a label only"},
        // A search loop that steps the pair by a row (ADD/ADC of constants)
        // and jumps out on a match to the code that reads the address and
        // calls it: the read in the loop reaches the CALL along the jump.
        shape_case{"rows_searched_by_a_loop_that_jumps_out",
                   "\tLD\tR2,#^HB(cmds)\n\tLD\tR3,#^LB(cmds)\n"
                   "find:\tLDC\tR0,@RR2\n\tCP\tR0,#0\n\tJR\tZ,done\n\tCP\tR0,R1\n\tJR\tZ,found\n"
                   "\tADD\tR3,#3\n\tADC\tR2,#0\n\tJR\tfind\n"
                   "found:\tINCW\tRR2\n\tLDC\tR4,@RR2\n\tINCW\tRR2\n\tLDC\tR5,@RR2\n\tCALL\t@RR4\n"
                   "done:\tRET\n"
                   "cmds:\t.ASCII\t'H'\n\t.WORD\tfirst\n\t.ASCII\t'?'\n\t.WORD\tfirst\n"
                   "\t.ASCII\t'T'\n\t.WORD\tsecond\n\t.BYTE\t0\n" +
                       two_routines.substr(two_routines.find("first:")),
                   "ROWS 0822-082A 1",
                   "address loaded into rr2 at 0800h, read by LDC at 0804h, entered by CALL @rr4 at 081Fh; "
                   "3 rows of a key byte and a code address, ended by 00h, all decode"},
        // A constant address in a pair, entered by JP @rr.
        shape_case{"constant_pair_entered",
                   "\tLD\tR4,#^HB(first)\n\tLD\tR5,#^LB(first)\n\tJP\t@RR4\n" + two_routines,
                   "ENTRY 080A",
                   "JP @rr4 at 0804h with the address loaded into the pair at 0800h, decodes up to a RET, JP or JR"}),
    [](const testing::TestParamInfo<shape_case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Shapes, WeakEvidence,
    testing::Values(
        // The pair was loaded more than 16 instructions before its read.
        weak_case{"load_outside_the_window",
                  "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n" + [] {
                      std::string nops;
                      for (int i = 0; i < 16; ++i)
                          nops += "\tNOP\n";
                      return nops;
                  }() + "\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n\tJP\t@RR6\n" + two_routines,
                  "CODEPTR 081C-081F"},
        // The search loop jumps out to code that calls through the row's
        // address more than 16 instructions after the pair's load.
        weak_case{"rows_called_outside_the_window_after_the_jump_out",
                  "\tLD\tR2,#^HB(cmds)\n\tLD\tR3,#^LB(cmds)\n"
                  "find:\tLDC\tR0,@RR2\n\tCP\tR0,#0\n\tJR\tZ,done\n\tCP\tR0,R1\n\tJR\tZ,found\n"
                  "\tADD\tR3,#3\n\tADC\tR2,#0\n\tJR\tfind\n"
                  "found:\n" + [] {
                      std::string nops;
                      for (int i = 0; i < 16; ++i)
                          nops += "\tNOP\n";
                      return nops;
                  }() + "\tINCW\tRR2\n\tLDC\tR4,@RR2\n\tINCW\tRR2\n\tLDC\tR5,@RR2\n\tCALL\t@RR4\n"
                  "done:\tRET\n"
                  "cmds:\t.ASCII\t'H'\n\t.WORD\tfirst\n\t.ASCII\t'T'\n\t.WORD\tsecond\n\t.BYTE\t0\n" +
                      two_routines.substr(two_routines.find("first:")),
                  "ROWS 0832-0837 1"},
        // Pushed high byte first: RET would not go where the pair points.
        weak_case{"pushed_in_the_wrong_order",
                  "\tLD\tR2,#^HB(table)\n\tLD\tR3,#^LB(table)\n\tLDC\tR4,@RR2\n\tINCW\tRR2\n\tLDC\tR5,@RR2\n"
                  "\tPUSH\tR4\n\tPUSH\tR5\n\tRET\n" + two_routines,
                  "CODEPTR 080F-0812"}),
    [](const testing::TestParamInfo<weak_case>& info) { return std::string(info.param.name); });

TEST(Discover, InlineRoutinesOfWiderForms) {
    // A print routine behind a jump slot that pops its return address into
    // registers 70h and 71h, selects them as working registers and reads the
    // text with LDEI up to 00h; and a routine that steps over one token byte.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tCALL\tslot\n\t.ASCII\t'HELLO, WORLD'\n\t.BYTE\t0\n\tCALL\tslot\n\t.ASCII\t'AGAIN'\n\t.BYTE\t0\n"
        "\tCALL\tskip\n\t.BYTE\t42H\n\tINC\tR1\n\tCALL\tskip\n\t.BYTE\t43H\n\tRET\n"
        "skip:\tPOP\tR4\n\tPOP\tR5\n\tINCW\tRR4\n\tPUSH\tR5\n\tPUSH\tR4\n\tRET\n"
        "slot:\tJP\tprint\n"
        "print:\tPOP\tR112\n\tPOP\tR113\n\tPUSH\tR253\n\tSRP\t#70H\n"
        "loop:\tLD\tR2,#15H\n\tLDEI\t@R2,@RR0\n\tOR\tR21,R21\n\tJR\tZ,done\n\tJR\tloop\n"
        "done:\tPOP\tR253\n\tJP\t@RR112\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("INLINE 082E TO 00\t; sure: its JP at 082Eh leads to a routine that pops its return "
                           "address into RR112 at 0831h and reads through it with LDEI at 083Bh, up to 00h; "),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.draft.find("INLINE 0823 1\t; sure: pops its return address into rr4 at 0823h and steps it on "
                           "unread, 1 byte; all 2 CALLs agree\n"),
              std::string::npos)
        << a.draft;
    // The code after each text and token is traced; the texts stay data.
    EXPECT_NE(a.source.find("\t.ASCII\t'AGAIN'\n"), std::string::npos) << a.source;
    EXPECT_NE(a.source.find("\tINC\tR1\n"), std::string::npos) << a.source;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

namespace {

// A dispatcher that keeps the micro-op page in r4 and loads only r5 before
// each JP @RR4, far from the loads; each micro-op names the next.
std::string microop_source(const std::string& second_page_load = "") {
    return "\tLD\tR4,#^HB(op1)\n\tLD\tR5,#^LB(op1)\n\tJR\tdispatch\n"
           "dispatch:\tNOP\n\tJP\t@RR4\n"
           "op1:\tLD\tR5,#^LB(op2)\n" + second_page_load + "\tJR\tdispatch\n"
           "op2:\tINC\tR1\n\tLD\tR5,#^LB(op1)\n\tJR\tdispatch\n";
}

}  // namespace

TEST(Discover, MicroOpAddressesOfOneByte) {
    const std::vector<std::uint8_t> image = assemble_at_0800(microop_source());
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_NE(a.draft.find("ENTRY 0809\t; sure: its low byte loaded at 0802h for the JP @rr4 at 0807h, the high "
                           "register only ever loaded with 08h: 1 micro-op address, it decodes\n"),
              std::string::npos)
        << a.draft;
    // Found in the next round, from the load that the first micro-op makes.
    EXPECT_NE(a.draft.find("ENTRY 080D\t; sure: its low byte loaded at 0809h for the JP @rr4 at 0807h, the high "
                           "register only ever loaded with 08h: 2 micro-op addresses, all decode\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.source.find("L080D:\tINC\tR1\n"), std::string::npos) << a.source;
    expect_exact_round_trip(image, a.draft);
    // Writes through a pointer that keep the rule: of the page itself,
    // through a pointer loaded with another register's address just before,
    // and through one that nothing shows pointing at the page register.
    for (const char* write : {"\tLD\t@R0,#08H\n", "\tLD\tR0,#30H\n\tINC\t@R0\n", "\tINC\t@R0\n"}) {
        const analysed same = analyse(assemble_at_0800(microop_source(write)));
        EXPECT_TRUE(has_line(applied_lines(same.draft), "ENTRY 0809")) << write << same.draft;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MicroOps, WeakEvidence,
    testing::Values(
        // The page register is loaded with another value too: no fixed high byte.
        // Loaded with another page by a micro-op that a later round traces:
        // the first round's entry is taken back.
        weak_case{"page_changes", microop_source("\tLD\tR4,#09H\n"), "ENTRY 0809"},
        // A write through a pointer, which may reach the page register.
        weak_case{"written_through_a_pointer", microop_source("\tLD\tR0,#04H\n\tINC\t@R0\n"), "ENTRY 0809"},
        // The pointer loaded with the page register's address elsewhere.
        weak_case{"written_through_a_pointer_loaded_elsewhere",
                  "\tLD\tR0,#04H\n" + microop_source("\tLD\t@R0,R1\n"), "ENTRY 080B"}),
    [](const testing::TestParamInfo<weak_case>& info) { return std::string(info.param.name); });

TEST(Discover, EntryInBytesAnotherLineTakesAsDataIsLikely) {
    // A table of one target at 081Ch (likely: one word decodes, the next
    // does not), and a routine found through a second table that jumps to
    // 081Ch through a constant pair: the two finders disagree on its bytes.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tCALL\te\n"
        "\tLD\tR4,#^HB(taba)\n\tLD\tR5,#^LB(taba)\n\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n\tJP\t@RR6\n"
        "e:\tLD\tR8,#^HB(tabb)\n\tLD\tR9,#^LB(tabb)\n\tLDC\tR10,@RR8\n\tINCW\tRR8\n\tLDC\tR11,@RR8\n"
        "\tCALL\t@RR10\n\tRET\n"
        "tabb:\t.WORD\tg\n\t.BYTE\t0AFH,0AFH\n"
        "taba:\t.WORD\tf1,f2\n"
        "f1:\tLD\tR4,#^HB(tabb)\n\tLD\tR5,#^LB(tabb)\n\tJP\t@RR4\n"
        "f2:\tRET\n"
        "g:\tINC\tR1\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_FALSE(has_line(applied_lines(a.draft), "ENTRY 081C")) << a.draft;
    EXPECT_NE(a.draft.find("; ENTRY 081C\t; likely: JP @rr4 at 0828h with the address loaded into the pair at "
                           "0824h, decodes up to a RET, JP or JR; but a likely line takes 081Ch-081Dh as data: "
                           "address loaded into rr8 at 080Fh, read by LDC at 0813h, entered by CALL @rr10 at "
                           "0819h; 1 target, it decodes\n"),
              std::string::npos)
        << a.draft;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    expect_exact_round_trip(image, a.draft);
}

TEST(Discover, TableTargetInATextOfTheSameRoundIsLikelyWithBothReasons) {
    // A table whose second target decodes ("ABC", 00h, RET) and a text of
    // three characters read through another pair at the same address: both
    // found in one round. Neither wins; without the check the table's
    // target lay in the text's data and the draft warned when read back.
    const std::vector<std::uint8_t> image = assemble_at_0800(
        "\tCALL\trd\n"
        "\tLD\tR4,#^HB(table)\n\tLD\tR5,#^LB(table)\n\tLDC\tR6,@RR4\n\tINCW\tRR4\n\tLDC\tR7,@RR4\n\tJP\t@RR6\n"
        "rd:\tLD\tR8,#^HB(msg)\n\tLD\tR9,#^LB(msg)\n\tLDC\tR10,@RR8\n\tRET\n"
        "table:\t.WORD\tfirst,msg\nfirst:\tINC\tR1\n\tRET\n"
        "msg:\t.ASCII\t'ABC'\n\t.BYTE\t0\n\tRET\n");
    analysed a = analyse(image);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    const std::vector<std::string> lines = applied_lines(a.draft);
    EXPECT_FALSE(has_line(lines, "CODEPTR 0816-0819")) << a.draft;
    EXPECT_FALSE(has_line(lines, "TEXT 081C-081E")) << a.draft;
    EXPECT_NE(a.draft.find("; CODEPTR 0816-0819\t; likely: address loaded into rr4 at 0803h, read by LDC at 0807h, "
                           "entered by JP @rr6 at 080Dh; 2 targets, all decode; but a sure line takes 081Ch-081Eh as "
                           "data: address loaded into rr8 at 080Fh, read by LDC at 0813h; 3 characters ended by 00h\n"),
              std::string::npos)
        << a.draft;
    EXPECT_NE(a.draft.find("; TEXT 081C-081E\t; likely: address loaded into rr8 at 080Fh, read by LDC at 0813h; 3 "
                           "characters ended by 00h; but a sure line makes 081Ch code: address loaded into rr4"),
              std::string::npos)
        << a.draft;
    EXPECT_EQ(read_back_errors(a.draft, image), "");
    EXPECT_EQ(a.run.err, "");
    expect_exact_round_trip(image, a.draft);
}
