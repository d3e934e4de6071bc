// The inputs kept in tests/fixtures/roundtrip: seeded synthetic images (also
// the fuzzers' seeds) and the inputs of faults the fuzzers found. Every image
// goes through all three programs: vendrik's source must assemble with only
// the messages an undefined target causes, quorra must agree with vendrik, and
// a synthetic image must come back byte for byte. Every source goes through
// talma without a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "roundtrip_util.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> fixtures(const std::string& ext) {
    std::vector<fs::path> found;
    const fs::path dir = fs::path(FIXTURES_DIR) / "roundtrip";
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ext) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Fixtures, ImagesGoThroughAllThreePrograms) {
    const std::vector<fs::path> images = fixtures(".bin");
    ASSERT_FALSE(images.empty());
    for (const fs::path& img : images) {
        SCOPED_TRACE(img.filename().string());
        const std::vector<std::uint8_t> image = rt::to_bytes(read_file(img.string()));
        scratch_dir dir;
        write_file(dir.file("img.bin"), rt::to_string(image));
        program_result v = run_program(VENDRIK_PATH, {"img.bin", "-f"}, dir.path());
        ASSERT_EQ(v.status, 0) << v.out << v.err;
        program_result t = run_program(TALMA_PATH, {"img.ASM"}, dir.path());
        const std::string lst = read_file(dir.file("img.lst"));
        std::size_t undefined = 0;
        for (const rt::listed_line& l : rt::parse_listing(lst))
            for (const std::string& e : l.errors) {
                bool is_undefined = e == "operand label undefined";
                undefined += is_undefined;
                EXPECT_TRUE(is_undefined || e == "branch out of range") << "line " << l.line << ": " << e;
            }
        EXPECT_EQ(t.status, undefined ? 3 : 0) << t.out;

        program_result q = run_program(QUORRA_PATH, {"img.bin"}, dir.path());
        ASSERT_EQ(q.status, 0);
        std::string problem;
        std::map<std::uint16_t, std::string> listed;
        for (const auto& p : rt::place_listing(q.out)) listed[p.address] = p.body;
        for (const auto& p : rt::place_generated_source(read_file(dir.file("img.ASM")), image, problem)) {
            auto it = listed.find(p.address);
            if (it != listed.end()) {
                EXPECT_EQ(rt::without_label_prefix(p.body), it->second) << p.address;
            }
        }
        EXPECT_EQ(problem, "");

        if (img.filename().string().rfind("synthetic-", 0) == 0) {
            rt::hex_image h = rt::parse_intel_hex(read_file(dir.file("img.hex")));
            ASSERT_TRUE(h.ok) << h.error;
            const std::uint16_t last = find_last(image.data(), image.size());
            for (std::size_t a = 0; a <= last; ++a) ASSERT_EQ(h.mem[a], image[a]) << a;
        }
    }
}

TEST(Fixtures, SourcesAssembleWithoutACrash) {
    for (const fs::path& src : fixtures(".asm")) {
        SCOPED_TRACE(src.filename().string());
        scratch_dir dir;
        write_file(dir.file("s.asm"), read_file(src.string()));
        program_result t = run_program(TALMA_PATH, {"s.asm"}, dir.path());
        EXPECT_TRUE(t.status == 0 || t.status == 3) << t.status << t.err;
        EXPECT_TRUE(file_exists(dir.file("s.lst")));
    }
}

}  // namespace
