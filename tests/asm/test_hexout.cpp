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
    return std::string(a.obj.text());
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

namespace {

// Statements hand their bytes over in one piece: the records must be those
// of the same bytes put one by one, wherever a piece meets a record's end,
// a gap or the wrap at FFFFh.
TEST(HexOut, PiecesGiveTheRecordsOfSingleBytes) {
    struct piece {
        std::uint16_t addr;
        std::size_t count;
    };
    const std::vector<std::vector<piece>> cases = {
        {{0x100, 3}, {0x103, 2}, {0x105, 1}},              // one record
        {{0x100, 30}, {0x11E, 4}},                         // the second piece crosses the 32-byte end
        {{0x100, 32}, {0x120, 1}},                         // a full record, then the next
        {{0x100, 2}, {0x200, 2}},                          // a gap
        {{0xFFFC, 3}, {0xFFFF, 3}},                        // on through FFFFh to 0000h
        {{0x0000, 2}, {0x0002, 0}, {0x0002, 2}},           // address 0000h, an empty piece
        {{0x10, 120}},                                     // one long piece
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        assembler whole, single;
        hex_init(whole);
        hex_init(single);
        std::uint8_t next = 0x11;
        for (const piece& p : cases[c]) {
            std::vector<std::uint8_t> bytes;
            for (std::size_t k = 0; k < p.count; ++k) bytes.push_back(next += 0x25);
            hex_put_bytes(whole, p.addr, bytes.data(), bytes.size());
            for (std::size_t k = 0; k < p.count; ++k) hex_put(single, static_cast<std::uint16_t>(p.addr + k), bytes[k]);
        }
        hex_end(whole);
        hex_end(single);
        EXPECT_EQ(whole.obj.text(), single.obj.text());
        EXPECT_GT(whole.obj.text().size(), 12u);
    }
}

}  // namespace
