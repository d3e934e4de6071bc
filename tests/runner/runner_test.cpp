// What the three programs share around their work: the output name, the
// same-file check and the output sink.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "run_program.hpp"
#include "runner.hpp"

namespace {

// Only the part after the last slash is searched, and the dots it begins with are passed over
// before the first dot is looked for. For "d/..x.y" the cut falls before "y", leaving "d/..x", and
// the extension makes it "d/..x.ASM".
TEST(RunHelpers, OutputNameCutsTheLastComponentAtItsFirstDot) {
    const std::string long_name(200, 'n');
    struct item {
        std::string image, extension, want;
    } const items[] = {
        {"prog.bin", ".ASM", "prog.ASM"},
        {"prog.bin", ".LIS", "prog.LIS"},
        {"a.b.bin", ".LIS", "a.LIS"},
        {"prog", ".ASM", "prog.ASM"},
        {"dir.v2/prog", ".ASM", "dir.v2/prog.ASM"},  // dots of directories stay
        {"../x.y/rom.img", ".LIS", "../x.y/rom.LIS"},
        {"./my.dir/rom", ".LIS", "./my.dir/rom.LIS"},
        {long_name + ".bin", ".ASM", long_name + ".ASM"},  // any length
        // the leading dots of a hidden file's name start no extension
        {".x.bin", ".ASM", ".x.ASM"},
        {".x", ".LIS", ".x.LIS"},
        {"d/..x.y", ".ASM", "d/..x.ASM"},
        {"d.v/.x.y", ".LIS", "d.v/.x.LIS"},
    };
    for (const item& i : items)
        EXPECT_EQ(output_name(i.image, i.extension.c_str()), i.want) << i.image;
}

TEST(RunHelpers, SameFileByAnyPathButNotByName) {
    scratch_dir dir;
    write_file(dir.file("prog.bin"), "x");
    write_file(dir.file("other.bin"), "x");
    // A hard link gives one file a second name, so a match here cannot come from comparing the
    // paths as text.
    std::filesystem::create_hard_link(dir.file("prog.bin"), dir.file("PROG.ASM"));
    EXPECT_TRUE(same_file(dir.file("prog.bin"), dir.path() + "/./prog.bin"));
    EXPECT_TRUE(same_file(dir.file("prog.bin"), dir.file("PROG.ASM")));
    EXPECT_FALSE(same_file(dir.file("prog.bin"), dir.file("other.bin")));  // same contents, two files
    // This needs a file system that tells case apart: where case is ignored, the link PROG.ASM
    // would be found under this name.
    EXPECT_FALSE(same_file(dir.file("prog.bin"), dir.file("prog.ASM")));   // not there yet
    // Equal paths are not enough: a name that leads to no file matches nothing, not even itself.
    EXPECT_FALSE(same_file(dir.file("none"), dir.file("none")));
}

TEST(OutputSink, AFileGetsBlocksATerminalEveryLine) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    out_sink sink;
    sink_attach(sink, f, "t");
    EXPECT_FALSE(sink.at_terminal);
    sink.buf += "one\n";
    sink_maybe_write(sink);
    EXPECT_EQ(stream_text(f), "");  // held until a block is full
    // With the 4 bytes still held the buffer reaches 65540, and all of it must go out, not just
    // the first 65536.
    const std::string block(1u << 16, 'x');
    sink.buf += block;
    sink_maybe_write(sink);
    EXPECT_EQ(stream_text(f), "one\n" + block);
    sink.buf += "two\n";
    // The last 4 bytes are far short of a block, so only the end call brings them out: 4 + 65536 +
    // 4 is the 8 + block.size() expected below.
    EXPECT_TRUE(sink_end(sink));
    EXPECT_EQ(stream_text(f).size(), 8 + block.size());

    // Set by hand, as a temporary file is no terminal; the 6 bytes of the next line must now
    // appear without a full block or an end call.
    sink.at_terminal = true;
    sink.buf += "three\n";
    sink_maybe_write(sink);
    EXPECT_EQ(stream_text(f).substr(8 + block.size()), "three\n");
    std::fclose(f);
}

TEST(OutputSink, KnowsATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The other side of the pair can be opened by name only after grantpt and unlockpt, in that
    // order.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    std::FILE* f = std::fopen(ptsname(master), "w");
    ASSERT_NE(f, nullptr);
    out_sink sink;
    sink_attach(sink, f, "-");
    EXPECT_TRUE(sink.at_terminal);
    std::fclose(f);
    close(master);
}

TEST(OutputSink, AFailedWriteIsKeptUntilTheEnd) {
    // Every write to this device fails as on a full disk, so the error needs no real shortage of
    // space.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (bool terminal : {false, true}) {
        std::FILE* f = std::fopen("/dev/full", "w");
        ASSERT_NE(f, nullptr);
        out_sink sink;
        sink_attach(sink, f, "full");
        sink.at_terminal = terminal;
        // One byte more than 65536, so that the first call tries to write even when the sink is
        // not at a terminal.
        sink.buf.assign((1u << 16) + 1, 'x');
        sink_maybe_write(sink);
        sink.buf += "later\n";
        sink_maybe_write(sink);
        // The calls above return nothing that is checked, so the failure has to be remembered by
        // the sink and told here. The bytes that could not be written are dropped, not held for
        // another try.
        EXPECT_FALSE(sink_end(sink)) << terminal;
        EXPECT_TRUE(sink.buf.empty());
        std::fclose(f);
    }
}

}  // namespace
