// The draft description file of -aFILE, the console's summary line, and
// writing the draft whole or not at all.
#include <algorithm>
#include <cstdio>

#include "discover.hpp"

namespace {

// The directive of a proposal, as the description's reader knows it.
std::string_view keyword(proposal_kind k) {
    switch (k) {
    case proposal_kind::entry:
        return keyword_of(keyword_id::entry);
    case proposal_kind::codeptr:
        return kind_info(range_kind::codeptr).keyword;
    case proposal_kind::text:
        return kind_info(range_kind::text).keyword;
    case proposal_kind::bytes:
        return kind_info(range_kind::bytes).keyword;
    case proposal_kind::rows:
        return kind_info(range_kind::rows).keyword;
    case proposal_kind::dataptr:
        return kind_info(range_kind::dataptr).keyword;
    case proposal_kind::inline_count:
    case proposal_kind::inline_to:
        break;
    }
    return keyword_of(keyword_id::inline_call);
}

void append_line(std::string& out, const proposal& p) {
    if (!p.sure)
        out += "; ";  // a likely line: remove "; " to apply it
    out += keyword(p.kind);
    out += ' ';
    append_hex4(out, p.first);
    switch (p.kind) {
    case proposal_kind::codeptr:
    case proposal_kind::dataptr:
    case proposal_kind::text:
    case proposal_kind::bytes:
        out += '-';
        append_hex4(out, p.last);
        break;
    case proposal_kind::rows:
        out += '-';
        append_hex4(out, p.last);
        out += ' ';
        out += std::to_string(p.keys);
        break;
    case proposal_kind::inline_count:
        out += ' ';
        out += std::to_string(p.count);
        break;
    case proposal_kind::inline_to:
        out += " TO ";
        append_hex2(out, p.stop);
        break;
    case proposal_kind::entry:
        break;
    }
    out += p.sure ? "\t; sure: " : "\t; likely: ";
    out += p.evidence;
    out += '\n';
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

std::string draft_text(const gen_state& st, const discovery& dis) {
    // What the draft adds: the -s start points, then the proposals in
    // address order, each only where its line does not stand in the given
    // file already (a rerun of -i D -a D proposes the likely lines again).
    std::string added;
    for (std::uint16_t a : dis.start_points) {
        const bool proposed = std::any_of(dis.found.begin(), dis.found.end(), [&](const proposal& p) {
            return p.sure && p.kind == proposal_kind::entry && p.first == a;
        });
        if (proposed)
            continue;
        added += keyword_of(keyword_id::entry);
        added += ' ';
        append_hex4(added, a);
        added += "\t; given as -s";
        append_hex4(added, a);
        added += '\n';
    }
    std::vector<const proposal*> order;
    for (const proposal& p : dis.found)
        order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const proposal* a, const proposal* b) {
        return a->first != b->first ? a->first < b->first : a->kind < b->kind;
    });
    const std::string given = "\n" + dis.given_text + "\n";
    for (const proposal* p : order) {
        std::string line;
        append_line(line, *p);
        if (given.find("\n" + line) == std::string::npos)
            added += line;
    }
    std::string out = dis.given_text;
    // An -l that differs from the given LOAD placed the image: that LOAD
    // line would place the proposals elsewhere when the draft is read back.
    const bool load_overridden = st.inputs.has_load && dis.given_load && dis.given_load_adr != st.inputs.load;
    if (load_overridden) {
        std::size_t pos = 0;
        for (std::uint32_t line = 1; line < dis.given_load_line && pos != std::string::npos; ++line) {
            pos = out.find('\n', pos);
            if (pos != std::string::npos)
                ++pos;
        }
        if (pos != std::string::npos)
            out.insert(pos, "; ");
    }
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    const bool load_line = st.inputs.has_load && (!dis.given_load || load_overridden);
    // Nothing new: the given file stays as it is.
    if (added.empty() && !load_line && !dis.given_text.empty())
        return dis.given_text;
    out += "; drafted by vendrik -a from " + st.inputs.image_name + " in " + counted(dis.rounds, "trace", "traces") +
           "\n";
    out += "; sure lines are applied; likely lines stand in comments: remove the \"; \" before one to apply it\n";
    if (load_line) {
        out += "LOAD ";
        append_hex4(out, st.inputs.load);
        out += '\n';
    }
    return out + added;
}

std::string summary_line(const gen_state& st, const discovery& dis) {
    std::size_t tables = 0, entries = 0, texts = 0, inlines = 0, likely = 0;
    for (const proposal& p : dis.found) {
        if (!p.sure) {
            ++likely;
            continue;
        }
        switch (p.kind) {
        case proposal_kind::entry:
            ++entries;
            break;
        case proposal_kind::codeptr:
            tables += !p.piece;
            entries += p.count;
            break;
        case proposal_kind::dataptr:  // words of labels only in a table of code addresses
            break;
        case proposal_kind::text:
            ++texts;
            break;
        case proposal_kind::bytes:  // sure: a table of rows with code addresses, or keywords
            if (!p.piece)
                ++(p.rows ? tables : texts);
            break;
        case proposal_kind::rows:
            tables += !p.piece;
            entries += p.count;
            break;
        case proposal_kind::inline_count:
        case proposal_kind::inline_to:
            ++inlines;
            break;
        }
    }
    // The bytes of the traced instructions, of all loaded bytes.
    const gen_described& d = *st.dsc;
    std::size_t loaded = 0, code = 0, covered_to = 0;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!d.img.loaded[a])
            continue;
        ++loaded;
        if (st.memflg[a] & FLG_CODE)
            covered_to = std::max<std::size_t>(covered_to, a + insn_length_at(st, static_cast<std::uint16_t>(a)));
        code += a < covered_to;
    }
    std::string line = "analysis: " + counted(tables, "pointer table", "pointer tables") + ", " +
                       counted(entries, "entry", "entries") + ", " + counted(texts, "text", "texts") + ", " +
                       counted(inlines, "inline routine", "inline routines");
    if (likely)
        line += ", " + counted(likely, "likely proposal", "likely proposals") + " not applied";
    line += "; code " + grouped_count(code) + " of " + grouped_count(loaded) + " bytes\n";
    return line;
}
