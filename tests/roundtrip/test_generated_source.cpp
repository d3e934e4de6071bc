// Generated source reassembles: seeded synthetic images go through vendrik
// and talma and must come back byte for byte over 0000h to `last`; the
// object file is read back both by our own reader and by srec_cat. quorra
// and vendrik print the same texts wherever both print an instruction.
#include <gtest/gtest.h>

#include <map>

#include "assembler.hpp"
#include "roundtrip_util.hpp"
#include "synthetic_image.hpp"

namespace {

struct round_trip {
    program_result vendrik, talma;
    std::string source, listing, hex;
};

// vendrik image -f, then talma on the .ASM it wrote, in `dir`.
round_trip run_round_trip(const scratch_dir& dir, const std::string& name,
                          const std::vector<std::uint8_t>& image,
                          std::vector<std::string> vendrik_args = {}) {
    write_file(dir.file(name + ".bin"), rt::to_string(image));
    round_trip r;
    vendrik_args.insert(vendrik_args.begin(), name + ".bin");
    vendrik_args.push_back("-f");
    r.vendrik = run_program(VENDRIK_PATH, vendrik_args, dir.path());
    r.source = read_file(dir.file(name + ".ASM"));
    r.talma = run_program(TALMA_PATH, {name + ".ASM"}, dir.path());
    r.listing = read_file(dir.file(name + ".lst"));
    r.hex = read_file(dir.file(name + ".hex"));
    return r;
}

// The first address in 0000h..last where `got` differs from `want`, or -1.
long first_difference(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got,
                      std::uint16_t last) {
    for (std::size_t a = 0; a <= last; ++a) {
        std::uint8_t w = a < want.size() ? want[a] : 0;
        std::uint8_t g = a < got.size() ? got[a] : 0;
        if (w != g) return static_cast<long>(a);
    }
    return -1;
}

constexpr std::uint64_t seed_count = 40;

TEST(GeneratedSource, SyntheticImagesReassembleByteForByte) {
    std::size_t instructions = 0, data = 0;
    for (std::uint64_t seed = 1; seed <= seed_count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rt::synthetic_image img = rt::make_synthetic_image(seed);
        instructions += img.instructions;
        data += img.data_bytes;
        const std::uint16_t last = find_last(img.bytes.data(), img.bytes.size());
        ASSERT_EQ(last + 1u, img.bytes.size());

        scratch_dir dir;
        round_trip r = run_round_trip(dir, "prog", img.bytes);
        ASSERT_EQ(r.vendrik.status, 0) << r.vendrik.out;
        EXPECT_EQ(r.vendrik.out.find("memflg["), std::string::npos) << "every start point is traced";
        ASSERT_EQ(r.talma.status, 0) << r.talma.out << r.listing;
        EXPECT_EQ(rt::count_lines_with(r.listing, "***** "), 0u) << r.listing;

        rt::hex_image h = rt::parse_intel_hex(r.hex);
        ASSERT_TRUE(h.ok) << h.error;
        for (std::size_t a = 0; a <= last; ++a) ASSERT_TRUE(h.written[a]) << "address " << a;
        long d = first_difference(img.bytes, h.mem, last);
        EXPECT_EQ(d, -1) << "first difference at " << d << "\n" << r.source;

        // Every block start is an instruction with its label in the source.
        for (std::uint16_t s : img.code_starts)
            EXPECT_NE(r.source.find(strfmt("\nL%04X:\t", s)), std::string::npos) << strfmt("%04X", s);
    }
    // The generator must keep producing both kinds of content.
    EXPECT_GT(instructions, 1000u);
    EXPECT_GT(data, 1000u);
}

TEST(GeneratedSource, SrecCatReadsTheObjectFilesBack) {
    if (rt::srec_cat_path().empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rt::synthetic_image img = rt::make_synthetic_image(seed);
        scratch_dir dir;
        round_trip r = run_round_trip(dir, "prog", img.bytes);
        ASSERT_EQ(r.talma.status, 0);
        std::string why;
        ASSERT_TRUE(rt::srec_to_binary(dir.file("prog.hex"), dir.file("back.bin"), false, why)) << why;
        std::vector<std::uint8_t> back = rt::to_bytes(read_file(dir.file("back.bin")));
        const std::uint16_t last = find_last(img.bytes.data(), img.bytes.size());
        ASSERT_GE(back.size(), last + 1u);
        EXPECT_EQ(first_difference(img.bytes, back, last), -1);
    }
}

// Where both programs print an instruction at the same address, vendrik's
// text (with "L" before each target removed) and note equal quorra's.
void expect_agreement(const std::vector<std::uint8_t>& image, const std::vector<std::string>& vendrik_extra,
                      const std::vector<std::string>& quorra_extra, std::size_t& compared) {
    scratch_dir dir;
    round_trip r = run_round_trip(dir, "img", image, vendrik_extra);
    ASSERT_EQ(r.vendrik.status, 0);
    std::vector<std::string> qargs{"img.bin"};
    qargs.insert(qargs.end(), quorra_extra.begin(), quorra_extra.end());
    program_result q = run_program(QUORRA_PATH, qargs, dir.path());
    ASSERT_EQ(q.status, 0);

    std::string problem;
    std::vector<rt::placed_line> v = rt::place_generated_source(r.source, image, problem);
    EXPECT_EQ(problem, "");
    std::map<std::uint16_t, std::string> listed;
    for (const auto& p : rt::place_listing(q.out)) listed[p.address] = p.body;
    std::size_t mismatches = 0;
    for (const auto& p : v) {
        auto it = listed.find(p.address);
        if (it == listed.end()) continue;
        ++compared;
        std::string want = rt::without_label_prefix(p.body);
        if (want != it->second && ++mismatches <= 10)
            ADD_FAILURE() << strfmt("%04X", p.address) << " vendrik '" << p.body << "' quorra '" << it->second << "'";
    }
}

TEST(GeneratedSource, QuorraAndVendrikAgreeOnSyntheticImages) {
    std::size_t compared = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rt::synthetic_image img = rt::make_synthetic_image(seed);
        expect_agreement(img.bytes, {}, {}, compared);
        expect_agreement(img.bytes, {"20"}, {"20"}, compared);  // the register-pointer rule alike
    }
    EXPECT_GT(compared, 500u);
}

}  // namespace
