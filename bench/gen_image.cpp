// gen_image: writes a benchmark image of 64 KiB to standard output.
//
//   gen_image worst [SEED]    dense branching code, the worst case for tracing
//   gen_image random [SEED]   random bytes
#include "inputs.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gen_image worst|random [SEED]\n");
        return 1;
    }
    std::string kind = argv[1];
    std::uint64_t seed = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::vector<std::uint8_t> image;
    if (kind == "worst") {
        image = worst_image(seed);
    } else if (kind == "random") {
        image = random_image(seed);
    } else {
        std::fprintf(stderr, "gen_image: unknown kind '%s'\n", kind.c_str());
        return 1;
    }
    if (std::fwrite(image.data(), 1, image.size(), stdout) != image.size()) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
