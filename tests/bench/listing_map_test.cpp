// What a talma listing shows as code and as data: statement lines count
// their bytes and those of their continuation lines; lines without bytes
// (comments, .EQU values, .ORG) count nothing; from line 100000 on the line
// number has six digits and moves the rest of the line.
#include <gtest/gtest.h>

#include "code_map.hpp"

namespace {

TEST(ListingMap, CountsStatementAndContinuationBytes) {
    const std::string listing =
        "00001               ; a comment line\n"
        "00002      00F0     PORT     .EQU     0F0H        \n"
        "00003 0100                   .ORG     0100H       \n"
        "00004 0100 8D0200   start    JP       go          \n"
        "00005 0103 41424344          .ASCII   'ABCDEF'    \n"
        "      0107 4546\n"
        "***** some message\n"
        "00006 0109 AF       averyveryverylonglabel RET                  \n"
        "100000 010A 1C12              LD       R1,#12H     \n"
        "100001 010C 0102             .BYTE    1,2         \n";
    code_map map;
    std::string error;
    ASSERT_TRUE(map_from_listing(listing, map, error)) << error;
    EXPECT_EQ(map_text(map), "0100-0102 code\n0103-0108 data\n0109-010B code\n010C-010D data\n");
    EXPECT_TRUE(map.insn_start[0x100] && map.insn_start[0x109] && map.insn_start[0x10A]);
}

TEST(ListingMap, AContinuationWithoutItsStatementIsAnError) {
    code_map map;
    std::string error;
    EXPECT_FALSE(map_from_listing("      0107 4546\n", map, error));
    EXPECT_NE(error.find("continuation without a statement"), std::string::npos);
}

}  // namespace
