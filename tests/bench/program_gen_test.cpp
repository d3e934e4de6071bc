// The generated programs of the discovery benchmark: each assembles without
// a message, and the code/data map the generator returns is exactly what
// talma's listing shows as instructions and as data.
#include <gtest/gtest.h>

#include "program_gen.hpp"
#include "run_program.hpp"

namespace {

TEST(ProgramGen, TruthIsWhatTalmaAssembles) {
    scratch_dir dir;
    std::size_t dispatch = 0, inline_text = 0, keyword_ends = 0;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        generated_program p = generate_program(seed);
        write_file(dir.file("p.asm"), p.source);
        program_result r = run_program(TALMA_PATH, {"p.asm"}, dir.path());
        ASSERT_EQ(r.status, 0) << "seed " << seed << "\n" << r.out;
        code_map listed;
        std::string error;
        ASSERT_TRUE(map_from_listing(read_file(dir.file("p.lst")), listed, error)) << error;
        EXPECT_EQ(map_text(listed), map_text(p.truth)) << "seed " << seed;
        EXPECT_EQ(map_count(p.truth, MAP_CODE) + map_count(p.truth, MAP_DATA), p.size) << "seed " << seed;
        dispatch += p.source.find("@RR6") != std::string::npos;
        inline_text += p.source.find("CALL\tpstr") != std::string::npos;
        keyword_ends += p.source.find("kw_") != std::string::npos;
    }
    // Each way of hiding code or data turns up in many of the programs.
    EXPECT_GT(dispatch, 50u);
    EXPECT_GT(inline_text, 30u);
    EXPECT_GT(keyword_ends, 30u);
}

TEST(ProgramGen, SameSeedSameProgram) {
    EXPECT_EQ(generate_program(7).source, generate_program(7).source);
    EXPECT_NE(generate_program(7).source, generate_program(8).source);
}

}  // namespace
