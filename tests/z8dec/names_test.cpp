// Register naming under the register-pointer rule and pair numbers. The
// texts of the conditions, control registers and notes are checked where
// they show, in quorra's listing lines (tests/lister/listing_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "z8dec.hpp"

namespace {

decoder_settings with_rp(std::uint8_t rp) {
    decoder_settings s;
    s.rp_offset = rp;
    return s;
}

TEST(RegName, RulesInOrder) {
    struct item {
        std::uint8_t rp, n;
        bool index_form;
        const char* name;
    } const items[] = {
        {0x00, 0x00, false, "P0"},  {0x00, 0x03, false, "P3"},   {0x00, 0x04, false, "R4"},
        {0x00, 0x0F, false, "R15"}, {0x00, 0x10, false, "R16"},  {0x00, 0xEF, false, "R239"},
        {0x00, 0xF0, false, "SIO"}, {0x00, 0xFF, false, "SPL"},  {0x10, 0x10, false, "R0"},
        {0x10, 0x1F, false, "R15"}, {0x10, 0x20, false, "R32"},  {0x10, 0x03, false, "P3"},
        {0x10, 0xF5, false, "PRE0"}, {0x10, 0x12, true, "R18"},  {0xE0, 0xE3, false, "R3"},
        {0x15, 0x15, false, "R21"}, {0x00, 0x02, true, "P2"},    {0x00, 0x05, true, "R5"},
        {0xF0, 0xF3, false, "PRE1"}, {0x00, 0x00, true, "P0"},   {0xF0, 0xFC, true, "FLAGS"},
    };
    for (const item& i : items) {
        std::string note = "untouched";
        EXPECT_EQ(reg_name(i.n, i.index_form, with_rp(i.rp), note), i.name)
            << std::hex << "n " << int(i.n) << " rp " << int(i.rp);
        if (i.n < 0xF0) {
            EXPECT_EQ(note, "untouched");  // only control registers touch the note
        }
    }
}

TEST(RegName, ControlRegisterReplacesTheNote) {
    std::string note;
    EXPECT_EQ(reg_name(0xF0, false, with_rp(0), note), "SIO");
    EXPECT_EQ(note, "\t;serial I/O");
    EXPECT_EQ(reg_name(0xFF, false, with_rp(0), note), "SPL");
    EXPECT_EQ(note, "\t;stack |sp 7-0|");  // replaced, never two notes
}

TEST(PairNum, WholeOffsetByteDecides) {
    struct item {
        std::uint8_t rp, n;
        unsigned num;
    } const items[] = {
        {0x00, 0x04, 4}, {0x00, 0x20, 32}, {0x00, 0xFE, 254}, {0x10, 0x14, 4},
        {0x10, 0x02, 2}, {0xF0, 0xF4, 4},  {0x15, 0x14, 20},  {0x00, 0x02, 2},
    };
    for (const item& i : items)
        EXPECT_EQ(pair_num(i.n, with_rp(i.rp)), i.num) << std::hex << int(i.n) << " rp " << int(i.rp);
}

// Exact notation turns the register-pointer rule off for registers and
// pairs alike; ports and control registers keep their names.
TEST(RegName, ExactNotationKeepsFullNumbers) {
    const struct {
        std::uint8_t rp, n;
        const char* name;
        unsigned pair;
    } items[] = {
        {0x00, 0x04, "R4", 4},   {0x10, 0x1F, "R31", 31}, {0xE0, 0xE5, "R229", 229},
        {0x00, 0x03, "P3", 3},   {0xF0, 0xF4, "T0", 244}, {0x00, 0xFF, "SPL", 255},
    };
    for (const auto& i : items) {
        decoder_settings s = with_rp(i.rp);
        s.exact = true;
        std::string note;
        EXPECT_EQ(reg_name(i.n, false, s, note), i.name) << std::hex << int(i.n) << " rp " << int(i.rp);
        EXPECT_EQ(pair_num(i.n, s), i.pair) << std::hex << int(i.n) << " rp " << int(i.rp);
    }
}

}  // namespace
