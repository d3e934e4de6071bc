// vendrik -n: every instruction and data line ends with the address of its
// first byte ("\t; 0812", or " 0812" after a comment or note), in a plain
// and in a described run, and the source still assembles to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roundtrip_util.hpp"
#include "run_program.hpp"

namespace {

TEST(AddressOption, EveryInstructionAndDataLineEndsWithItsAddress) {
    scratch_dir dir;
    // 0100: LD SPL,#40h (a note), CALL 010A, the text "a;b" and an
    // apostrophe outside it, RET at 010A.
    const std::string image = std::string("\xE6\xFF\x40\xD6\x01\x0A", 6) + "a;b'\xAF";
    write_file(dir.file("rom.bin"), image);
    write_file(dir.file("rom.desc"), "LOAD 0100\nENTRY 0100 START \"cold start\"\nTEXT 0106+3\n");
    const program_result described = run_program(VENDRIK_PATH, {"rom.bin", "-irom.desc", "-n"}, dir.path());
    EXPECT_EQ(described.status, 0) << described.err;
    const std::string banner =
        "Source generater for Z8 microprocessor ver1.10 (c) 2026 the Z8 tool set developers\n\n";
    EXPECT_EQ(described.out, banner +
                                 "\t.ORG\t00100H\n"
                                 "START:\tLD\tSPL,#040h\t;stack |sp 7-0|\t; cold start 0100\n"
                                 "\tCALL\tL010A\t; 0103\n"
                                 "\t.ASCII\t'a;b'\t; 0106\n"
                                 "; L0109:\n"
                                 "\t.ASCII\t''''\t; 0109\n"
                                 "L010A:\tRET\t; 010A\n");
    // A plain run: the vector lines too.
    write_file(dir.file("plain.bin"), std::string("\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x00\x0C\xAF'", 14));
    const program_result plain = run_program(VENDRIK_PATH, {"plain.bin", "-n"}, dir.path());
    EXPECT_NE(plain.out.find("\t.WORD\tL000C\t;IRQ5: T1 000A\n; reset start\nL000C:\tRET\t; 000C\n; L000D:\n"
                             "\t.ASCII\t''''\t; 000D\n"),
              std::string::npos)
        << plain.out;
    // The exact source with addresses still gives back the bytes.
    const program_result exact = run_program(VENDRIK_PATH, {"rom.bin", "-irom.desc", "-n", "-e", "-f"}, dir.path());
    ASSERT_EQ(exact.status, 0) << exact.err;
    const program_result t = run_program(TALMA_PATH, {"rom.ASM", "-r"}, dir.path());
    EXPECT_EQ(t.status, 0) << read_file(dir.file("rom.lst"));
    const rt::hex_image hex = rt::parse_intel_hex(read_file(dir.file("rom.hex")));
    ASSERT_TRUE(hex.ok) << hex.error;
    for (unsigned i = 0; i < 11; ++i)
        EXPECT_EQ(hex.mem.at(0x0100 + i), static_cast<std::uint8_t>(image[i])) << i;
}

}  // namespace
