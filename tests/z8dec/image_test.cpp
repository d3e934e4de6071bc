// The image helpers that vendrik and quorra share: the significant end, the
// output name, hexadecimal arguments, the same-file check, the output sink
// and the two byte sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "image.hpp"
#include "run_program.hpp"

namespace {

// The result is an index, so 0 stands both for a program of one byte and for an image with nothing
// but fill.
TEST(ImageHelpers, LastIsTheHighestByteThatIsNeitherZeroNorFF) {
    struct item {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t size;  // when not 0: `size` bytes of 00h whose last one is bytes[0]
        std::uint16_t last;
    } const items[] = {
        {"empty", {}, 0, 0},
        {"only fill", {0x00, 0xFF, 0x00}, 0, 0},
        {"only FFh", {0xFF, 0xFF}, 0, 0},
        {"one byte", {0x5C}, 0, 0},
        {"fill after the program", {0x00, 0x0C, 0xAF, 0x00, 0xFF, 0x00}, 0, 2},
        {"FFh at the end", {0x00, 0x01, 0x00, 0xFF}, 0, 1},
        {"whole address space of 00h", {0x00}, IMAGE_SIZE, 0},
        {"a byte at FFFFh", {0x7E}, IMAGE_SIZE, 0xFFFF},
    };
    for (const item& i : items) {
        std::vector<std::uint8_t> bytes = i.bytes;
        if (i.size) {
            // The table keeps a single byte for the big images: 7Eh becomes the last of IMAGE_SIZE
            // bytes, so the highest index, FFFFh, is reached.
            bytes.assign(i.size, 0x00);
            bytes.back() = i.bytes[0];
        }
        // Exactly `loaded` bytes: a look past them would show under the sanitizers.
        EXPECT_EQ(find_last(bytes.data(), bytes.size()), i.last) << i.what;
    }
}

// The cut looks at the last path component alone, and there past its leading dots: in d/..x.y the
// component is ..x.y, and the dot after the x starts the part that .ASM replaces.
TEST(ImageHelpers, OutputNameCutsTheLastComponentAtItsFirstDot) {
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

// Digits are taken up to the first character that is not hexadecimal: aB9zz gives AB9h, and 0x10
// gives 0 because reading stops at the x. Of 123456 the low four digits, 3456h, remain.
TEST(ImageHelpers, HexArgumentsKeepTheLowSixteenBits) {
    struct item {
        const char* text;
        bool any;
        unsigned value;
    } const items[] = {
        {"10", true, 0x10},        {"aB9zz", true, 0xAB9}, {"123456", true, 0x3456},
        {"fFfF", true, 0xFFFF},    {"0x10", true, 0},      {"xyz", false, 0},
        {"", false, 0},            {"-5", false, 0},       {"g1", false, 0},
    };
    for (const item& i : items) {
        // A start value that no row expects, which shows that read_hex stores 0 even when it finds
        // no digit and returns false.
        unsigned v = 99;
        EXPECT_EQ(read_hex(i.text, v), i.any) << i.text;
        EXPECT_EQ(v, i.value) << i.text;
    }
}

TEST(ImageHelpers, SameFileByAnyPathButNotByName) {
    scratch_dir dir;
    write_file(dir.file("prog.bin"), "x");
    write_file(dir.file("other.bin"), "x");
    // A second name for the same file, so comparing the path texts would call the two different.
    std::filesystem::create_hard_link(dir.file("prog.bin"), dir.file("PROG.ASM"));
    EXPECT_TRUE(same_file(dir.file("prog.bin"), dir.path() + "/./prog.bin"));
    EXPECT_TRUE(same_file(dir.file("prog.bin"), dir.file("PROG.ASM")));
    EXPECT_FALSE(same_file(dir.file("prog.bin"), dir.file("other.bin")));  // same contents, two files
    EXPECT_FALSE(same_file(dir.file("prog.bin"), dir.file("prog.ASM")));   // not there yet
    // A path that names no file is not the same file even as itself.
    EXPECT_FALSE(same_file(dir.file("none"), dir.file("none")));
}

TEST(ImageHelpers, ByteSourcesWrapOrReadFFPastTheEnd) {
    std::vector<std::uint8_t> image(IMAGE_SIZE, 0x00);
    image[0xFFFF] = 0xD6;
    image[0x0000] = 0x12;
    image[0x0001] = 0x34;
    // Starting on the last address makes the three bytes of one instruction straddle the end of
    // the address space.
    wrap_source wrap(image.data(), 0xFFFF);
    EXPECT_EQ(wrap.fetch(), 0xD6);
    EXPECT_EQ(wrap.fetch(), 0x12);  // FFFFh is followed by 0000h
    EXPECT_EQ(wrap.fetch(), 0x34);

    const std::uint8_t bytes[] = {0xD6, 0x12};
    padded_source padded(bytes, sizeof bytes);
    EXPECT_FALSE(padded.at_end());
    EXPECT_EQ(padded.fetch(), 0xD6);
    EXPECT_EQ(padded.fetch(), 0x12);
    EXPECT_TRUE(padded.at_end());
    EXPECT_EQ(padded.fetch(), 0xFF);
    EXPECT_EQ(padded.fetch(), 0xFF);
    EXPECT_EQ(padded.pos(), 4u);  // counts on past the end, never back to 0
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
    // 64 KiB on top of the four bytes already held, so the buffer passes the block size and goes
    // out whole.
    const std::string block(1u << 16, 'x');
    sink.buf += block;
    sink_maybe_write(sink);
    EXPECT_EQ(stream_text(f), "one\n" + block);
    sink.buf += "two\n";
    // Four bytes are far below a block, yet ending the sink writes them. The file then holds two
    // four-byte lines and the block, hence the 8.
    EXPECT_TRUE(sink_end(sink));
    EXPECT_EQ(stream_text(f).size(), 8 + block.size());

    sink.at_terminal = true;
    sink.buf += "three\n";
    sink_maybe_write(sink);
    EXPECT_EQ(stream_text(f).substr(8 + block.size()), "three\n");
    std::fclose(f);
}

TEST(OutputSink, KnowsATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The master must be granted and unlocked before the other side can be opened through ptsname;
    // the || stops at the first step that fails.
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
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (bool terminal : {false, true}) {
        std::FILE* f = std::fopen("/dev/full", "w");
        ASSERT_NE(f, nullptr);
        out_sink sink;
        sink_attach(sink, f, "full");
        sink.at_terminal = terminal;
        // One byte more than a block, so that a write is tried in both modes; /dev/full refuses it
        // for want of space.
        sink.buf.assign((1u << 16) + 1, 'x');
        sink_maybe_write(sink);
        // More output after the failure must not wipe it out: sink_end still reports false, and
        // the buffer is left empty instead of holding what could not be written.
        sink.buf += "later\n";
        sink_maybe_write(sink);
        EXPECT_FALSE(sink_end(sink)) << terminal;
        EXPECT_TRUE(sink.buf.empty());
        std::fclose(f);
    }
}

}  // namespace
