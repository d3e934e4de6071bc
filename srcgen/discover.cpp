// The analysis behind -aFILE: the rounds that apply its sure proposals
// until nothing new turns up (the finders are in the other discover_*.cpp
// files, see discover_parts.hpp).
//
// Each round reads the description (the given file and the sure proposals
// so far) afresh, traces the image from scratch, cuts a sure range short
// where the new trace found a label in it, and runs the finders over the
// trace. A round that adds or cuts nothing sure is the last; the draft is
// then written, and one more trace reads the draft itself, so that the
// source and the warnings of the run are those of the draft. Each round is
// linear in the image, and there are at most MAX_ROUNDS of them.
#include <algorithm>

#include "discover_parts.hpp"

using namespace discover_parts;

namespace {

constexpr unsigned MAX_ROUNDS = 16;  // the corpus needs at most three; a bound all the same

void note_covered(analysis& an) {
    an.covered.assign(IMAGE_SIZE, 0);
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(an.st.memflg[a] & FLG_CODE))
            continue;
        const insn in = decode_here(an, a);
        an.covered[a] = AT_START;
        for (unsigned i = 1; i < in.len && a + i < IMAGE_SIZE; ++i)
            if (!an.covered[a + i])
                an.covered[a + i] = AT_INSIDE;
    }
}

// A sure range that a later trace finds a label in (a path jumps or calls
// there: code or data of its own follows) ends before it; a table left with
// fewer than two targets, or a text with fewer than three characters, is
// only likely then. True when a range changed.
// The labels that a table's own DATAPTR words put into it are no path's:
// they cut nothing.
bool trim_ranges(analysis& an) {
    bool changed = false;
    std::vector<std::uint8_t> own_label(IMAGE_SIZE, 0);
    for (const proposal& p : an.dis.found)
        if (p.sure && p.kind == proposal_kind::dataptr)
            for (unsigned a = p.first; a + 1 <= p.last; a += 2)
                own_label[word_at(an.st, a)] = 1;
    for (proposal& p : an.dis.found) {
        if (!p.sure || !is_range(p.kind))
            continue;
        unsigned cut = p.first + 1;
        while (cut <= p.last && (!(an.st.memflg[cut] & (FLG_LABEL | FLG_NAME)) || own_label[cut]))
            ++cut;
        if (cut > p.last)
            continue;
        if (p.kind == proposal_kind::codeptr || p.kind == proposal_kind::dataptr)
            cut = p.first + (cut - p.first) / 2 * 2;  // whole words only
        if (p.kind == proposal_kind::rows)
            cut = p.first + (cut - p.first) / (p.keys + 2u) * (p.keys + 2u);  // whole rows only
        for (unsigned a = cut; a <= p.last; ++a)
            an.taken[a] = 0;
        const unsigned kept = cut - p.first;
        p.last = static_cast<std::uint16_t>(cut - 1);
        if (p.kind == proposal_kind::codeptr) {
            p.count = static_cast<std::uint16_t>(kept / 2);
            const std::size_t semi = p.evidence.rfind("; ");
            p.evidence = p.evidence.substr(0, semi) + "; " + std::to_string(p.count) +
                         (p.count == 1 ? " target before a label, it decodes" : " targets before a label, all decode");
        } else if (p.kind == proposal_kind::rows) {
            p.count = static_cast<std::uint16_t>(kept / (p.keys + 2u));
            p.evidence += "; cut short before a label, " + std::to_string(p.count) + " rows kept";
        } else {
            p.evidence += "; cut short before a label";
        }
        if (kept == 0 || ((p.kind == proposal_kind::codeptr || p.kind == proposal_kind::rows) && p.count < 2) ||
            (p.kind == proposal_kind::text && kept < 3)) {
            p.sure = false;
            for (unsigned a = p.first; a <= p.last && kept > 0; ++a)
                an.taken[a] = 0;
            if (kept == 0)
                p.last = p.first;
        }
        changed = true;
    }
    return changed;
}

// A likely range that shares bytes with a given or sure one, or with a
// likely one before it, is left out: each commented line of the draft can
// be taken on its own.
void drop_overlapping_likely(analysis& an) {
    std::vector<std::uint8_t> held(IMAGE_SIZE, 0);
    for (const desc_range& r : an.d.desc.ranges)
        std::fill(held.begin() + r.first, held.begin() + r.last + 1, 1);
    for (const proposal& p : an.dis.found)
        if (p.sure && is_range(p.kind))
            std::fill(held.begin() + p.first, held.begin() + p.last + 1, 1);
    std::vector<proposal> kept;
    for (proposal& p : an.dis.found) {
        if (!p.sure && is_range(p.kind)) {
            if (std::find(held.begin() + p.first, held.begin() + p.last + 1, 1) != held.begin() + p.last + 1)
                continue;
            std::fill(held.begin() + p.first, held.begin() + p.last + 1, 1);
        }
        kept.push_back(std::move(p));
    }
    an.dis.found = std::move(kept);
}

// Reads the description `text` afresh for the next trace: the attribute
// table rebuilt, the flags back to the -s start points and the register
// pointer back to the command line's value.
bool take_description(gen_state& st, const std::string& text, const std::vector<std::uint8_t>& marks,
                      std::uint8_t rp, std::string& errors) {
    gen_described& d = *st.dsc;
    desc_messages msgs;
    read_description(text, st.draft_name, d.desc, msgs);
    check_description(d.desc, d.img, msgs);
    for (const std::string& m : msgs.errors)
        errors += m;
    if (!msgs.errors.empty() || !build_attributes(d.desc, d.img, d.attrs))
        return false;
    st.settings.reg_names = d.desc.regs.empty() ? nullptr : d.attrs.reg_names.data();
    d.warnings.clear();
    d.warned.assign(IMAGE_SIZE, 0);
    std::copy(marks.begin(), marks.end(), st.memflg.get());
    st.settings.rp_offset = rp;
    return true;
}

}  // namespace

bool gen_discover(gen_state& st, std::string& draft, std::string& summary, std::string& errors) {
    discovery dis;
    if (!st.inputs.desc_name.empty())
        read_text_file(st.inputs.desc_name, dis.given_text);
    dis.given_load = st.dsc->desc.has_load;
    dis.given_load_adr = st.dsc->desc.load;
    dis.given_load_line = st.dsc->desc.load_line;
    const std::vector<std::uint8_t> marks(st.memflg.get(), st.memflg.get() + IMAGE_SIZE);  // the -s start points
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        const std::int32_t l = st.dsc->attrs.at[a].label;
        if ((marks[a] & FLG_LABEL) && st.dsc->img.loaded[a] && !(st.dsc->attrs.vectors && a < RESET_ADR) &&
            (l == ATTR_NONE || !st.dsc->desc.labels[l].entry))
            dis.start_points.push_back(static_cast<std::uint16_t>(a));
    }
    const std::uint8_t rp = st.settings.rp_offset;
    analysis an{st, *st.dsc, dis};
    an.taken.assign(IMAGE_SIZE, 0);
    an.range_at.assign(IMAGE_SIZE, 0);
    an.settings = st.settings;
    an.settings.srp_track = false;
    an.settings.reg_names = nullptr;
    for (const desc_range& r : st.dsc->desc.ranges)
        for (unsigned a = r.first; a <= r.last; ++a)
            an.taken[a] = is_data_kind(r.kind) ? TAKEN_DATA : TAKEN_CODE;
    for (const desc_inline& in : st.dsc->desc.inlines)
        an.proposed.emplace(key(proposal_kind::inline_count, in.target), GIVEN);

    // The first trace is the plain one of the given description; each round
    // then adds what it is sure of and traces again.
    for (;;) {
        gen_pass1(st);
        ++dis.rounds;
        an.new_sure = 0;
        note_covered(an);
        note_text_runs(an);
        an.text_seen.assign(IMAGE_SIZE, 0);
        an.verdict.assign(IMAGE_SIZE, 0);
        an.fresh_verdict.assign(IMAGE_SIZE, 0);
        an.rules.clear();
        const bool trimmed = trim_ranges(an);
        find_block_entries(an);
        find_slot_runs(an);
        find_mirror(an);
        walk_result w = walk_trace(an);
        an.walk_rp = w.rp;
        find_tables(an, w);
        find_microops(an, w);
        find_inline(an, w);
        // Tables that nothing points at are looked for once the rest finds
        // nothing new: on the most code the trace can know.
        if (an.new_sure == 0)
            find_orphan_tables(an);
        if (an.new_sure == 0)
            extend_tables(an, w);
        cross_check(an);
        if ((an.new_sure == 0 && !trimmed) || dis.rounds >= MAX_ROUNDS)
            break;
        discovery sure_only = dis;
        sure_only.found.erase(std::remove_if(sure_only.found.begin(), sure_only.found.end(),
                                             [](const proposal& p) { return !p.sure; }),
                              sure_only.found.end());
        if (!take_description(st, draft_text(st, sure_only), marks, rp, errors))
            return false;
    }
    find_fill(an);  // likely only: it changes nothing of the trace
    drop_overlapping_likely(an);

    // The last trace reads the draft itself, so that its warnings name the
    // draft's lines (the likely proposals stand in comments and change nothing).
    draft = draft_text(st, dis);
    if (!take_description(st, draft, marks, rp, errors))
        return false;
    gen_pass1(st);
    summary = summary_line(st, dis) + byte_summary(st);
    return true;
}

