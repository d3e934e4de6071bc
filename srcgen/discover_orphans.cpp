// The analysis: tables of code addresses that nothing in the image points
// at (a ROM whose entries another ROM calls through them, a dispatcher
// whose code the trace has not reached yet). A run of at least ORPHAN_MIN
// words in bytes that nothing else claims, each the address of good code by
// the rule of the entries (not into a traced instruction, not into the
// table itself, running into no text), is a likely table. It is sure when
// also
//  - every target is a routine start: a label of the trace, or right after
//    the end of a stream of code (RET or IRET in the byte before it, JR or
//    JP @rr in the two bytes before it, JP in the three) or after FFh fill;
//  - at least ORPHAN_MIN targets and three quarters of them are distinct;
//  - and, where the trace met at least ORPHAN_TRACED instructions (enough
//    to make statistics of the image's own code), at least ORPHAN_SCORE
//    percent of the first ORPHAN_PROBE instructions of every target have
//    an opcode that the traced code uses.
#include <algorithm>
#include <array>

#include "discover_parts.hpp"

namespace discover_parts {

namespace {

constexpr unsigned ORPHAN_MIN = 8;      // words of a table nothing points at
constexpr unsigned ORPHAN_PROBE = 16;   // instructions of each target looked up
constexpr unsigned ORPHAN_TRACED = 256;  // traced instructions that make the statistics
constexpr unsigned ORPHAN_SCORE = 90;   // percent of probed opcodes the traced code uses

bool orphan_target(analysis& an, unsigned table, unsigned word_at_adr, unsigned target) {
    if (target >= table && target <= word_at_adr + 1)
        return false;  // into the table itself
    if (an.covered[target] == AT_START)
        return true;
    if (an.covered[target] || !loaded_code_room(an, target) || an.taken[target])
        return false;
    return good_code(an, target) && text_in_stream(an, target) < 0;
}

// Probed instructions of the code at `target` and how many of them have an
// opcode that the traced code uses.
void probe(analysis& an, unsigned target, const std::array<unsigned, 256>& used, unsigned& probed, unsigned& known) {
    unsigned a = target;
    for (unsigned n = 0; n < ORPHAN_PROBE && loaded_code_room(an, a); ++n) {
        const insn in = decode_here(an, a);
        ++probed;
        known += used[in.op] > 0;
        if (in.flow == FLOW_INVALID || in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN)
            return;
        a += in.len;
    }
}

}  // namespace

// A routine start: a label of the trace, or code right after the end of a
// stream or after FFh fill.
bool routine_start_at(const analysis& an, unsigned t) {
    if (an.st.memflg[t] & FLG_LABEL)
        return true;
    const auto before = [&](unsigned n) { return t >= n && an.d.img.loaded[t - n] ? int(an.st.image[t - n]) : -1; };
    const int b1 = before(1), b2 = before(2), b3 = before(3);
    return b1 == 0xAF || b1 == 0xBF || b2 == 0x8B || b2 == 0x30 || b3 == 0x8D ||
           (b1 == 0xFF && b2 == 0xFF && b3 == 0xFF);
}

void find_orphan_tables(analysis& an) {
    std::array<unsigned, 256> used{};
    unsigned traced = 0;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (an.covered[a] == AT_START) {
            ++used[an.st.image[a]];
            ++traced;
        }
    }
    for (const addr_run& run : an.d.img.runs) {
        unsigned a = run.first;
        while (a + 1 <= run.last) {
            unsigned n = 0;
            unsigned w = a;
            while (n < TABLE_MAX && w + 1 <= run.last && free_bytes(an, w, w + 1) &&
                   !(n > 0 && (an.st.memflg[w] & (FLG_LABEL | FLG_NAME))) &&
                   orphan_target(an, a, w, word_at(an.st, w))) {
                ++n;
                w += 2;
            }
            if (n < ORPHAN_MIN) {
                ++a;
                continue;
            }
            std::vector<std::uint16_t> targets;
            unsigned probed = 0, known = 0, starts = 0;
            for (unsigned t = a; t < w; t += 2) {
                targets.push_back(word_at(an.st, t));
                probe(an, targets.back(), used, probed, known);
                starts += routine_start_at(an, targets.back());
            }
            std::sort(targets.begin(), targets.end());
            const auto distinct =
                static_cast<unsigned>(std::unique(targets.begin(), targets.end()) - targets.begin());
            const unsigned score = probed ? known * 100 / probed : 0;
            proposal p;
            p.kind = proposal_kind::codeptr;
            p.first = static_cast<std::uint16_t>(a);
            p.last = static_cast<std::uint16_t>(w - 1);
            p.count = static_cast<std::uint16_t>(n);
            const bool statistics = traced >= ORPHAN_TRACED;
            p.sure = starts == n && distinct >= ORPHAN_MIN && distinct * 4 >= n * 3 &&
                     (!statistics || score >= ORPHAN_SCORE);
            p.evidence = "a table nothing points at: " + std::to_string(n) + " words (" + std::to_string(distinct) +
                         " distinct), each the address of code that decodes, " + std::to_string(starts) +
                         " at a routine start; " + std::to_string(known) + " of the " + std::to_string(probed) +
                         " opcodes of their code (" + std::to_string(score) + "%) occur in the " +
                         std::to_string(traced) + " traced instructions" +
                         (statistics ? "" : ", too few for statistics");
            propose(an, std::move(p));
            a = w;
        }
    }
}

}  // namespace discover_parts
