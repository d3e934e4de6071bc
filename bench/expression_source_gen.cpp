// The expression-heavy benchmark source: a seeded talma source of exactly N
// lines in the style of sources written for other Z8 assemblers, where
// nearly every value is an expression: label arithmetic (TABLE+2*N),
// HIGH()/LOW() of addresses, "$" in branch targets, shifts and masks in
// parentheses, characters and Zilog's 0x and % numbers, registers written
// as numbers and names of numbers (MODE+1), Zilog's indexed form, blanks
// after commas and around operators. It assembles without a message:
// branches go to "$" plus or minus a few bytes, every label it names is
// defined, and the names of numbers are equated at the top.
#include "inputs.hpp"
#include "prng.hpp"

#include <cstdio>
#include <string>

namespace {

struct expression_generator {
    prng rng;
    std::uint64_t target_lines;
    std::uint64_t lines = 0;
    std::uint32_t block = 0;  // number of the current routine (label sub<n>)
    std::string out;

    expression_generator(std::uint64_t n, std::uint64_t seed) : rng(seed), target_lines(n) {}

    void line(const char* fmt, auto... args) {
        if constexpr (sizeof...(args) == 0) {
            out += fmt;  // a line without fields is no format
        } else {
            char buf[160];
            std::snprintf(buf, sizeof buf, fmt, args...);
            out += buf;
        }
        out += '\n';
        ++lines;
    }

    int reg() { return rng.between(0, 15); }

    // One statement; every form below is message-free.
    void statement() {
        const std::uint32_t here = block;
        const std::uint32_t ahead = block + 1;  // defined by the next routine
        switch (rng.below(18)) {
        case 0: line("\tLD\tR%d,#TABLE+%d", reg(), rng.between(0, 40)); break;
        case 1: line("\tLD\tR%d,#HIGH(sub%u+%d)", reg(), here, rng.between(0, 9)); break;
        case 2: line("\tLD\tR%d,#LOW(sub%u+%d)\t; low byte", reg(), here, rng.between(0, 9)); break;
        case 3: line("\t.WORD\tTABLE+2*N, $+4, (VAL>>4)&0FFFh"); break;
        case 4: line("\t.BYTE\t'A'+%d, 0x%02X, %%%02X, N*3+1", rng.between(0, 25), rng.below(256), rng.below(256)); break;
        case 5: line("\tADD\tR%d, #MASK|%d", reg(), rng.between(0, 15)); break;
        case 6: line("\tLD\t0%02Xh,R%d", rng.between(0x10, 0xEF), reg()); break;
        case 7: line("\tLD\tR%d,0%02Xh(R%d)", reg(), rng.below(256), reg()); break;
        case 8: line("\tJR\tNZ,$+%d", rng.between(2, 60)); break;
        case 9: line("\tDJNZ\tR%d,$-%d", reg(), rng.between(0, 60)); break;
        case 10: line("\tCP\tR%d,#'0'+%d", reg(), rng.between(0, 9)); break;
        case 11: line("\tJP\tsub%u+%d", ahead, rng.between(0, 3)); break;
        case 12: line("\tCALL\tsub%u", here > 0 ? here - 1 : 0); break;
        case 13: line("\tLD\tMODE+%d,#(1<<%d)", rng.between(0, 7), rng.between(0, 7)); break;
        case 14: line("\tINC\tMODE+%d", rng.between(0, 7)); break;
        case 15: line("\tAND\tR%d,#~MASK&0FFh", reg()); break;
        case 16: line("\tLD\tR%d, R%d\t\t; copy", reg(), reg()); break;
        default: line("\tSUB\tR%d,#(N - 2) * 4 ; scaled", reg()); break;
        }
    }

    void run() {
        line("; Expression-heavy benchmark source");
        line("N\t.EQU\t12");
        line("MASK\t.EQU\t0F0h");
        line("VAL\t.EQU\t1234h");
        line("MODE\t.EQU\t20h");
        line("\t.ORG\t0100h");
        line("TABLE:\t.BYTE\t1, 2, 3, 4");
        while (lines + 3 < target_lines) {
            line("sub%u:", block);
            const int body = rng.between(6, 14);
            for (int i = 0; i < body && lines + 3 < target_lines; ++i) statement();
            if (rng.chance(20) && lines + 3 < target_lines) line("; routine %u", block);
            ++block;
        }
        // The routine the last JP names, then the end.
        line("sub%u:\tRET", block);
        while (lines + 1 < target_lines) line("");
        line("\t.END");
    }
};

}  // namespace

std::string generate_expression_source(std::uint64_t lines, std::uint64_t seed) {
    if (lines < 40) lines = 40;
    expression_generator g(lines, seed);
    g.run();
    return std::move(g.out);
}
