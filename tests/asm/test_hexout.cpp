// The Intel HEX writer: records of up to 32 bytes, a new record at every gap,
// the checksum, the address wrap and the end record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler.hpp"

namespace {

std::string hex_of(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& bytes, bool noobj = false) {
    assembler a;
    a.opt.opt_noobj = noobj;
    hex_init(a);
    for (auto [addr, b] : bytes) hex_put(a, addr, b);
    hex_end(a);
    return a.obj.text;
}

TEST(HexOut, TwoBytes) {
    EXPECT_EQ(hex_of({{0x100, 0x8F}, {0x101, 0xFF}}), ":020100008FFF6F\n:00000001FF\n");
}

TEST(HexOut, NoBytesGivesEndRecordOnly) { EXPECT_EQ(hex_of({}), ":00000001FF\n"); }

TEST(HexOut, RecordsHoldAtMost32Bytes) {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> bytes;
    for (int i = 0; i < 40; ++i) bytes.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i)});
    std::string out = hex_of(bytes);
    std::string first = ":20000000";
    for (int i = 0; i < 32; ++i) first += strfmt("%02X", i);
    unsigned sum = 0x20;
    for (int i = 0; i < 32; ++i) sum += i;
    first += strfmt("%02X\n", (256 - (sum & 0xFF)) & 0xFF);
    std::string second = ":080020002021222324252627BC\n";
    EXPECT_EQ(out, first + second + ":00000001FF\n");
}

TEST(HexOut, GapStartsNewRecord) {
    EXPECT_EQ(hex_of({{0x0000, 0xFF}, {0x0200, 0x8F}, {0x0201, 0x9F}, {0x0000, 0x01}}),
              ":01000000FF00\n:020200008F9FCE\n:0100000001FE\n:00000001FF\n");
}

TEST(HexOut, AddressWrapStartsNewRecordAtZero) {
    // the first byte opens its record at its own address, even at FFFFh;
    // the bytes after FFFFh go on at 0000h in a record of their own
    EXPECT_EQ(hex_of({{0xFFFF, 0x11}, {0x0000, 0x22}}), ":01FFFF0011F0\n:0100000022DD\n:00000001FF\n");
}

TEST(HexOut, FirstByteAtZeroOpensRecordAtZero) {
    EXPECT_EQ(hex_of({{0x0000, 0x00}}), ":0100000000FF\n:00000001FF\n");
}

TEST(HexOut, NoObjectWritesNothing) { EXPECT_EQ(hex_of({{0x10, 0x20}}, true), ""); }

}  // namespace
