// The code/data maps of the discovery benchmark, taken from the corpus
// sources: every image walks cleanly and its map covers exactly the loaded
// bytes, and the walk's checks catch a source that does not match its image.
#include <gtest/gtest.h>

#include <filesystem>

#include "corpus_dir.hpp"
#include "corpus_images.hpp"

namespace {

TEST(CorpusMaps, EveryImageMapsFromItsSource) {
    const std::string dir = corpus_dir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << corpus_missing(dir);
    for (const corpus_image& row : corpus_images) {
        loaded_image image;
        code_map map;
        std::vector<peer_walk> walks;
        std::string errors;
        EXPECT_TRUE(corpus_truth(dir, row, image, map, walks, errors)) << row.file << "\n" << errors;
        // The only lines allowed are notes on labels named after another address.
        for (std::size_t at = 0, end; (end = errors.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(errors.substr(at, end - at).find(": note: "), std::string::npos) << row.file << "\n" << errors;
        std::size_t loaded = std::filesystem::file_size(dir + "/" + row.file);
        EXPECT_EQ(map_count(map, MAP_CODE) + map_count(map, MAP_DATA), loaded) << row.file;
        EXPECT_GT(map_count(map, MAP_CODE), 0u) << row.file;
        std::printf("%-22s code %5zu data %5zu\n", row.file, map_count(map, MAP_CODE), map_count(map, MAP_DATA));
    }
}

struct walk_case {
    const char* name;
    const char* source;
    std::vector<std::uint8_t> image;  // at 0100h
    const char* error;                // expected in the messages; null: the walk succeeds
};

const std::vector<walk_case> walk_cases = {
    {"a data byte that differs", "\t.org %0100\n\t.data %12 %34\n", {0x12, 0x35}, "data byte at 0101h differs"},
    {"another instruction in the image", "\t.org %0100\n\tNOP\n", {0xAF}, "NOP in the source, RET in the image"},
    {"a jump whose target is not the label's", "\t.org %0100\nM_0100: JP M_0100\n", {0x8D, 0x01, 0x01},
     "target 0100h in the source, 0101h in the image"},
    {"an address made twice", "\t.org %0100\n\t.data %12\n\t.org %0100\n\t.data %12\n", {0x12},
     "address 0100h produced twice"},
    {"a byte that is no instruction", "\t.org %0100\n\tLD r1, #1\n", {0x0F}, "no instruction at 0100h"},
    {"a directive the walk does not know", "\t.org %0100\n\t.word %1234\n", {0x12, 0x34}, "directive .WORD not known"},
    {"a .repeat without .end", "\t.org %0100\n\t.repeat 2\n\tNOP\n", {0xFF, 0xFF}, ".repeat without .end"},
    {"a name nobody defined", "\t.org %0100\n\t.data nowhere\n", {0x01, 0x00}, "unknown name nowhere"},
    {"code past the image", "\t.org %0100\n\tNOP\n\tNOP\n", {0xFF}, "outside the image"},
    // Every form of the syntax at once: constants in binary, .repeat, local
    // labels, a JR that the other assembler made a JP, .align fill, counted
    // and escaped texts, character items and label words.
    {"every form the corpus sources use",
     "\t.const LIMIT = 0b0000_0011\n"
     "\t.org %0100\n"
     "start:\tLD r1, #LIMIT\n"
     ".loop:\tDJNZ r1, .loop\n"
     "\tJR far\n"
     "\t.repeat 2\n\tNOP\n\t.end\n"
     "\t.align 4, %ff\n"
     "far:\t.data L\"AB\" 'c' \"\\r\\0\" start %0D %0102\n",
     {0x1C, 0x03, 0x1A, 0xFE, 0x8D, 0x01, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x02, 'A', 'B', 'c', 0x0D, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x02},
     nullptr},
};

TEST(PeerWalk, ChecksTheSourceAgainstTheImage) {
    for (const walk_case& c : walk_cases) {
        loaded_image image;
        for (std::size_t i = 0; i < c.image.size(); ++i) {
            image.bytes[0x100 + i] = c.image[i];
            image.loaded[0x100 + i] = true;
        }
        code_map map;
        peer_walk walk;
        std::string errors;
        bool ok = walk_peer_source(c.source, "t.asm", image, map, walk, errors);
        if (!c.error) {
            EXPECT_TRUE(ok) << c.name << "\n" << errors;
            EXPECT_EQ(map_text(map), "0100-0108 code\n0109-0116 data\n") << c.name;
            std::string check;
            EXPECT_TRUE(check_map(image, map, "t", check)) << check;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_NE(errors.find(c.error), std::string::npos) << c.name << ": " << errors;
        }
    }
}

TEST(PeerWalk, NotesALabelNamedAfterAnotherAddress) {
    loaded_image image;
    image.bytes[0x100] = 0xFF;
    image.loaded[0x100] = true;
    code_map map;
    peer_walk walk;
    std::string errors;
    EXPECT_TRUE(walk_peer_source("\t.org %0100\nM_0200: NOP\n", "t.asm", image, map, walk, errors));
    EXPECT_EQ(errors, "t.asm:2: note: label M_0200 stands at 0100h\n");
}

}  // namespace
