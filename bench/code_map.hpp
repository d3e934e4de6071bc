// Code/data maps for the discovery benchmark: for every address of the Z8's
// 64 KiB program space, whether it holds code, data or nothing of the
// program. A map comes from a program's original source (the corpus images),
// from a generator that knows what it wrote, or from the listing of a source
// that vendrik generated (what a run of vendrik took as code); the benchmark
// compares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum map_kind : std::uint8_t {
    MAP_NONE,  // not part of the program (not loaded)
    MAP_CODE,  // a byte of an instruction
    MAP_DATA,  // a byte of a table, a text, padding
};

struct code_map {
    std::vector<map_kind> kind = std::vector<map_kind>(65536, MAP_NONE);
    std::vector<bool> insn_start = std::vector<bool>(65536, false);  // where each instruction begins
};

// Marks n bytes from `adr` (wrapping at FFFFh); an instruction's first byte
// is noted as its start.
void map_mark(code_map& map, std::uint16_t adr, std::size_t n, map_kind kind);

// The map as text: one line "XXXX-YYYY code" or "XXXX-YYYY data" per run of
// one kind, in address order; addresses outside the program have no line.
std::string map_text(const code_map& map);
// Reads map_text's form back; false with a message naming the line otherwise.
bool map_read(const std::string& text, code_map& map, std::string& error);

// How many addresses hold `kind`.
std::size_t map_count(const code_map& map, map_kind kind);

// The map of a talma listing: every statement line with bytes counts them
// (its continuation lines included) as code when its opcode field is an
// instruction mnemonic and as data otherwise (.BYTE, .WORD, .ASCII).
bool map_from_listing(const std::string& listing, code_map& map, std::string& error);

// The 64 KiB image and which of its addresses a file loaded.
struct loaded_image {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(65536, 0);
    std::vector<bool> loaded = std::vector<bool>(65536, false);
};
// Puts a file's bytes at `load` onwards; false when it cannot be read or
// does not fit below 10000h.
bool load_raw(const std::string& path, std::uint16_t load, loaded_image& image, std::string& error);

// Whole file into `text`; false when it cannot be read.
bool read_text_file(const std::string& path, std::string& text);
// Creates or truncates the file with `text`; false when that failed.
bool write_text_file(const std::string& path, const std::string& text);
