// The image helpers that vendrik and quorra share: the significant end,
// hexadecimal arguments and the two byte sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image.hpp"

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

}  // namespace
