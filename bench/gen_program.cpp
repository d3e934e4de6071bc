// gen_program: writes COUNT synthetic Z8 programs whose code/data map is
// known, as DIR/pNNNN.asm (talma source, at 0000h) and DIR/pNNNN.map (the
// map, in code_map's text form), seeds SEED, SEED+1, ...
//
//   gen_program SEED COUNT DIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include "code_map.hpp"
#include "program_gen.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gen_program SEED COUNT DIR\n");
        return 2;
    }
    std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    unsigned long count = std::strtoul(argv[2], nullptr, 10);
    for (unsigned long i = 0; i < count; ++i) {
        generated_program p = generate_program(seed + i);
        char name[32];
        std::snprintf(name, sizeof name, "/p%04lu", i);
        std::string base = argv[3] + std::string(name);
        if (!write_text_file(base + ".asm", p.source) || !write_text_file(base + ".map", map_text(p.truth))) {
            std::fprintf(stderr, "gen_program: %s: cannot be written\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
