// vendrik -e and talma -r: the source of exact mode assembles to the image's
// own bytes over 0000h..last, with no message and status 0, for every image:
// the corpus of real images with their start points (with and without -r and
// an nn value), the examples as talma assembles them, and seeded random
// images of every size from 1 byte to 64 KiB, whose random vectors, start
// points and bytes give overlapping paths, labels inside instructions and
// targets outside the image.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>

#include "../srcgen/gen_harness.hpp"
#include "assembler.hpp"
#include "corpus_dir.hpp"
#include "roundtrip_util.hpp"

namespace {

namespace fs = std::filesystem;

// Positions in 0000h..last where the object does not hold the image's byte
// (an address the object never wrote counts as different).
std::size_t differing_bytes(const std::vector<std::uint8_t>& image, const rt::hex_image& h, long& first) {
    const std::uint16_t last = find_last(image.data(), image.size());
    std::size_t n = 0;
    first = -1;
    for (std::size_t a = 0; a <= last; ++a) {
        const std::uint8_t want = a < image.size() ? image[a] : 0;
        if (!h.written[a] || h.mem[a] != want) {
            if (first < 0) first = static_cast<long>(a);
            ++n;
        }
    }
    return n;
}

struct program_trip {
    program_result vendrik, talma;
    std::string source, listing;
    rt::hex_image hex;
};

// vendrik img.bin ARGS -f, then talma img.ASM with `talma_args`, in `dir`,
// where img.bin already stands.
program_trip run_programs(const scratch_dir& dir, std::vector<std::string> args,
                          const std::vector<std::string>& talma_args) {
    program_trip r;
    args.insert(args.begin(), "img.bin");
    args.push_back("-f");
    r.vendrik = run_program(VENDRIK_PATH, args, dir.path());
    r.source = read_file(dir.file("img.ASM"));
    std::vector<std::string> targs{"img.ASM"};
    targs.insert(targs.end(), talma_args.begin(), talma_args.end());
    r.talma = run_program(TALMA_PATH, targs, dir.path());
    r.listing = read_file(dir.file("img.lst"));
    r.hex = rt::parse_intel_hex(read_file(dir.file("img.hex")));
    return r;
}

// The exact round trip through the programs; returns the bytes that differ.
std::size_t expect_exact_trip(const scratch_dir& dir, const std::vector<std::uint8_t>& image,
                              std::vector<std::string> vendrik_args) {
    vendrik_args.insert(vendrik_args.begin(), "-e");
    const program_trip r = run_programs(dir, vendrik_args, {"-r"});
    const std::string what = testing::PrintToString(vendrik_args);
    EXPECT_EQ(r.vendrik.status, 0) << what << r.vendrik.out;
    EXPECT_EQ(r.source.rfind("; exact source: talma -r", 0), 0u) << what;
    EXPECT_EQ(r.talma.status, 0) << what << r.talma.out;
    EXPECT_EQ(rt::count_lines_with(r.listing, "***** "), 0u) << what;
    EXPECT_NE(r.talma.out.find("Total error(s) =     0"), std::string::npos) << what << r.talma.out;
    EXPECT_TRUE(r.hex.ok) << what << r.hex.error;
    long first = -1;
    const std::size_t differ = differing_bytes(image, r.hex, first);
    EXPECT_EQ(differ, 0u) << what << strfmt(": first at %04lX", first);
    return differ;
}

std::vector<std::string> corpus_images() {
    std::vector<std::string> images;
    const fs::path corpus = corpus_dir();
    if (fs::is_directory(corpus))
        for (const auto& e : fs::directory_iterator(corpus))
            if (e.path().extension() == ".img") images.push_back(e.path().string());
    std::sort(images.begin(), images.end());
    if (images.empty()) images.push_back("");  // one case, which skips
    return images;
}

// One image per case, so that the images run side by side.
class ExactCorpus : public testing::TestWithParam<std::string> {};

TEST_P(ExactCorpus, ComesBackByteForByte) {
    if (GetParam().empty()) GTEST_SKIP() << corpus_missing(corpus_dir());
    const fs::path img = GetParam();
    const std::vector<std::uint8_t> image = rt::to_bytes(read_file(img.string()));
    fs::path starts = img;
    starts.replace_extension(".starts");
    const std::vector<std::string> start_args = rt::start_options(read_file(starts.string()));
    scratch_dir dir;
    fs::create_symlink(fs::absolute(img), dir.file("img.bin"));  // read in place

    EXPECT_EQ(expect_exact_trip(dir, image, start_args), 0u);
    // The register-pointer view (-r, nn) changes nothing in exact mode: the same source.
    const std::string exact_source = read_file(dir.file("img.ASM"));
    for (const char* view : {"-r", "E0"}) {
        std::vector<std::string> args{"img.bin", "-e", "-f", view};
        args.insert(args.end(), start_args.begin(), start_args.end());
        EXPECT_EQ(run_program(VENDRIK_PATH, args, dir.path()).status, 0);
        EXPECT_TRUE(read_file(dir.file("img.ASM")) == exact_source) << view;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ExactCorpus, testing::ValuesIn(corpus_images()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name.empty() ? std::string("none") : name;
                         });

// An image as talma's object file places it: from 0000h to the highest byte written.
std::vector<std::uint8_t> image_of(const rt::hex_image& h) {
    std::size_t top = 0;
    for (std::size_t a = 0; a < h.written.size(); ++a)
        if (h.written[a]) top = a + 1;
    return std::vector<std::uint8_t>(h.mem.begin(), h.mem.begin() + static_cast<long>(top));
}

TEST(ExactRoundTrip, TheExamples) {
    std::size_t examples = 0;
    for (const auto& e : fs::directory_iterator(EXAMPLES_DIR)) {
        if (e.path().extension() != ".asm") continue;
        SCOPED_TRACE(e.path().filename().string());
        ++examples;
        scratch_dir dir;
        write_file(dir.file("ex.asm"), read_file(e.path().string()));
        const program_result t = run_program(TALMA_PATH, {"ex.asm"}, dir.path());
        ASSERT_EQ(t.status, 0) << t.out;
        const rt::hex_image h = rt::parse_intel_hex(read_file(dir.file("ex.hex")));
        ASSERT_TRUE(h.ok) << h.error;
        const std::vector<std::uint8_t> image = image_of(h);
        write_file(dir.file("img.bin"), rt::to_string(image));
        expect_exact_trip(dir, image, {});
        expect_exact_trip(dir, image, {"-r"});
    }
    EXPECT_GE(examples, 3u);
}

// A random image: random bytes (so random vectors too) of an odd size from
// 1 byte to 64 KiB, start points anywhere (some inside the image, some just
// past a start point, so that paths overlap), and a random register-pointer
// view.
gen_setup random_setup(std::mt19937_64& rng, unsigned k) {
    gen_setup s;
    const unsigned scale = 1u << (rng() % 15);  // drawn apart: the order of two draws in one expression is open
    const unsigned size = k % 100 == 0 ? 65536u : 1u + static_cast<unsigned>(rng() % scale);
    s.bytes.resize(size);
    for (auto& b : s.bytes) b = static_cast<std::uint8_t>(rng());
    const unsigned starts = static_cast<unsigned>(rng() % 6);
    for (unsigned i = 0; i < starts; ++i) {
        const auto a = static_cast<std::uint16_t>(rng() % (size + 16u));
        s.starts.push_back(a);
        if (rng() % 2) s.starts.push_back(static_cast<std::uint16_t>(a + 1));
    }
    s.rp_offset = rng() % 2 ? static_cast<std::uint8_t>(rng()) : 0;
    s.srp_track = rng() % 2;
    s.exact = true;
    return s;
}

constexpr unsigned random_blocks = 4;
constexpr unsigned images_per_block = 60;

// The seeded images in blocks that run side by side: each block its own seed.
class ExactRandom : public testing::TestWithParam<unsigned> {};

TEST_P(ExactRandom, ImagesComeBackByteForByte) {
    std::mt19937_64 rng(14 + GetParam());
    std::size_t bytes = 0, equates = 0, inside = 0, untraced = 0;
    for (unsigned k = 0; k < images_per_block; ++k) {
        const gen_setup setup = random_setup(rng, GetParam() * images_per_block + k);
        SCOPED_TRACE(strfmt("image %u of %zu bytes", k, setup.bytes.size()));
        gen_output out;
        gen_run_both(out, setup);
        assembler a;
        a.opt.opt_rcase = true;
        assemble_source(a, out.source.buf);
        ASSERT_EQ(a.error_count, 0u) << a.lst.text();
        const rt::hex_image h = rt::parse_intel_hex(std::string(a.obj.text()));
        ASSERT_TRUE(h.ok) << h.error;
        long first = -1;
        ASSERT_EQ(differing_bytes(setup.bytes, h, first), 0u) << strfmt("first at %04lX", first);
        bytes += out.st.last + 1u;
        untraced += rt::count_lines_with(out.console.buf, "memflg[");
        // An .EQU label within 000Ch..last stands inside an instruction (data is cut at labels).
        for (std::size_t at = out.source.buf.find("\t.EQU\t0"); at != std::string::npos;
             at = out.source.buf.find("\t.EQU\t0", at + 1)) {
            ++equates;
            const unsigned adr = std::stoul(out.source.buf.substr(at - 4, 4), nullptr, 16);
            inside += adr >= RESET_ADR && adr <= out.st.last;
        }
    }
    // Each block must keep reaching the cases that need care.
    EXPECT_GT(bytes, 30000u);
    EXPECT_GT(equates, inside);
    EXPECT_GT(inside, 0u);
    EXPECT_GT(untraced, 0u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ExactRandom, testing::Range(0u, random_blocks));

// A few of the same kind of images through the programs themselves.
TEST(ExactRoundTrip, SeededRandomImagesThroughThePrograms) {
    std::mt19937_64 rng(1414);
    for (unsigned k = 0; k < 8; ++k) {
        const gen_setup setup = random_setup(rng, 1 + k * 25);
        SCOPED_TRACE(strfmt("image %u of %zu bytes", k, setup.bytes.size()));
        scratch_dir dir;
        write_file(dir.file("img.bin"), rt::to_string(setup.bytes));
        std::vector<std::string> args;
        for (std::uint16_t s : setup.starts) args.push_back(strfmt("-s%04X", s));
        if (setup.srp_track) args.push_back("-r");
        args.push_back(strfmt("%02X", setup.rp_offset));
        expect_exact_trip(dir, setup.bytes, args);
    }
}

}  // namespace
