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

// A statement's bytes go into the pending record in one piece, as many as
// it takes: the record still ends at 32 bytes, at a gap and at FFFFh, also
// inside a statement (a .BYTE, an instruction) that runs from FFFFh into 0000h.
TEST(HexOut, StatementsAcrossRecordEndsAndFFFFh) {
    struct piece {
        std::uint16_t addr;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> fourteen, forty;
    for (std::uint8_t i = 1; i <= 14; ++i) fourteen.push_back(i);
    for (int i = 0; i < 40; ++i) forty.push_back(static_cast<std::uint8_t>(0x30 + i));
    const struct {
        std::vector<piece> pieces;
        std::string records;
    } cases[] = {
        // a three-byte statement at FFFEh after 14 bytes from FFF0h
        {{{0xFFF0, fourteen}, {0xFFFE, {0xA1, 0xA2, 0xA3}}},
         ":10FFF0000102030405060708090A0B0C0D0EA1A255\n:01000000A35C\n"},
        // one statement of 40 bytes from FFF0h: 16 up to FFFFh, 24 from 0000h
        {{{0xFFF0, forty}},
         ":10FFF000303132333435363738393A3B3C3D3E3F89\n"
         ":18000000404142434445464748494A4B4C4D4E4F5051525354555657D4\n"},
        // a two-byte statement at FFFFh
        {{{0xFFFF, {0x80, 0x02}}}, ":01FFFF008081\n:0100000002FD\n"},
        // a statement that crosses the 32-byte end, then an empty one, then a gap
        {{{0x0100, std::vector<std::uint8_t>(30, 0x11)}, {0x011E, {1, 2, 3, 4}}, {0x0122, {}}, {0x0200, {5}}},
         ":20010000" + std::string(60, 'x') + "\n:020120000304D6\n:0102000005F8\n"},
        // the first bytes at 0000h, a statement that fills the record to its
        // 32nd byte, then the byte right after it: a new record
        {{{0x0000, {1, 2}}, {0x0002, std::vector<std::uint8_t>(30, 0x22)}, {0x0020, {0x33}}},
         ":200000000102222222222222222222222222222222222222222222222222222222222222E1\n:0100200033AC\n"},
        // a statement that ends at FFFFh, then one at 0000h: a new record
        {{{0xFFFC, {1, 2, 3, 4}}, {0x0000, {5}}}, ":04FFFC0001020304F7\n:0100000005FA\n"},
    };
    for (const auto& c : cases) {
        assembler a;
        hex_init(a);
        for (const piece& p : c.pieces) hex_put_bytes(a.hex, a, p.addr, p.bytes.data(), p.bytes.size());
        hex_end(a);
        std::string expected = c.records + ":00000001FF\n";
        if (const std::size_t x = expected.find('x'); x != std::string::npos) {
            // 30 bytes 11h and 01h 02h: the first record's data and checksum
            std::string data;
            for (int i = 0; i < 30; ++i) data += "11";
            data += "0102";
            unsigned sum = 0x20 + 0x01 + 30 * 0x11 + 1 + 2;
            expected.replace(x, 60, data + strfmt("%02X", (256 - (sum & 0xFF)) & 0xFF));
        }
        EXPECT_EQ(a.obj.text(), expected);
    }
}

}  // namespace
