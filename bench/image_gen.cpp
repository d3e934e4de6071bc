// The benchmark images: seeded 64 KiB Z8 program-memory images for the source
// generator and the disassembler.
//
// The worst case is one long stream of code from the reset address 000Ch to a
// RET near the top of memory, in which almost every instruction is a CALL, a
// JP cc or a JR cc (never the unconditional forms, so the first path runs
// through all of it) and each names a target that no other instruction names.
// Most targets lie behind the instruction, inside an earlier instruction's
// operand bytes, so each is a start point below the current path that begins a
// path of its own; those paths fall back into step with the stream within a
// few instructions and run on to the final RET, which makes a tracer that
// follows every path to its end do work quadratic in the image size. The other
// targets lie ahead, on or inside instructions still to come.
#include "inputs.hpp"
#include "prng.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t image_size = 65536;
constexpr std::uint16_t reset_address = 0x000C;
constexpr std::uint16_t stream_end = 0xFFE0;  // the final RET stands at or below this

enum kind : std::uint8_t { CALL_DA, JP_CC, JR_CC, FILLER };

struct insn_slot {
    std::uint16_t adr;
    std::uint8_t len;
    kind k;
};

// A condition code other than 8 ("always"): the path goes on after the branch.
std::uint8_t branch_cc(prng& rng) {
    std::uint8_t cc = static_cast<std::uint8_t>(rng.below(15));
    return cc >= 8 ? static_cast<std::uint8_t>(cc + 1) : cc;
}

}  // namespace

std::vector<std::uint8_t> worst_image(std::uint64_t seed) {
    prng rng(seed);
    std::vector<std::uint8_t> image(image_size, 0xFF);
    for (int k = 0; k < 6; ++k) {  // all six vectors name the reset address
        image[2 * k] = 0x00;
        image[2 * k + 1] = static_cast<std::uint8_t>(reset_address);
    }

    // Lay out the stream first, so that targets can be placed on or inside
    // instructions both behind and ahead.
    std::vector<insn_slot> slots;
    std::uint32_t adr = reset_address;
    while (adr + 3 <= stream_end) {
        std::uint32_t r = rng.below(100);
        kind k = r < 30 ? CALL_DA : r < 60 ? JP_CC : r < 95 ? JR_CC : FILLER;
        std::uint8_t len = (k == JR_CC || k == FILLER) ? 2 : 3;
        slots.push_back({static_cast<std::uint16_t>(adr), len, k});
        adr += len;
    }
    const std::uint16_t ret_adr = static_cast<std::uint16_t>(adr);

    std::vector<bool> taken(image_size, false);  // addresses already named by a target
    taken[reset_address] = true;
    auto claim = [&](std::uint32_t t) {
        if (t < reset_address || t >= ret_adr || taken[t]) return false;
        taken[t] = true;
        return true;
    };
    // An operand byte of an instruction before slot i (a misaligned start).
    auto inside_earlier = [&](std::size_t i, std::uint32_t& t) {
        for (int tries = 0; tries < 16 && i > 0; ++tries) {
            const insn_slot& s = slots[rng.below(static_cast<std::uint32_t>(i))];
            std::uint32_t cand = s.adr + 1 + rng.below(s.len - 1u);
            if (claim(cand)) {
                t = cand;
                return true;
            }
        }
        return false;
    };
    auto anywhere_between = [&](std::uint32_t lo, std::uint32_t hi, std::uint32_t& t) {
        for (int tries = 0; tries < 32 && lo <= hi; ++tries) {
            std::uint32_t cand = lo + rng.below(hi - lo + 1);
            if (claim(cand)) {
                t = cand;
                return true;
            }
        }
        return false;
    };

    for (std::size_t i = 0; i < slots.size(); ++i) {
        const insn_slot& s = slots[i];
        std::uint8_t* p = &image[s.adr];
        if (s.k == FILLER) {
            // LD r,#n: no flow, no target.
            p[0] = static_cast<std::uint8_t>(rng.below(16) << 4 | 0x0C);
            p[1] = static_cast<std::uint8_t>(rng.below(256));
            continue;
        }
        std::uint32_t t = 0;
        if (s.k == JR_CC) {
            std::uint32_t next = s.adr + 2u;
            bool ok = rng.chance(70) ? anywhere_between(next >= 128 ? next - 128 : 0, s.adr - 1u, t)
                                     : anywhere_between(next, next + 127, t);
            if (!ok) ok = anywhere_between(next >= 128 ? next - 128 : 0, next + 127, t);
            if (!ok) t = s.adr;  // the window is used up: branch to itself
            p[0] = static_cast<std::uint8_t>(branch_cc(rng) << 4 | 0x0B);
            p[1] = static_cast<std::uint8_t>(t - next);
            continue;
        }
        bool ok = rng.chance(65) ? inside_earlier(i, t) : anywhere_between(s.adr + 1u, ret_adr - 1u, t);
        if (!ok) ok = anywhere_between(reset_address, ret_adr - 1u, t);
        if (!ok) t = s.adr;
        p[0] = s.k == CALL_DA ? 0xD6 : static_cast<std::uint8_t>(branch_cc(rng) << 4 | 0x0D);
        p[1] = static_cast<std::uint8_t>(t >> 8);
        p[2] = static_cast<std::uint8_t>(t);
    }
    image[ret_adr] = 0xAF;  // RET: the end of the first path
    return image;
}

std::vector<std::uint8_t> random_image(std::uint64_t seed) {
    prng rng(seed);
    std::vector<std::uint8_t> image(image_size);
    for (std::size_t i = 0; i < image_size; i += 8) {
        std::uint64_t v = rng.next();
        std::memcpy(&image[i], &v, 8);
    }
    return image;
}

