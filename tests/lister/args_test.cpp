// quorra's arguments: the register-pointer value, -r, -f, the third-argument
// limit, and the name of the listing file.
#include <gtest/gtest.h>

#include "quorra.hpp"

namespace {

struct parsed {
    unsigned rp;
    bool srp_track;
    bool opt_file;
};

parsed parse(const std::vector<std::string>& args) {
    quorra_options options;
    EXPECT_TRUE(parse_command_line(args, options));
    EXPECT_EQ(options.bin_name, args[0]);
    EXPECT_EQ(options.settings.style, target_style::plain);
    return {options.settings.rp_offset, options.settings.srp_track, options.opt_file};
}

TEST(QuorraArgs, NoArgumentMeansUsage) {
    quorra_options options;
    EXPECT_FALSE(parse_command_line({}, options));
}

TEST(QuorraArgs, ValuesAndOptions) {
    struct item {
        std::vector<std::string> args;
        parsed want;
    } const items[] = {
        {{"prog.bin"}, {0x00, false, false}},
        {{"prog.bin", "10", "-r"}, {0x10, true, false}},
        {{"prog.bin", "-r", "10"}, {0x10, true, false}},
        {{"prog.bin", "10", "20"}, {0x20, false, false}},
        {{"prog.bin", "110"}, {0x10, false, false}},  // the low eight bits
        {{"prog.bin", "fFzz"}, {0xFF, false, false}},  // digits in either case, up to the first other
        {{"prog.bin", "10", "xyz"}, {0x10, false, false}},  // no digit: the value stays
        {{"prog.bin", "123456789abcdef0e5"}, {0xE5, false, false}},
        {{"prog.bin", "-x"}, {0x00, false, false}},
        {{"prog.bin", "-"}, {0x00, false, false}},
        {{"prog.bin", ""}, {0x00, false, false}},
        {{"prog.bin", "-R", "-F"}, {0x00, true, true}},
        {{"prog.bin", "-file"}, {0x00, false, true}},
        {{"prog.bin", "10", "-r", "-f"}, {0x10, true, false}},  // the fourth argument is ignored
        {{"-f"}, {0x00, false, false}},  // the first argument is always the file
    };
    for (const item& i : items) {
        const parsed got = parse(i.args);
        EXPECT_EQ(got.rp, i.want.rp) << i.args.size() << " " << i.args.back();
        EXPECT_EQ(got.srp_track, i.want.srp_track) << i.args.back();
        EXPECT_EQ(got.opt_file, i.want.opt_file) << i.args.back();
    }
}

}  // namespace
