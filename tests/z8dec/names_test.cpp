// Register naming under the register-pointer rule, pair numbers, and the
// exact constant texts (the spaces inside the notes are part of them).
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

TEST(NameTables, ExactTexts) {
    const char* const cc[16] = {"F", "LT", "LE", "ULE", "OV", "MI", "Z", "C",
                                "", "GE", "GT", "UGT", "NOV", "PL", "NZ", "NC"};
    const char* const names[16] = {"SIO", "TMR", "T1",    "PRE1", "T0",  "PRE0", "P2M", "P3M",
                                   "P01M", "IPR", "IRQ", "IMR", "FLAGS", "RP", "SPH", "SPL"};
    const char* const notes[16] = {
        "\t;serial I/O",
        "\t;TMR |Tout..|Tin..|enT1|ldT1|enT0|ldT0|",
        "\t;timer/counter1",
        "\t;PRE1|prescaler(1-64)|ext/int|cont/sgl|",
        "\t;timer/counter0",
        "\t;PRE0|prescaler(1-64)|notused|cont/sgl|",
        "\t;P2M | 1=input/0=output|",
        "\t;P3M |PRTY|SER|DAV2|DAV1.|DAV0|X|P2-PU|",
        "\t;P01M|A12-15|EMT|AD0-7|STK INT|A8-11|",
        "\t;IPR |XX|3>5|grp pr..|0>2|4>1|grp pr|",
        "\t;IRQ |XX|IRQ5-0|",
        "\t;IMR |EN|not|En IRQ5-0|",
        "\t;flag  |C|Z|S|V|D|H|F2|F1",
        "\t;RP    |r7|r6|r5|r4|don't care..",
        "\t;stack |sp15-8|",
        "\t;stack |sp 7-0|",
    };
    const char* const irq[6] = {"\t;IRQ0: DAV0,IRQ0",      "\t;IRQ1: DAV1,IRQ1",     "\t;IRQ2: DAV2,IRQ2,Tin",
                                "\t;IRQ3: SERIAL IN,IRQ3", "\t;IRQ4: T0,SERIAL OUT", "\t;IRQ5: T1"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(cc_names[i], cc[i]) << i;
        EXPECT_STREQ(ctl_names[i], names[i]) << i;
        EXPECT_STREQ(ctl_notes[i], notes[i]) << i;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(irq_notes[i], irq[i]) << i;
}

}  // namespace
