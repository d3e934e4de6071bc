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

// Each routine of a path comes in two forms: for a plain image (the form a
// run without a load address, Intel HEX or a description has always used,
// kept apart so that it stays as lean) and for a described image.
template <bool described>
bool traceable(const gen_state& st, std::uint16_t a) {
    if constexpr (described)  // any loaded address outside the vector table
        return st.dsc->img.loaded[a] && !(st.dsc->attrs.vectors && a < RESET_ADR);
    return a >= RESET_ADR && a <= st.last;
}

// Described images: the address holds data (a declared range or the bytes
// after an INLINE call).
bool is_data(const gen_state& st, unsigned a) {
    return is_data_kind(st.dsc->attrs.at[a].kind);
}

// A path of a described image has run into data at `a`: one warning per
// address, on the line of the directive that made it data.
void warn_data(gen_state& st, unsigned a) {
    gen_described& d = *st.dsc;
    if (d.warned[a])
        return;
    d.warned[a] = 1;
    const addr_attr& at = d.attrs.at[a];
    const std::uint32_t line = at.range != ATTR_NONE ? d.desc.ranges[at.range].line : d.desc.inlines[at.inline_from].line;
    std::string text = "warning: a path of the code runs into data at ";
    append_hex4(text, a);
    text += 'h';
    d.warnings.push_back(desc_message(d.desc.file, line, text));
}

// Described images: may an instruction of `len` bytes stand at `a`? All its
// bytes must be loaded, below 10000h, outside the vector table and free of
// data; running into data is reported.
bool insn_fits(gen_state& st, unsigned a, unsigned len) {
    for (unsigned i = 0; i < len; ++i) {
        const unsigned b = a + i;
        if (b >= IMAGE_SIZE || !traceable<true>(st, static_cast<std::uint16_t>(b)))
            return false;
        if (is_data(st, b)) {
            warn_data(st, b);
            return false;
        }
    }
    return true;
}

// After a CALL to a routine that the description gives INLINE bytes: marks
// them as data and returns the address after them, or -1 when they run onto
// an address that is not loaded or is data already (the path ends there).
long skip_inline(gen_state& st, unsigned call_at, unsigned after_call, const desc_inline& declared,
                 std::int32_t declared_index) {
    const inline_extent span = walk_inline(declared, st.image.get(), after_call, DESC_SPACE, [&](unsigned a) {
        const range_kind kind = st.dsc->attrs.at[a].kind;
        return traceable<true>(st, static_cast<std::uint16_t>(a)) &&
               (kind == range_kind::none || kind == range_kind::inline_bytes);
    });
    // The bytes it took are data, also where the rule's end is not reached.
    for (unsigned a = after_call; a < after_call + span.length; ++a) {
        addr_attr& at = st.dsc->attrs.at[a];
        at.kind = range_kind::inline_bytes;
        at.inline_from = declared_index;
        st.memflg[a] &= static_cast<std::uint8_t>(~FLG_CODE);
    }
    if (!span.ended) {
        st.dsc->warnings.push_back(inline_short_warning(st.dsc->desc, declared, static_cast<std::uint16_t>(call_at),
                                                        after_call + span.length));
        return -1;
    }
    return static_cast<long>(after_call + span.length);
}

template <bool described>
void mark_target(gen_state& st, trace_state& ts, std::uint16_t target) {
    if (st.memflg[target] & FLG_LABEL)
        return;
    st.memflg[target] |= FLG_LABEL;
    // Targets in the vector table or above the image are labelled but never traced.
    if (traceable<described>(st, target))
        ts.heap.push(target);
}

// The lowest pending start point, or false when none is left. (One form per
// kind of image, so that each stays where its one caller is.)
template <bool described>
[[gnu::always_inline]] inline bool next_start(gen_state& st, trace_state& ts) {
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
template <bool described>
step_outcome trace_step(gen_state& st, trace_state& ts) {
    if constexpr (described) {
        // A path of a described image ends where the loaded bytes end (no
        // other path is the worse for it) and where it runs into data.
        if (!traceable<true>(st, st.adr))
            return step_outcome::path_ends;
        if (is_data(st, st.adr)) {
            warn_data(st, st.adr);
            return step_outcome::path_ends;
        }
    } else {
        if (st.adr > st.last)
            return step_outcome::pass_ends;
    }
    st.memflg[st.adr] |= FLG_CODE;
    ts.path.push_back(st.adr);
    decode_flow_at(st, st.adr);  // pass 1 reads no text: length, flow and target only
    const insn& in = st.cur;
    if constexpr (described) {
        if (in.flow != FLOW_INVALID && !insn_fits(st, st.adr, in.len)) {
            st.memflg[st.adr] &= static_cast<std::uint8_t>(~FLG_CODE);
            ts.path.pop_back();
            return step_outcome::path_ends;
        }
    }
    bool falls_through = true;
    unsigned inline_bytes = 0;  // described images: the data bytes after a CALL
    switch (in.flow) {
    case FLOW_NEXT:
    case FLOW_CALL_IND:  // target unknown; execution comes back after the call
        break;
    case FLOW_BRANCH:
    case FLOW_CALL:
        mark_target<described>(st, ts, in.target);
        if constexpr (described) {
            const std::int32_t declared = in.flow == FLOW_CALL ? st.dsc->attrs.at[in.target].inline_call : ATTR_NONE;
            if (declared != ATTR_NONE) {
                // The called routine reads the bytes after the CALL and returns behind them.
                const unsigned after_call = st.adr + in.len;
                const long after = skip_inline(st, st.adr, after_call, st.dsc->desc.inlines[declared], declared);
                if (after < 0)
                    return step_outcome::path_ends;
                inline_bytes = static_cast<unsigned>(after) - after_call;
            }
        }
        break;
    case FLOW_JUMP:
        mark_target<described>(st, ts, in.target);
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
    const unsigned next = st.adr + in.len + inline_bytes;
    if (!falls_through || next >= IMAGE_SIZE)  // past FFFFh the path ends: nothing wraps to 0000h
        return step_outcome::path_ends;
    st.adr = static_cast<std::uint16_t>(next);
    return step_outcome::path_goes_on;
}

// Traces one path from st.adr; false when it ran past `last`, which ends pass 1.
template <bool described>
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
        outcome = trace_step<described>(st, ts);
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

// Described images: the start points are the vector targets and the reset
// address where the vector table is loaded, the -s options, ENTRY, CODE,
// and the targets of the CODEPTR tables. Named addresses that are no start
// point get FLG_NAME.
void seed_described(gen_state& st, trace_state& ts) {
    gen_described& d = *st.dsc;
    if (d.attrs.vectors)
        for (unsigned k = 0; k < IRQ_COUNT; ++k)
            st.memflg[st.image[2 * k] * 256u + st.image[2 * k + 1]] |= FLG_LABEL;
    if (d.attrs.reset)
        st.memflg[RESET_ADR] |= FLG_LABEL;
    for (const desc_label& l : d.desc.labels)
        st.memflg[l.adr] |= l.entry ? FLG_LABEL : FLG_NAME;
    for (const desc_range& r : d.desc.ranges) {
        if (r.kind == range_kind::code)
            st.memflg[r.first] |= FLG_LABEL;
        if (r.kind == range_kind::dataptr || holds_code_addresses(r)) {
            for (unsigned a = r.first + address_offset(r); a < r.last; a += address_step(r)) {
                const unsigned target = st.image[a] * 256u + st.image[a + 1];
                // A code target in data is labelled, not traced (its warning came with the checks).
                const bool code = r.kind != range_kind::dataptr && !is_data(st, target);
                // A data address inside a named range is written NAME+n: no label of its own.
                std::string offset;
                if (!code && append_range_offset(offset, d.desc, d.attrs, static_cast<std::uint16_t>(target)))
                    continue;
                st.memflg[target] |= code ? FLG_LABEL : FLG_NAME;
            }
        }
    }
    for (unsigned a = 0; a < IMAGE_SIZE; ++a)
        if ((st.memflg[a] & FLG_LABEL) && traceable<true>(st, static_cast<std::uint16_t>(a)))
            ts.heap.push(static_cast<std::uint16_t>(a));
}

// CODE ranges: every address of the range is decoded as code in address
// order, also where no path leads, after the paths have been traced. What the
// sweep finds (targets, and the address after a last instruction that runs on)
// becomes a start point.
bool sweep_code(gen_state& st, trace_state& ts) {
    bool found = false;
    for (const desc_range& r : st.dsc->desc.ranges) {
        if (r.kind != range_kind::code)
            continue;
        unsigned a = r.first;
        while (a <= r.last) {
            if (is_data(st, a)) {
                ++a;
                continue;
            }
            decode_flow_at(st, static_cast<std::uint16_t>(a));
            const insn in = st.cur;
            if (st.memflg[a] & FLG_CODE) {
                a += in.len;
                continue;
            }
            if (in.flow == FLOW_INVALID || !insn_fits(st, a, in.len)) {
                ++a;
                continue;
            }
            st.memflg[a] |= FLG_CODE;
            if (in.flow == FLOW_BRANCH || in.flow == FLOW_CALL || in.flow == FLOW_JUMP) {
                found = found || !(st.memflg[in.target] & FLG_LABEL);
                mark_target<true>(st, ts, in.target);
            }
            unsigned next = a + in.len;
            if (in.flow == FLOW_CALL) {
                const std::int32_t declared = st.dsc->attrs.at[in.target].inline_call;
                if (declared != ATTR_NONE) {
                    const long after = skip_inline(st, a, next, st.dsc->desc.inlines[declared], declared);
                    next = after < 0 ? r.last + 1 : static_cast<unsigned>(after);
                }
            }
            const bool runs_on = in.flow != FLOW_JUMP && in.flow != FLOW_JUMP_IND && in.flow != FLOW_RETURN;
            if (next > r.last && runs_on && next < IMAGE_SIZE && !(st.memflg[next] & (FLG_CODE | FLG_LABEL))) {
                mark_target<true>(st, ts, static_cast<std::uint16_t>(next));
                found = true;
            }
            a = next;
        }
    }
    return found;
}

void gen_pass1_described(gen_state& st) {
    trace_state ts;
    if (st.settings.srp_track)
        ts.last_srp_from.assign(IMAGE_SIZE, NO_SRP);
    seed_described(st, ts);
    // Nothing to trace from: every byte would come out as data. Said where
    // only a load address or an Intel HEX file made the run a described
    // one (a description file may mean it; -a finds start points itself).
    if (ts.heap.empty() && st.draft_name.empty() && st.inputs.desc_name.empty())
        st.dsc->warnings.push_back(desc_message(
            st.inputs.image_name, 0, "warning: no start point lies in the loaded image: give -s, ENTRY or -a"));
    while (next_start<true>(st, ts) && trace_path<true>(st, ts)) {
    }
    if (sweep_code(st, ts))
        while (next_start<true>(st, ts) && trace_path<true>(st, ts)) {
        }
}

void gen_pass1(gen_state& st) {
    if (st.dsc) {
        gen_pass1_described(st);
        return;
    }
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

    while (next_start<false>(st, ts) && trace_path<false>(st, ts)) {
    }
}
