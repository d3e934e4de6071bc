// gen_source: writes the benchmark source of N lines to standard output.
//
//   gen_source LINES [SEED]
#include "inputs.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gen_source LINES [SEED]\n");
        return 1;
    }
    std::uint64_t lines = std::strtoull(argv[1], nullptr, 10);
    std::uint64_t seed = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (lines < 40) {
        std::fprintf(stderr, "gen_source: at least 40 lines\n");
        return 1;
    }
    std::string text = generate_source(lines, seed);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
