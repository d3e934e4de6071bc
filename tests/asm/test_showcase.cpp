// The shipped example program, a serial monitor that uses every instruction
// class, every form of LD and every directive but the reserved ones, must
// assemble without errors to the object file checked in beside the tests.
#include <gtest/gtest.h>

#include "run_program.hpp"

namespace {

TEST(ShowcaseExample, AssemblesCleanlyToTheExpectedObject) {
    scratch_dir dir;
    write_file(dir.file("showcase.asm"), read_file(std::string(EXAMPLES_DIR) + "/showcase.asm"));
    const program_result r = run_program(TALMA_PATH, {"showcase", "-s"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Total error(s) =     0"), std::string::npos) << r.out;

    const std::string expected = read_file(std::string(FIXTURES_DIR) + "/asm/encoder/showcase.hex");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_file(dir.file("showcase.hex")), expected);

    // A few lines of the listing, checked by hand against the Z8 opcode map.
    const std::string lst = read_file(dir.file("showcase.lst"));
    const char* lines[] = {
        "00086 0037 E71800   CLRBUF   LD       @R8,#0",          // @r,#IM under RP 10h
        "00088 003B 9AFA              DJNZ     COUNT,CLRBUF",    // back 6 bytes
        "00152 00B8 D41A              CALL     @RR10",           // pair 1Ah-1Bh
        "00234 012F E54714   MODCMD   LD       R4,@REGPTR",      // source byte first
        "00375 0208 D70130            LD       (RXBUF,R1),R0",   // indexed store
        "00386 0218 A042              INCW     RR66",
        "00426 0250 C74630            LD       CHAR,(RXBUF,R6)", // indexed load
        "00433 025A 49F0     PUTC     LD       SIO,CHAR",
    };
    for (const char* line : lines) EXPECT_NE(lst.find(line), std::string::npos) << line;
    EXPECT_NE(lst.find("\nSymbols:\n\n"), std::string::npos);
}

}  // namespace
