// The analysis: the code check of a target (does it decode into a stream
// that ends cleanly?) and the list of proposals.
#include <algorithm>

#include "discover_parts.hpp"

namespace discover_parts {

insn decode_here(analysis& an, unsigned a) {
    insn in;
    in.adr = static_cast<std::uint16_t>(a);
    wrap_source src(an.st.image.get(), static_cast<std::uint16_t>(a));
    decode_flow(in, src, an.settings);
    return in;
}

bool loaded_code_room(const analysis& an, unsigned a) {
    if (a >= IMAGE_SIZE || !an.d.img.loaded[a])
        return false;
    if (an.d.attrs.vectors && a < RESET_ADR)
        return false;
    return !is_data_kind(an.d.attrs.at[a].kind);
}

// May bytes first..last become a proposed data range: loaded, outside the
// vector table, not traced as code, and not in a range already?
bool free_bytes(const analysis& an, unsigned first, unsigned last) {
    for (unsigned a = first; a <= last; ++a)
        if (!loaded_code_room(an, a) || an.covered[a] || an.taken[a])
            return false;
    return true;
}

// Does the code from `start` decode into a stream that reaches a RET, IRET,
// JP or JR without an invalid opcode, staying in loaded bytes that are not
// data, and fitting the instructions traced already? Joining a traced
// instruction start counts as reaching its end; landing inside one does not.
// With `fresh` the trace is not asked (the code after inline bytes, which
// this round's trace may have decoded from the wrong byte on).
bool good_code(analysis& an, unsigned start, bool fresh) {
    std::vector<std::int8_t>& verdict = fresh ? an.fresh_verdict : an.verdict;
    std::vector<unsigned> path;
    unsigned a = start;
    std::int8_t result = -1;
    for (unsigned n = 0; n < STREAM_MAX; ++n) {
        if (!loaded_code_room(an, a) || an.taken[a] == TAKEN_DATA)
            break;
        if (verdict[a] != 0) {
            result = verdict[a];
            break;
        }
        if (!fresh && an.covered[a] == AT_START) {
            result = 1;
            break;
        }
        if (!fresh && an.covered[a] == AT_INSIDE)
            break;
        path.push_back(a);
        const insn in = decode_here(an, a);
        if (in.flow == FLOW_INVALID)
            break;
        bool fits = true;
        for (unsigned i = 1; i < in.len; ++i)
            fits = fits && loaded_code_room(an, a + i) && an.taken[a + i] != TAKEN_DATA &&
                   (fresh || an.covered[a + i] != AT_START);
        if (!fits)
            break;
        if (in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN) {
            result = 1;
            break;
        }
        if (!step_past(an, in, a))
            break;
    }
    for (unsigned p : path)
        verdict[p] = result;
    return result > 0;
}

// The inline bytes after the CALL `in` (which ends at `after`) that its
// routine returns behind, given or shown by its code: their count, 0 for
// none, -1 where they run onto code, data or unloaded bytes.
static long inline_skip(analysis& an, const insn& in, unsigned after) {
    if (in.flow != FLOW_CALL)
        return 0;
    const std::int32_t declared = an.d.attrs.at[in.target].inline_call;
    unsigned n = 0;
    if (declared != ATTR_NONE) {
        const desc_inline& di = an.d.desc.inlines[declared];
        n = inline_span(an, after, di.terminated, di.stop, di.count);
    } else if (const inline_rule& rule = routine_rule(an, in.target); rule.sure) {
        n = inline_span(an, after, rule.to, rule.stop, rule.count);
    } else {
        return 0;
    }
    return n == 0 ? -1 : static_cast<long>(n);
}

bool step_past(analysis& an, const insn& in, unsigned& a) {
    a += in.len;
    const long skip = inline_skip(an, in, a);
    if (skip < 0)
        return false;
    a += static_cast<unsigned>(skip);
    return true;
}

std::uint32_t key(proposal_kind k, unsigned a) {
    return static_cast<std::uint32_t>(k) << 16 | a;
}

bool is_range(proposal_kind k) {
    return k == proposal_kind::codeptr || k == proposal_kind::text || k == proposal_kind::bytes ||
           k == proposal_kind::rows || k == proposal_kind::dataptr;
}

// Adds a proposal unless one of its kind stands at its address already (a
// sure one replaces a likely one that a round before found there); a sure
// range claims its bytes. Likely ranges claim nothing: a later round may
// find more and be sure of it.
void propose(analysis& an, proposal p) {
    const proposal_kind k = p.kind == proposal_kind::inline_to ? proposal_kind::inline_count : p.kind;
    if (p.sure && an.disputed.count(key(k, p.first)))
        p.sure = false;  // the line that reports the disagreement stands
    p.round = an.dis.rounds;
    auto [it, fresh] = an.proposed.emplace(key(k, p.first), an.dis.found.size());
    if (!fresh && (it->second == GIVEN || an.dis.found[it->second].sure || !p.sure))
        return;
    if (p.sure) {
        ++an.new_sure;
        if (is_range(p.kind))
            for (unsigned a = p.first; a <= p.last; ++a)
                an.taken[a] = TAKEN_DATA;
    }
    const std::size_t place = fresh ? an.dis.found.size() : it->second;
    if (is_range(p.kind))
        for (unsigned a = p.first; a <= p.last; ++a)
            if (an.range_at[a] == 0)
                an.range_at[a] = static_cast<std::uint32_t>(place + 1);
    if (fresh)
        an.dis.found.push_back(std::move(p));
    else
        an.dis.found[it->second] = std::move(p);
}

// Is an INLINE for `routine` given or proposed as sure?
bool inline_settled(const analysis& an, std::uint16_t routine) {
    if (an.d.attrs.at[routine].inline_call != ATTR_NONE)
        return true;
    auto it = an.proposed.find(key(proposal_kind::inline_count, routine));
    return it != an.proposed.end() && (it->second == GIVEN || an.dis.found[it->second].sure);
}

}  // namespace discover_parts
