// The exact round trip of the fuzz targets: talma -r on a generated source,
// and its object text's data records placed in a 64 KiB memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler.hpp"

// A failed check stops the fuzzer with the input that caused it.
inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

inline int hex_value(const std::string& text, std::size_t at, unsigned digits) {
    int v = 0;
    for (unsigned i = 0; i < digits; ++i) {
        const char c = text[at + i];
        v = v * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
}

// The data records of talma's object text placed in a 64 KiB memory; each
// record's bytes go on at 0000h past FFFFh.
inline void place_records(const std::string& hex, std::vector<std::uint8_t>& mem, std::vector<bool>& written) {
    for (std::size_t p = 0; p < hex.size(); p = hex.find('\n', p) + 1) {
        check(hex[p] == ':');
        const int count = hex_value(hex, p + 1, 2);
        const int addr = hex_value(hex, p + 3, 4);
        if (hex_value(hex, p + 7, 2) != 0)
            continue;
        for (int i = 0; i < count; ++i) {
            const std::size_t a = static_cast<std::size_t>(addr + i) & 0xFFFF;
            mem[a] = static_cast<std::uint8_t>(hex_value(hex, p + 9 + 2 * static_cast<std::size_t>(i), 2));
            written[a] = true;
        }
    }
}

// Assembles `source` as talma -r does, which must give no message, and
// places its object in `mem`; `written` tells which addresses it wrote.
inline void assemble_exact(const std::string& source, std::vector<std::uint8_t>& mem, std::vector<bool>& written) {
    assembler a;
    a.opt.opt_rcase = true;
    a.opt.opt_nolist = true;
    assemble_source(a, source);
    check(a.error_count == 0);
    mem.assign(65536, 0);
    written.assign(65536, false);
    place_records(std::string(a.obj.text()), mem, written);
}
