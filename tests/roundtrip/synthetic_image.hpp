// A seeded generator of Z8 program images whose code the source generator can
// trace completely: blocks of code reached from the reset address, the
// interrupt vectors, calls and jumps, each block ending in an instruction
// after which execution cannot simply go on (RET, IRET, JP, JR, JP @RR),
// with stretches of data between the blocks. No 8-bit register field holds
// 04h-0Fh and no register pair lies below 10h, so the generated source has no
// working-register name that talma could encode differently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

struct synthetic_image {
    std::vector<std::uint8_t> bytes;  // from address 0000h; the last byte is significant
    std::vector<std::uint16_t> code_starts;  // first address of every block
    std::size_t instructions = 0;
    std::size_t data_bytes = 0;
};

synthetic_image make_synthetic_image(std::uint64_t seed);

}  // namespace rt
