// The analysis: entry points at the start of a loaded block and in rows of
// jump slots, and FFh fill.
#include <algorithm>

#include "discover_parts.hpp"

namespace discover_parts {

namespace {

bool jump_slot(const analysis& an, unsigned a) {
    if (a + 2 >= IMAGE_SIZE || !an.d.img.loaded[a + 1] || !an.d.img.loaded[a + 2])
        return false;
    const std::uint8_t op = an.st.image[a];
    return op == 0x8D || (op == 0x30 && an.st.image[a + 2] == 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points: the first byte of every loaded block that is no vector
// table, the jump slots there (JP DA, or JP @rr and a NOP, every three
// bytes), and the code after them.

void propose_entry(analysis& an, unsigned a, bool sure, std::string evidence) {
    if (an.d.attrs.at[a].label != ATTR_NONE && an.d.desc.labels[an.d.attrs.at[a].label].entry)
        return;  // the description names it already
    // Sure never claims data: code that runs into a text, or that begins in
    // bytes another finder proposes as data, is likely only, with both reasons.
    if (sure) {
        if (const long text = text_in_stream(an, a); text >= 0) {
            sure = false;
            evidence += "; but its code runs into " + text_reason(an, static_cast<unsigned>(text));
        }
    }
    if (const std::uint32_t in = an.range_at[a];
        sure && in != 0 && a >= an.dis.found[in - 1].first && a <= an.dis.found[in - 1].last) {
        const proposal& other = an.dis.found[in - 1];
        sure = false;
        evidence += other.sure ? "; but a sure line takes " : "; but a likely line takes ";
        hex4_to(evidence, other.first);
        evidence += '-';
        hex4_to(evidence, other.last);
        evidence += " as data: " + other.evidence;
    }
    proposal p;
    p.kind = proposal_kind::entry;
    p.first = static_cast<std::uint16_t>(a);
    p.sure = sure;
    p.evidence = std::move(evidence);
    propose(an, std::move(p));
}

void find_block_entries(analysis& an) {
    for (const addr_run& run : an.d.img.runs) {
        unsigned a = run.first;
        if (an.d.attrs.vectors && a == 0)
            continue;  // the vectors and the reset address lead into this block
        if (!loaded_code_room(an, a) || an.taken[a])
            continue;
        unsigned slots = 0;
        while (a + 2 <= run.last && jump_slot(an, a)) {
            ++slots;
            a += 3;
        }
        if (slots < 2) {
            slots = 0;
            a = run.first;
        } else {
            std::string table = "the jump slots at ";
            hex4_to(table, run.first);
            table += '-';
            hex4_to(table, a - 1);
            for (unsigned s = run.first; s < a; s += 3)
                propose_entry(an, s, true, "a JP in " + table + ", one every 3 bytes");
        }
        if (a > run.last || !loaded_code_room(an, a))
            continue;
        std::string where = slots ? "the code after the jump slots" : "the first byte of the loaded block";
        const bool decodes = good_code(an, a);
        if (decodes && text_in_stream(an, a) < 0) {
            propose_entry(an, a, true, where + ", decodes up to a RET, JP or JR");
        } else if (an.st.image[a] == 0xD6 && inline_text_after_call(an, a)) {
            // A program that begins by printing the text after its CALL.
            const std::uint16_t routine = word_at(an.st, a + 1);
            propose_entry(an, a, true, where + ", a CALL followed by its inline text");
            propose_inline(an, routine, true, 0x00, 0, true,
                           "text ended by 00h after the CALL at the loaded block's first byte, and code after it");
        } else if (decodes) {
            propose_entry(an, a, true, where + ", decodes up to a RET, JP or JR");  // likely: it says why
        } else {
            propose_entry(an, a, false, where + ", but its code does not decode cleanly");
        }
    }
}

// A run of at least three jump slots of which the trace reached one (a
// vector's slot, a system call that the program uses): every slot is an
// entry, and so is the code after the run. A run reached at the reset
// address does not reach back into a loaded vector table.
void find_slot_runs(analysis& an) {
    for (const addr_run& run : an.d.img.runs) {
        for (unsigned a = run.first; a + 2 <= run.last; ++a) {
            if (an.covered[a] != AT_START || !jump_slot(an, a))
                continue;
            unsigned first = a, end = a + 3;
            while (first >= run.first + 3u && loaded_code_room(an, first - 3) && jump_slot(an, first - 3) &&
                   !an.taken[first - 3])
                first -= 3;
            while (end + 2 <= run.last && jump_slot(an, end) && !an.taken[end])
                end += 3;
            if ((end - first) / 3 >= 3) {
                std::string table = "a JP in the jump slots at ";
                hex4_to(table, first);
                table += '-';
                hex4_to(table, end - 1);
                for (unsigned s = first; s < end; s += 3)
                    if (!(an.st.memflg[s] & FLG_LABEL))
                        propose_entry(an, s, true, table + ", one every 3 bytes");
                if (end <= run.last && !(an.st.memflg[end] & FLG_LABEL) && good_code(an, end))
                    propose_entry(an, end, true, "the code after the jump slots, decodes up to a RET, JP or JR");
            }
            a = end - 1;
        }
    }
}

// FFh fill (an erased ROM, .align) between the traced code: a likely BYTES
// line, and the code after it a likely entry.
void find_fill(analysis& an) {
    for (const addr_run& run : an.d.img.runs) {
        unsigned a = run.first;
        while (a <= run.last) {
            if (an.st.image[a] != 0xFF || !free_bytes(an, a, a)) {
                ++a;
                continue;
            }
            unsigned b = a;
            while (b < run.last && an.st.image[b + 1] == 0xFF && free_bytes(an, b + 1, b + 1))
                ++b;
            if (b - a + 1 >= FILL_MIN) {
                proposal p;
                p.kind = proposal_kind::bytes;
                p.first = static_cast<std::uint16_t>(a);
                p.last = static_cast<std::uint16_t>(b);
                p.evidence = std::to_string(b - a + 1) + " bytes of FFh fill (they also decode as NOP)";
                propose(an, std::move(p));
                const unsigned after = b + 1;
                if (after <= run.last && !an.covered[after] && good_code(an, after))
                    propose_entry(an, after, false, "the code after FFh fill, decodes up to a RET, JP or JR");
            }
            a = b + 1;
        }
    }
}

}  // namespace discover_parts
