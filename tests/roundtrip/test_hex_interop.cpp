// talma's object files read by a real Intel HEX tool: srec_cat turns each
// into a binary, which must hold exactly the bytes the source placed, with
// address gaps, records that reach FFFFh, and ".ORG" sections that overlap
// (talma writes both records; the later one wins, as in any loader that
// takes the records in file order, so srec_cat is run with -multiple there).
#include <gtest/gtest.h>

#include "assembler.hpp"
#include "roundtrip_util.hpp"

namespace {

struct placed_bytes {
    std::uint16_t adr;
    std::vector<std::uint8_t> bytes;
};

struct hex_case {
    const char* name;
    const char* source;
    std::vector<placed_bytes> expect;  // in source order; a later byte wins
    bool overlapping;
    bool wraps;  // the bytes run on past FFFFh
};

const std::vector<hex_case> hex_cases = {
    {"gap between two sections",
     "\t.ORG\t0100H\n\tNOP\n\tDI\n\t.ORG\t0200H\n\t.BYTE\t1,2,3\n",
     {{0x0100, {0xFF, 0x8F}}, {0x0200, {1, 2, 3}}}, false, false},
    {"more than one record of 32 bytes",
     "\t.ORG\t0010H\n\t.ASCII\t'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd'\n",
     {{0x0010, rt::to_bytes("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd")}}, false, false},
    {"bytes that run on past FFFFh to 0000h",
     "\t.ORG\t0FFF8H\n\t.ASCII\t'ABCDEFGHIJKL'\n",
     {{0xFFF8, rt::to_bytes("ABCDEFGHIJKL")}}, false, true},
    {"instructions across FFFFh",
     "\t.ORG\t0FFFEH\n\tLD\tR1,#12H\n\tJP\t0FFFEH\n",
     {{0xFFFE, {0x1C, 0x12, 0x8D, 0xFF, 0xFE}}}, false, true},
    {"a single byte at FFFFh",
     "\t.ORG\t0FFFFH\n\tNOP\n",
     {{0xFFFF, {0xFF}}}, false, false},
    {"overlapping sections",
     "\t.ORG\t0100H\n\t.BYTE\t1,2,3\n\t.ORG\t0101H\n\t.BYTE\t9\n\t.ORG\t0180H\n\t.WORD\t1234H\n",
     {{0x0100, {1, 2, 3}}, {0x0101, {9}}, {0x0180, {0x12, 0x34}}}, true, false},
};

std::vector<int> expected_memory(const hex_case& c) {
    std::vector<int> mem(65536, -1);
    for (const auto& p : c.expect)
        for (std::size_t k = 0; k < p.bytes.size(); ++k) mem[(p.adr + k) & 0xFFFF] = p.bytes[k];
    return mem;
}

void read_back(bool wrapping_cases) {
    const bool have_tool = !rt::srec_cat_path().empty();
    for (const hex_case& c : hex_cases) {
        if (c.wraps != wrapping_cases) continue;
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        write_file(dir.file("t.asm"), c.source);
        program_result t = run_program(TALMA_PATH, {"t"}, dir.path());
        ASSERT_EQ(t.status, 0) << t.out;
        const std::string hex = read_file(dir.file("t.hex"));
        const std::vector<int> want = expected_memory(c);

        rt::hex_image own = rt::parse_intel_hex(hex);  // our own reader, which wraps at FFFFh
        ASSERT_TRUE(own.ok) << own.error;
        for (std::size_t a = 0; a < 65536; ++a) {
            ASSERT_EQ(own.written[a], want[a] >= 0) << a;
            if (want[a] >= 0) {
                ASSERT_EQ(own.mem[a], want[a]) << a;
            }
        }
        // Every record stays inside the 16-bit address space, so that no
        // reader has to guess where the bytes past FFFFh belong.
        for (std::size_t pos = 0; (pos = hex.find(':', pos)) != std::string::npos; ++pos) {
            unsigned count = 0, adr = 0;
            ASSERT_EQ(std::sscanf(hex.c_str() + pos, ":%2X%4X", &count, &adr), 2);
            EXPECT_LE(adr + count, 0x10000u) << hex.substr(pos, hex.find('\n', pos) - pos);
        }

        if (!have_tool) continue;
        std::string why;
        ASSERT_TRUE(rt::srec_to_binary(dir.file("t.hex"), dir.file("t.bin"), c.overlapping, why)) << why;
        const std::string bin = read_file(dir.file("t.bin"));
        ASSERT_LE(bin.size(), 65536u);
        for (std::size_t a = 0; a < 65536; ++a) {
            if (want[a] >= 0) {
                ASSERT_LT(a, bin.size());
                ASSERT_EQ(static_cast<std::uint8_t>(bin[a]), want[a]) << "address " << a;
            } else if (a < bin.size()) {
                ASSERT_EQ(bin[a], 0) << "address " << a << " was never written";
            }
        }
    }
    if (!have_tool) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord); only our own reader ran";
}

TEST(HexInterop, ObjectFilesReadBackBySrecCat) { read_back(false); }

// srec_cat places the bytes of a record that runs past FFFFh at 10000h and
// up, not at 0000h: the writer has to start a new record at 0000h.
TEST(HexInterop, RecordsThatReachFFFFhReadBackBySrecCat) { read_back(true); }

// Without -multiple, srec_cat refuses contradictory bytes at one address:
// the overlap is there in the file, record by record, as the source placed it.
TEST(HexInterop, OverlappingSectionsGiveTwoRecordsForTheSameAddresses) {
    scratch_dir dir;
    write_file(dir.file("t.asm"), "\t.ORG\t0100H\n\t.BYTE\t1,2,3\n\t.ORG\t0101H\n\t.BYTE\t9\n");
    ASSERT_EQ(run_program(TALMA_PATH, {"t"}, dir.path()).status, 0);
    EXPECT_EQ(read_file(dir.file("t.hex")), ":03010000010203F6\n:0101010009F4\n:00000001FF\n");
    if (rt::srec_cat_path().empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    std::string why;
    EXPECT_FALSE(rt::srec_to_binary(dir.file("t.hex"), dir.file("t.bin"), false, why));
}

}  // namespace
