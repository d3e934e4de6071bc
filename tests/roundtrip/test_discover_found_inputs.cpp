// vendrik -a on images that the fuzz target once found faults in, kept so
// that the sanitizer build of the suite meets them on every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "roundtrip_util.hpp"
#include "run_program.hpp"

namespace {

struct found_input {
    const char* what;
    unsigned load;
    std::vector<std::uint8_t> image;
};

// A JP @ through the odd field 0Fh (R15 and what lies past it) once made
// the pair walk read a seventeenth working register.
const found_input odd_pair_field{
    "JP @R15 in a stretch whose registers are known", 0x0000,
    {0x0C, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x30, 0xE6, 0xFF,
     0x80, 0xE4, 0xFE, 0xFF, 0xE0, 0xE0, 0xFB, 0xEF, 0xDF, 0xCF, 0x51, 0xF0, 0xF5, 0x4C, 0xD6, 0x00,
     0x20, 0x30, 0x0F, 0x00, 0x20, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x30, 0xE6, 0xFF, 0x80, 0xE4,
     0xFE, 0xFF, 0xE0, 0xE0, 0xFB, 0xEF, 0xCF, 0x51, 0xF0, 0xF5, 0xFE, 0xD6, 0x00, 0x20, 0x0F, 0x30,
     0x14, 0x9F, 0x6B, 0x02, 0x8D, 0x00, 0x0C, 0xBF, 0xE6, 0x00, 0x7F, 0xFF}};

TEST(DiscoverFoundInputs, AnalysisEndsCleanlyAndItsDraftReadsBack) {
    for (const found_input* in : {&odd_pair_field}) {
        SCOPED_TRACE(in->what);
        scratch_dir dir;
        write_file(dir.file("img.bin"), rt::to_string(in->image));
        char load[8];
        std::snprintf(load, sizeof load, "-l%04X", in->load);
        program_result a =
            run_program(VENDRIK_PATH, {"img.bin", load, "-e", "-f", "-adraft.desc"}, dir.path());
        EXPECT_EQ(a.status, 0) << a.err;
        program_result b =
            run_program(VENDRIK_PATH, {"img.bin", load, "-e", "-f", "-idraft.desc"}, dir.path());
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(b.err, "");
    }
}

}  // namespace
