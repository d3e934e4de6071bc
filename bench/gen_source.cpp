// gen_source: writes the benchmark source of N lines to standard output.
//
//   gen_source LINES [SEED] [expr]
//   gen_source sparse       (a 64 KiB program with a label every 50 lines)
//
// With "expr", the expression-heavy source of that length.
#include "inputs.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "sparse") {
        const std::string text = generate_sparse_program();
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return 1;
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const bool expressions = argc == 4 && std::string_view(argv[3]) == "expr";
    if (argc < 2 || argc > 4 || (argc == 4 && !expressions)) {
        std::fprintf(stderr, "usage: gen_source LINES [SEED] [expr] | gen_source sparse\n");
        return 1;
    }
    std::uint64_t lines = std::strtoull(argv[1], nullptr, 10);
    std::uint64_t seed = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (lines < 40) {
        std::fprintf(stderr, "gen_source: at least 40 lines\n");
        return 1;
    }
    std::string text = expressions ? generate_expression_source(lines, seed) : generate_source(lines, seed);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
