// The analysis: what other evidence calls data, so that a sure proposal
// never makes such bytes code. A text run is a row of at least TEXT_RUN_MIN
// printable characters ended by 00h or 0Dh, on bytes the trace has not
// taken as code; a proposal whose code, decoded from its address up to the
// first RET, IRET, JP or JR, has an instruction begin in one is only
// likely, with both reasons.
#include "discover_parts.hpp"

namespace discover_parts {

void note_text_runs(analysis& an) {
    an.text_run.assign(IMAGE_SIZE, 0);
    unsigned a = 0;
    while (a < IMAGE_SIZE) {
        if (!an.d.img.loaded[a] || !printable(an.st.image[a]) || an.covered[a]) {
            ++a;
            continue;
        }
        unsigned b = a;
        while (b < IMAGE_SIZE && an.d.img.loaded[b] && printable(an.st.image[b]) && !an.covered[b])
            ++b;
        const bool ended = b < IMAGE_SIZE && an.d.img.loaded[b] && (an.st.image[b] == 0x00 || an.st.image[b] == 0x0D);
        if (ended && b - a >= TEXT_RUN_MIN)
            for (unsigned t = a; t < b; ++t)
                an.text_run[t] = 1;
        a = b;
    }
}

// The first address of a text run that the straight-line code from `start`
// touches before it ends (at a RET, IRET, JP or JR, at traced code, at an
// invalid opcode or at data), or -1. Kept per address for the round, so that
// every start costs the bytes it adds only.
long text_in_stream(analysis& an, unsigned start) {
    std::vector<unsigned> path;
    unsigned a = start;
    long found = -1;
    for (unsigned n = 0; n < STREAM_MAX; ++n) {
        if (!loaded_code_room(an, a) || an.taken[a] == TAKEN_DATA || an.covered[a])
            break;
        if (an.text_seen[a] != 0) {
            found = an.text_seen[a] > 0 ? an.text_seen[a] - 1 : -1;
            break;
        }
        path.push_back(a);
        const insn in = decode_here(an, a);
        if (in.flow == FLOW_INVALID)
            break;
        // An instruction that begins in the text (its last operand byte
        // may be what reads as the text's first character).
        if (an.text_run[a]) {
            found = static_cast<long>(a);
            break;
        }
        if (in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN)
            break;
        if (!step_past(an, in, a))
            break;
    }
    for (unsigned p : path)
        an.text_seen[p] = found >= 0 ? static_cast<std::int32_t>(found + 1) : -1;
    return found;
}

// "the text at 1800h-1817h (24 characters ended by 00h)".
std::string text_reason(const analysis& an, unsigned at) {
    const unsigned first = at;  // where the code met it
    unsigned last = at;
    while (last + 1 < IMAGE_SIZE && an.text_run[last + 1])
        ++last;
    std::string e = "the text at ";
    hex4_to(e, first);
    e += '-';
    hex4_to(e, last);
    e += " (" + std::to_string(last - first + 1) + " characters ended by ";
    hex2_to(e, an.st.image[(last + 1) & 0xFFFF]);
    e += ')';
    return e;
}

namespace {

constexpr unsigned CROSS_MAX = 64;  // instructions from each address a proposal makes code

// The line (1 + its place in dis.found) other than `self` that takes as
// data the byte where an instruction of the straight-line code from `start`
// begins (its first byte, or any byte after `start` itself), up to the
// first RET, IRET, JP or JR, traced code or an invalid opcode; or 0.
std::uint32_t data_in_stream(analysis& an, unsigned start, std::size_t self) {
    // A code address inside another line's range is the next round's to
    // settle: its trace finds the label there and cuts that range short.
    if (const std::uint32_t in = an.range_at[start];
        in != 0 && in - 1 != self && start > an.dis.found[in - 1].first && start <= an.dis.found[in - 1].last)
        return 0;
    unsigned a = start;
    for (unsigned n = 0; n < CROSS_MAX; ++n) {
        if (!loaded_code_room(an, a) || an.covered[a])
            return 0;
        if (const std::uint32_t in = an.range_at[a];
            in != 0 && in - 1 != self && a >= an.dis.found[in - 1].first && a <= an.dis.found[in - 1].last)
            return in;
        const insn in = decode_here(an, a);
        if (in.flow == FLOW_INVALID || in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN)
            return 0;
        if (!step_past(an, in, a))
            return 0;
    }
    return 0;
}

// The addresses that a proposal makes code: an entry, a table's targets.
std::vector<unsigned> code_claims(const analysis& an, const proposal& p) {
    std::vector<unsigned> out;
    if (p.kind == proposal_kind::entry)
        out.push_back(p.first);
    else if (p.kind == proposal_kind::codeptr)
        for (unsigned a = p.first; a + 1 <= p.last; a += 2)
            out.push_back(word_at(an.st, a));
    else if (p.kind == proposal_kind::rows)
        for (unsigned a = p.first + p.keys; a + 1 <= p.last; a += p.keys + 2u)
            out.push_back(word_at(an.st, a));
    return out;
}

void take_back(analysis& an, proposal& p, const std::string& why) {
    p.sure = false;
    p.evidence += why;
    if (an.new_sure > 0)
        --an.new_sure;
    const proposal_kind k = p.kind == proposal_kind::inline_to ? proposal_kind::inline_count : p.kind;
    an.disputed.insert(key(k, p.first));
    if (is_range(p.kind))
        for (unsigned a = p.first; a <= p.last; ++a)
            an.taken[a] = 0;
}

}  // namespace

// Where two finders disagree, neither wins silently: a sure line of this
// round whose code begins an instruction in bytes that another line takes
// as data is likely, with both reasons, and so is that other line where it
// is sure and of this round; both stay likely in the later rounds.
void cross_check(analysis& an) {
    for (std::size_t i = 0; i < an.dis.found.size(); ++i) {
        if (!an.dis.found[i].sure || an.dis.found[i].round != an.dis.rounds)
            continue;
        for (unsigned t : code_claims(an, an.dis.found[i])) {
            const std::uint32_t in = data_in_stream(an, t, i);
            if (in == 0)
                continue;
            proposal& p = an.dis.found[i];
            proposal& q = an.dis.found[in - 1];
            std::string p_why = q.sure ? "; but a sure line takes " : "; but a likely line takes ";
            hex4_to(p_why, q.first);
            p_why += '-';
            hex4_to(p_why, q.last);
            p_why += " as data: " + q.evidence;
            std::string q_why = "; but a sure line makes ";
            hex4_to(q_why, t);
            q_why += " code: " + p.evidence;
            if (q.sure && q.round == an.dis.rounds)
                take_back(an, q, q_why);
            take_back(an, p, p_why);
            break;
        }
    }
}

}  // namespace discover_parts
