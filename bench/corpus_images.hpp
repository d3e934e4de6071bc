// The corpus images the discovery benchmark reads in place, with their load
// addresses and the original sources their code/data maps are taken from.
// The stem names the description file (tests/fixtures/corpus/STEM.desc) and
// the start-point list beside the image (STEM.starts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code_map.hpp"
#include "peer_source.hpp"

struct corpus_image {
    const char* file;        // in the corpus folder
    const char* stem;        // the file's name without its extension
    std::uint16_t load;      // address of the file's first byte
    const char* sources[2];  // walked in this order; the second may be null
};

inline constexpr corpus_image corpus_images[] = {
    {"ub8830rom.bin", "ub8830rom", 0x0000, {"ub8830rom.asm", nullptr}},
    {"2k-1988_0800.bin", "2k-1988_0800", 0x0800, {"2k-1988.asm", nullptr}},
    {"4k-1988_0800.bin", "4k-1988_0800", 0x0800, {"4k-1988.asm", nullptr}},
    {"es2.3_0800.bin", "es2.3_0800", 0x0800, {"es2.3.asm", nullptr}},
    {"es4.0_0800.bin", "es4.0_0800", 0x0800, {"es4.0.asm", nullptr}},
    {"es4.5.bin", "es4.5", 0x0800, {"es4.5.asm", nullptr}},
    {"video_0800.bin", "video_0800", 0x0800, {"video.asm", nullptr}},
    {"mines_8000.bin", "mines_8000", 0x8000, {"mines.asm", nullptr}},
    {"othello_8000.bin", "othello_8000", 0x8000, {"othello.asm", nullptr}},
    {"forth_e000.bin", "forth_e000", 0xE000, {"forth.asm", nullptr}},
    {"asdis_C100.bin", "asdis_C100", 0xC100, {"asdis.asm", nullptr}},
    {"algorithms_c000.bin", "algorithms_c000", 0xC000, {"algorithms.asm", nullptr}},
    {"system_2k-1988.img", "system_2k-1988", 0x0000, {"ub8830rom.asm", "2k-1988.asm"}},
    {"system_es4.5.img", "system_es4.5", 0x0000, {"ub8830rom.asm", "es4.5.asm"}},
};

// The image loaded at its address, and its map walked from its sources:
// every loaded address must be produced by exactly one source line. Messages
// (one a line) go to `errors`; false when there was one.
bool corpus_truth(const std::string& dir, const corpus_image& row, loaded_image& image, code_map& map,
                  std::vector<peer_walk>& walks, std::string& errors);

// The check that makes a map trustworthy beyond the walk: every instruction
// start decodes to an instruction that lies wholly in code, and code plus
// data are exactly the loaded addresses. False with messages otherwise.
bool check_map(const loaded_image& image, const code_map& map, const std::string& name, std::string& errors);
