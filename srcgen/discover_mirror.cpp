// The analysis: one mirror mask for the whole image. Hardware that decodes
// fewer address lines than sixteen sees its ROM again and again across the
// 64 KiB, and code may jump to itself through such a mirrored address (JP
// DA22h reaching 0A22h of a 4 KiB space). The mask is the smallest 2^k - 1
// (k from 11 to 15) that covers the last loaded byte; every direct JP, JR,
// CALL or branch of the traced code to an address that is not loaded is
// a candidate. The mask holds when every candidate lands, masked, in the
// loaded image on code: a traced instruction start, or good code (the rule
// of the entries) that begins in no traced instruction and runs into no
// text. It is sure when it holds and at least one landing is confirmed by
// other evidence: a traced instruction start there, or a row of at least
// FILL_MIN FFh bytes right before it (code placed after fill). Each landing
// that is not traced yet is then an ENTRY; likely lines where the mask holds
// unconfirmed.
#include <algorithm>

#include "discover_parts.hpp"

namespace discover_parts {

namespace {

struct mirrored_jump {
    std::uint16_t at = 0;      // the instruction
    std::uint16_t target = 0;  // its target, not loaded
    flow_kind flow = FLOW_JUMP;
};

unsigned image_mask(const analysis& an) {
    unsigned last = 0;
    for (const addr_run& run : an.d.img.runs)
        last = std::max<unsigned>(last, run.last);
    for (unsigned k = 11; k <= 15; ++k)
        if (last <= (1u << k) - 1)
            return (1u << k) - 1;
    return 0;  // a 64 KiB space has no mirror
}

bool after_fill(const analysis& an, unsigned a) {
    unsigned n = 0;
    while (n < FILL_MIN && a > n && an.d.img.loaded[a - n - 1] && an.st.image[a - n - 1] == 0xFF)
        ++n;
    return n == FILL_MIN;
}

const char* transfer_name(flow_kind f, std::uint8_t op) {
    if (f == FLOW_CALL)
        return "CALL";
    if (op == 0x8B || (op & 0x0F) == 0x0B)
        return "JR";
    if (op == 0x8D || (op & 0x0F) == 0x0D)
        return "JP";
    return "DJNZ";
}

}  // namespace

void find_mirror(analysis& an) {
    const unsigned mask = image_mask(an);
    if (mask == 0)
        return;
    std::vector<mirrored_jump> jumps;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (an.covered[a] != AT_START)
            continue;
        const insn in = decode_here(an, a);
        const bool direct = in.flow == FLOW_JUMP || in.flow == FLOW_BRANCH || in.flow == FLOW_CALL;
        if (direct && !an.d.img.loaded[in.target])
            jumps.push_back({static_cast<std::uint16_t>(a), in.target, in.flow});
    }
    if (jumps.empty())
        return;
    unsigned confirmed = 0;
    std::vector<std::uint16_t> fresh;  // landings not traced yet, one per jump
    for (const mirrored_jump& j : jumps) {
        const unsigned land = j.target & mask;
        if (an.covered[land] == AT_START) {
            ++confirmed;
            fresh.push_back(0);
            continue;
        }
        if (an.covered[land] || !loaded_code_room(an, land) || an.taken[land] || !good_code(an, land) ||
            text_in_stream(an, land) >= 0)
            return;  // one candidate that lands on no code: no mirror
        confirmed += after_fill(an, land);
        fresh.push_back(static_cast<std::uint16_t>(land));
    }
    const bool sure = confirmed > 0;
    // Appended piece by piece: a long literal that the compiler copies in
    // chunks would leave cut words in the program's strings.
    std::string rule = " under the ";
    rule += "mirror mask ";
    hex4_to(rule, mask);
    if (jumps.size() == 1) {
        rule += ": the one jump out of the loaded image lands on code, ";
    } else {
        rule += ": all " + std::to_string(jumps.size());
        rule += " jumps out of the loaded image land on code, ";
    }
    rule += std::to_string(confirmed);
    rule += " on traced code or after FFh fill";
    for (std::size_t i = 0; i < jumps.size(); ++i) {
        if (fresh[i] == 0 || (an.st.memflg[fresh[i]] & FLG_LABEL))
            continue;
        const mirrored_jump& j = jumps[i];
        std::string e = transfer_name(j.flow, an.st.image[j.at]);
        e += ' ';
        hex4_to(e, j.target);
        e += " at ";
        hex4_to(e, j.at);
        e += " lands at ";
        hex4_to(e, fresh[i]);
        propose_entry(an, fresh[i], sure, e + rule);
    }
}

}  // namespace discover_parts
