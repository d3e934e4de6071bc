// --help and --version of the three programs: as the only argument each
// prints its text alone (no banner) on standard output and exits with 0; the
// full help names every option, also those the short usage texts leave out,
// and the names of the files written. With other arguments, or spelt
// otherwise, they are file names as every first argument is, and so are -h
// (for vendrik and quorra) and --x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

struct program_case {
    std::string path;
    std::string name;
    std::string usage;                // the full help's first line
    std::vector<std::string> texts;   // what the full help must name
    std::string banner_start;
    std::string (*not_found)(const std::string& arg);  // the console after the banner for a missing file
    std::vector<std::vector<std::string>> file_names;  // argument lists whose first argument is a file name
};

std::string talma_not_found(const std::string& arg) {
    return "Source file:" + arg + ".asm\nsource file '" + arg + ".asm' open error\n";
}
std::string image_not_found(const std::string& arg) { return "File not found [" + arg + "]\n"; }

TEST(LongOptions, HelpAndVersionOfEveryProgram) {
    const program_case cases[] = {
        {TALMA_PATH, "talma", "Usage: talma [SOURCE [OPTION]...]",
         {"\n  -c ", "\n  -o ", "\n  -l ", "\n  -s ", "\n  -t ", "\n  -r ", "\n  -e ", "\n  -h, -? ", "prog.asm",
          "prog.hex", "prog.lst", "FILE:LINE: error: TEXT"},
         "TALMA Zilog's Z8 Cross assembler Ver1.01 ", talma_not_found,
         {{"--help", "-s"}, {"--version", "-s"}, {"--x"}, {"--HELP"}}},
        {VENDRIK_PATH, "vendrik", "Usage: vendrik IMAGE [nn] [-r] [-e] [-f] [-n] [-v] [-sXXXX]... [-lXXXX]\n"
         "                     [-iFILE] [-aFILE] [-mFILE]",
         {"\n  nn ", "\n  -r ", "\n  -e ", "\n  -f ", "\n  -n ", "\n  -v ", "\n  -sXXXX ", "\n  -lXXXX ", "\n  -iFILE ", "\n  -aFILE ",
          "\n  -mFILE ", "prog.ASM"},
         "Source generater for Z8 microprocessor ver1.10 ", image_not_found,
         {{"--help", "-f"}, {"--version", "-e"}, {"--x"}, {"-h"}}},
        {QUORRA_PATH, "quorra", "Usage: quorra IMAGE [nn] [-r] [-f] [-lXXXX] [-iFILE]",
         {"\n  nn ", "\n  -r ", "\n  -f ", "\n  -lXXXX ", "\n  -iFILE ", "prog.LIS"},
         "Disassembler for Z8 microprocessor ver1.00 ", image_not_found,
         {{"--help", "-f"}, {"--version", "10"}, {"--x"}, {"-h"}}},
    };
    for (const program_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        program_result r = run_program(c.path, {"--help"}, dir.path(), "", true);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out.starts_with(c.usage + "\n  or:  ")) << r.out;
        for (const std::string& text : c.texts) EXPECT_NE(r.out.find(text), std::string::npos) << text;
        for (const char* text : {"\n  --help ", "\n  --version ", "\nExit status: 0 "})
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
        std::size_t start = 0;
        for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
            EXPECT_LE(nl - start, 79u) << r.out.substr(start, nl - start);

        r = run_program(c.path, {"--version"}, dir.path(), "", true);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.name + " (Z8 tool set) " Z8_TOOLSET_VERSION "\n"
                                  "Copyright (c) 2026 the Z8 tool set developers\n"
                                  "Free software under the MIT licence (see LICENSE); there is no warranty.\n");

        for (const std::vector<std::string>& args : c.file_names) {
            SCOPED_TRACE(args[0]);
            r = run_program(c.path, args, dir.path(), "", true);
            EXPECT_EQ(r.status, 1);
            ASSERT_TRUE(r.out.starts_with(c.banner_start)) << r.out;
            EXPECT_EQ(r.out.substr(r.out.find("\n\n") + 2), c.not_found(args[0]));
        }
    }
}

}  // namespace
