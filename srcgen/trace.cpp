// Pass 1: follow the program's paths of execution and record, in memflg,
// where instructions start (FLG_CODE) and which addresses are jumped to,
// branched to or called (FLG_LABEL, the start points).
//
// Paths are traced one after the other, each from the lowest start point in
// 000Ch..last that is still pending (labelled, not yet an instruction start).
// The pending start points are kept in a min-heap: a start point enters it
// when it gets its label, and entries that a later path has traced meanwhile
// are dropped when they come to the top. The order of the paths, and so the
// flags and the register-pointer value that -r leaves behind, is the same as
// that of a scan of the whole table from 000Ch after every path.
//
// A path that reaches an instruction start traced before would decode the
// same instructions from there to the same end and set only flags that are
// set already, so it stops there. With -r the one thing it would still change
// is the register pointer: the last SRP of that known stretch, which is
// remembered per instruction start.
#include <functional>
#include <queue>
#include <vector>

#include "srcgen.hpp"

namespace {

constexpr std::uint8_t OP_SRP = 0x31;
constexpr std::int16_t NO_SRP = -1;

struct trace_state {
    // Every start point in 000Ch..last enters the heap once, when it gets its
    // label, and leaves it when it comes to the top: so a start point whose
    // byte is an invalid opcode (its path clears FLG_CODE again) is tried only once.
    std::priority_queue<std::uint16_t, std::vector<std::uint16_t>, std::greater<>> heap;
    // For each traced instruction start (with -r only): the operand of the
    // last SRP from there to the end of its path, or NO_SRP.
    std::vector<std::int16_t> last_srp_from;
    std::vector<std::uint16_t> path;  // instruction starts of the current path
};

bool traceable(const gen_state& st, std::uint16_t a) {
    return a >= RESET_ADR && a <= st.last;
}

void mark_target(gen_state& st, trace_state& ts, std::uint16_t target) {
    if (st.memflg[target] & FLG_LABEL)
        return;
    st.memflg[target] |= FLG_LABEL;
    // Targets in the vector table or above the image are labelled but never traced.
    if (traceable(st, target))
        ts.heap.push(target);
}

// The lowest pending start point, or false when none is left.
bool next_start(gen_state& st, trace_state& ts) {
    while (!ts.heap.empty()) {
        const std::uint16_t a = ts.heap.top();
        ts.heap.pop();
        if ((st.memflg[a] & (FLG_LABEL | FLG_CODE)) == FLG_LABEL) {
            st.adr = a;
            return true;
        }
    }
    return false;
}

// What one step of a path found.
enum class step_outcome : std::uint8_t {
    path_goes_on,  // the next instruction of the path begins at st.adr
    path_ends,     // execution does not simply go on: the next start point is taken
    pass_ends,     // the instruction would begin past `last`: pass 1 is over
};

// One instruction of the current path, at st.adr.
step_outcome trace_step(gen_state& st, trace_state& ts) {
    if (st.adr > st.last)
        return step_outcome::pass_ends;
    st.memflg[st.adr] |= FLG_CODE;
    ts.path.push_back(st.adr);
    decode_flow_at(st, st.adr);  // pass 1 reads no text: length, flow and target only
    const insn& in = st.cur;
    bool falls_through = true;
    switch (in.flow) {
    case FLOW_NEXT:
    case FLOW_CALL_IND:  // target unknown; execution comes back after the call
        break;
    case FLOW_BRANCH:
    case FLOW_CALL:
        mark_target(st, ts, in.target);
        break;
    case FLOW_JUMP:
        mark_target(st, ts, in.target);
        falls_through = false;
        break;
    case FLOW_JUMP_IND:
    case FLOW_RETURN:
        falls_through = false;
        break;
    case FLOW_INVALID:
        st.memflg[st.adr] &= static_cast<std::uint8_t>(~FLG_CODE);
        falls_through = false;
        break;
    }
    const unsigned next = st.adr + in.len;
    if (!falls_through || next >= IMAGE_SIZE)  // past FFFFh the path ends: nothing wraps to 0000h
        return step_outcome::path_ends;
    st.adr = static_cast<std::uint16_t>(next);
    return step_outcome::path_goes_on;
}

// Traces one path from st.adr; false when it ran past `last`, which ends pass 1.
bool trace_path(gen_state& st, trace_state& ts) {
    const bool track = st.settings.srp_track;
    ts.path.clear();
    std::int16_t srp_after = NO_SRP;  // last SRP of the stretch that the path joined
    step_outcome outcome = step_outcome::path_goes_on;
    while (outcome == step_outcome::path_goes_on) {
        if (st.adr <= st.last && (st.memflg[st.adr] & FLG_CODE)) {
            if (track) {
                srp_after = ts.last_srp_from[st.adr];
                if (srp_after != NO_SRP)
                    st.settings.rp_offset = static_cast<std::uint8_t>(srp_after);
            }
            break;
        }
        outcome = trace_step(st, ts);
    }
    if (outcome == step_outcome::pass_ends)
        return false;
    if (!track)
        return true;
    // Backwards from the end of the path: the SRP met first is the one that
    // counts for every instruction before it.
    for (auto it = ts.path.rbegin(); it != ts.path.rend(); ++it) {
        if (srp_after == NO_SRP && st.image[*it] == OP_SRP)
            srp_after = st.image[static_cast<std::uint16_t>(*it + 1)];
        ts.last_srp_from[*it] = srp_after;
    }
    return true;
}

}  // namespace

void gen_pass1(gen_state& st) {
    trace_state ts;
    if (st.settings.srp_track)
        ts.last_srp_from.assign(IMAGE_SIZE, NO_SRP);
    for (unsigned k = 0; k < IRQ_COUNT; ++k) {
        const unsigned target = st.image[2 * k] * 256u + st.image[2 * k + 1];
        st.memflg[target] |= FLG_LABEL;
    }
    st.memflg[RESET_ADR] |= FLG_LABEL;
    // The vector targets, the reset address and the -s start points.
    for (unsigned a = RESET_ADR; a <= st.last; ++a)
        if (st.memflg[a] & FLG_LABEL)
            ts.heap.push(static_cast<std::uint16_t>(a));

    while (next_start(st, ts) && trace_path(st, ts)) {
    }
}
