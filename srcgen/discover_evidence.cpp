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
        a += in.len;
        const long skip = inline_skip(an, in, a);
        if (skip < 0)
            break;
        a += static_cast<unsigned>(skip);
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

}  // namespace discover_parts
