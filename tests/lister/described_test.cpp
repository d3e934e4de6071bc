// quorra on described images: only the loaded addresses, data lines for the
// declared ranges and the bytes after INLINE calls, "name:" lines, COMMENT
// lines, vector lines only where the vector table is loaded; and -l, -i
// and an Intel HEX file on the command line.
#include <gtest/gtest.h>

#include "quorra.hpp"
#include "run_program.hpp"

namespace {

const std::string banner = "Disassembler for Z8 microprocessor ver1.00 (c) 2026 the Z8 tool set developers\n\n";

std::string listing_of(const std::vector<std::uint8_t>& file, const std::string& desc, bool has_load = false,
                       std::uint16_t load = 0) {
    described_inputs in;
    in.image_name = "img.bin";
    in.desc_name = "img.desc";
    in.has_load = has_load;
    in.load = load;
    described_image d;
    std::string errors, warnings;
    bool oom = false;
    EXPECT_TRUE(prepare_described_text(in, desc.empty() ? nullptr : &desc, file, d, errors, warnings, oom)) << errors;
    decoder_settings settings;
    settings.style = target_style::plain;
    if (!d.desc.regs.empty()) settings.reg_names = d.attrs.reg_names.data();
    out_sink out;
    std::vector<std::string> listing_warnings;
    list_described(d.img, d.desc, d.attrs, settings, out, listing_warnings);
    return out.buf + once_each(listing_warnings);
}

TEST(QuorraDescribed, DataLinesNamesAndComments) {
    const std::vector<std::uint8_t> file = {
        0xD6, 0x01, 0x14,              // 0100 CALL 0114, inline "HI",0
        'H',  'I',  0x00,              //
        0xE4, 0x05, 0xE5,              // 0106 LD R229,R5
        'A',  'B',  0x0D,              // 0109 TEXT
        0x12, 0x34, 0x01, 0x14,        // 010C WORDS, CODEPTR
        1,    2,    3,    4,           // 0110 BYTES
        0xAF,                          // 0114 RET
    };
    EXPECT_EQ(listing_of(file, "LOAD 0100\nINLINE 0114 TO 0\nLABEL 0114 PRINT\nREG E5 COUNT\nTEXT 0109+3\n"
                               "WORDS 010C+2\nCODEPTR 010E+2\nBYTES 0110+4\nCOMMENT 0109 \"a text\"\n"),
              "0100 D60114\tCALL\tPRINT\n"  // a named target by its name
              "0103 4849  \t.ASCII\t'HI'\n"
              "0105 00      \t.BYTE\t000h\n"
              "0106 E405E5\tLD\tCOUNT,R5\n"
              "; a text\n"
              "0109 4142  \t.ASCII\t'AB'\n"
              "010B 0D      \t.BYTE\t00Dh\n"
              "010C 1234  \t.WORD\t1234\n"
              "010E 0114  \t.WORD\t0114\n"
              "0110 01020304\t.BYTE\t001h,002h,003h,004h\n"
              "PRINT:\n"
              "0114 AF      \tRET\n");
}

TEST(QuorraDescribed, RowsOfKeysAndAddresses) {
    // Each row's keys on a line of their own, then its address word; a name
    // inside a row cuts it.
    EXPECT_EQ(listing_of({'A', 'B', 0x08, 0x10, 'C', 'D', 0x08, 0x11}, "LOAD 0800\nROWS 0800-0807 2\nLABEL 0805 MID\n"),
              "0800 4142  \t.BYTE\t041h,042h\n"
              "0802 0810  \t.WORD\t0810\n"
              "0804 43      \t.BYTE\t043h\n"
              "MID:\n"
              "0805 44      \t.BYTE\t044h\n"
              "0806 0811  \t.WORD\t0811\n");
}

TEST(QuorraDescribed, RegisterPointerOfARange) {
    EXPECT_EQ(listing_of({0xE4, 0xE5, 0x10, 0xE4, 0xE5, 0x10}, "LOAD 0800\nRP 0803+3 E0\n"),
              "0800 E4E510\tLD\tR16,R229\n"
              "0803 E4E510\tLD\tR16,R5\n");
    // A working register's name inside the range, in both kinds of field.
    EXPECT_EQ(listing_of({0x5E, 0xE4, 0xE5, 0x10, 0x5E}, "LOAD 0800\nRP 0800+4 E0\nREG r5 LOW\n"),
              "0800 5E      \tINC\tLOW\n"
              "0801 E4E510\tLD\tR16,LOW\n"
              "0804 5E      \tINC\tR5\n");
}

TEST(QuorraDescribed, LoadAddressAloneAndVectors) {
    // From the load address on, without vector lines; an instruction that
    // would run past the loaded bytes is listed as a data byte.
    EXPECT_EQ(listing_of({0xFF, 0xAF, 0xE6, 0x01}, "", true, 0x0800),
              "0800 FF      \tNOP\n"
              "0801 AF      \tRET\n"
              "0802 E6      \t.BYTE\t0E6h\n"
              "0803 01      \t.BYTE\t001h\n");
    std::vector<std::uint8_t> at_zero = {0, 0x0C, 0, 0x0C, 0, 0x0C, 0, 0x0C, 0, 0x0C, 0, 0x0C, 0xAF};
    const std::string listed = listing_of(at_zero, "ENTRY 000C\n");
    EXPECT_EQ(listed.substr(0, listed.find('\n') + 1), "; irq vector\n");
    EXPECT_NE(listed.find("000A 000C\t.WORD\t000C\t;IRQ5: T1\n; reset start\n000C AF      \tRET\n"), std::string::npos);
    EXPECT_EQ(listing_of(at_zero, "NOVECTORS\n").substr(0, 16), "0000 000C  \tDEC\t");
}

TEST(QuorraDescribed, VectorTableOnceWithTheMarksOfItsBytes) {
    // The heading stands once; a COMMENT or LABEL in 0000h-000Bh comes
    // before the vector line of its two bytes.
    std::vector<std::uint8_t> at_zero = {0, 0x0C, 0, 0x0C, 0, 0x0C, 0, 0x0C, 0, 0x0C, 0, 0x0C, 0xAF};
    EXPECT_EQ(listing_of(at_zero, "ENTRY 000C\nCOMMENT 0000 \"vectors\"\nLABEL 0005 TIMER\nCOMMENT 000B \"last\"\n"),
              "; irq vector\n"
              "; vectors\n"
              "0000 000C\t.WORD\t000C\t;IRQ0: DAV0,IRQ0\n"
              "0002 000C\t.WORD\t000C\t;IRQ1: DAV1,IRQ1\n"
              "TIMER:\n"
              "0004 000C\t.WORD\t000C\t;IRQ2: DAV2,IRQ2,Tin\n"
              "0006 000C\t.WORD\t000C\t;IRQ3: SERIAL IN,IRQ3\n"
              "0008 000C\t.WORD\t000C\t;IRQ4: T0,SERIAL OUT\n"
              "; last\n"
              "000A 000C\t.WORD\t000C\t;IRQ5: T1\n"
              "; reset start\n"
              "000C AF      \tRET\n");
}

TEST(QuorraDescribed, CommandLine) {
    scratch_dir dir;
    write_file(dir.file("rom.bin"), std::string("\xFF\xAF", 2));
    // -l wherever it stands; the plain arguments keep their two places.
    program_result r = run_program(QUORRA_PATH, {"rom.bin", "-l0800", "10", "-r"}, dir.path(), "", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "0800 FF      \tNOP\n0801 AF      \tRET\n");
    // Intel HEX is read as such, without any option.
    write_file(dir.file("rom.hex"), ":02010000FFAF4F\n:00000001FF\n");
    r = run_program(QUORRA_PATH, {"rom.hex"}, dir.path(), "", true);
    EXPECT_EQ(r.out, banner + "0100 FF      \tNOP\n0101 AF      \tRET\n");
    // -i FILE; an error of the description leaves no listing file.
    write_file(dir.file("rom.desc"), "LOAD 0800\nLABEL 0801 DONE\n");
    r = run_program(QUORRA_PATH, {"rom.bin", "-i", "rom.desc", "-f"}, dir.path(), "", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file("rom.LIS")), "0800 FF      \tNOP\nDONE:\n0801 AF      \tRET\n");
    std::remove(dir.file("rom.LIS").c_str());
    write_file(dir.file("bad.desc"), "LOAD 0800\nBYTES 0800-0900\n");
    r = run_program(QUORRA_PATH, {"rom.bin", "-ibad.desc", "-f"}, dir.path(), "", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad.desc:2: range 0800h-0900h is not all in the loaded image\n");
    EXPECT_FALSE(file_exists(dir.file("rom.LIS")));
}

}  // namespace
