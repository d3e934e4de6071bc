// The analysis: tables of code addresses and texts read through a pair.
#include <algorithm>

#include "discover_parts.hpp"

namespace discover_parts {

namespace {

std::string read_evidence(const pointer_read& r) {
    std::string e = "address loaded into rr" + std::to_string(r.pair) + " at ";
    hex4_to(e, r.load_at);
    if (r.has_call) {
        e += " for the CALL at ";
        hex4_to(e, r.via_call);
    }
    if (r.indexed)
        e += " with an index added";
    e += r.lde ? (r.ldci ? ", read by LDEI at " : ", read by LDE at ") : (r.ldci ? ", read by LDCI at " : ", read by LDC at ");
    hex4_to(e, r.read_at);
    return e;
}

// A table of code addresses at r.table: words while every target is good
// code, and the table does not run into code, data or a labelled address.
std::string enter_evidence(const pointer_read& r) {
    std::string e = read_evidence(r) + ", entered by ";
    if (r.enter_ret) {
        const std::string pair = pair_text(r.enter_field, r.enter_rp);  // rr4: PUSH r5, PUSH r4
        const int w = working_reg(r.enter_field, r.enter_rp);
        e += "RET after PUSH r" + std::to_string(w + 1) + ", PUSH r" + std::to_string(w) + " at ";
    } else {
        e += (r.enter_call ? "CALL @" : "JP @") + pair_text(r.enter_field, r.enter_rp) + " at ";
    }
    hex4_to(e, r.enter_at);
    return e;
}

// A table of rows of a key byte and a code address (a command letter and
// its handler), ended by a row whose key is 00h or FFh, or where traced
// code or a label begins: a ROWS line, whose addresses are start points.
// False when the bytes are no such table of two rows or more, or of no
// more rows than the `words` that the bytes give as a table of words.
bool propose_rows(analysis& an, const pointer_read& r, unsigned words) {
    std::vector<std::uint16_t> targets;
    unsigned a = r.table;
    const auto ends_here = [&](unsigned at) {
        return at >= IMAGE_SIZE || !free_bytes(an, at, at) || an.st.image[at] == 0x00 || an.st.image[at] == 0xFF ||
               (at > r.table && (an.st.memflg[at] & (FLG_LABEL | FLG_NAME)));
    };
    std::vector<unsigned> links;  // rows whose address is a row of the table itself: labels only
    for (; !ends_here(a); a += 3) {
        if (targets.size() + links.size() == TABLE_MAX || a + 2 >= IMAGE_SIZE || !free_bytes(an, a, a + 2))
            return false;
        const unsigned target = word_at(an.st, a + 1);
        if (target >= r.table && target <= a + 2) {
            if ((target - r.table) % 3 != 0)
                return false;  // into the middle of a row
            links.push_back(a);
            continue;
        }
        if (an.covered[target] != AT_START && (!good_code(an, target) || text_in_stream(an, target) >= 0))
            return false;
        targets.push_back(static_cast<std::uint16_t>(target));
    }
    if (targets.size() < 2 || targets.size() <= words)
        return false;
    std::string end;
    if (a < IMAGE_SIZE && free_bytes(an, a, a) && (an.st.image[a] == 0x00 || an.st.image[a] == 0xFF)) {
        end = "ended by ";
        hex2_to(end, an.st.image[a]);
    } else {
        end = "ended where other code or a label begins";
    }
    std::string evidence = enter_evidence(r) + "; " + std::to_string(targets.size()) +
                           " rows of a key byte and a code address, " + end + ", all decode";
    if (links.empty()) {
        proposal p;
        p.kind = proposal_kind::rows;
        p.first = r.table;
        p.last = static_cast<std::uint16_t>(a - 1);
        p.count = static_cast<std::uint16_t>(targets.size());
        p.keys = 1;
        p.sure = true;
        p.rows = true;
        p.evidence = std::move(evidence);
        propose(an, std::move(p));
        return true;
    }
    // ROWS lines for the rows of code addresses; for each row that links
    // into the table, BYTES for its key and DATAPTR for its address.
    evidence += links.size() == 1 ? "; the row at " : "; the rows at ";
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (k > 0)
            evidence += ", ";
        hex4_to(evidence, links[k]);
    }
    evidence += links.size() == 1 ? " points into the table itself: a label only" :
                                    " point into the table itself: labels only";
    std::string why = "the table at ";
    hex4_to(why, r.table);
    why += " goes on";
    const auto add = [&](proposal_kind kind, unsigned first, unsigned last, unsigned count) {
        proposal p;
        p.kind = kind;
        p.first = static_cast<std::uint16_t>(first);
        p.last = static_cast<std::uint16_t>(last);
        p.count = static_cast<std::uint16_t>(count);
        p.keys = kind == proposal_kind::rows ? 1 : 0;
        p.sure = true;
        p.rows = kind == proposal_kind::rows;
        p.piece = first > r.table;
        p.evidence = first == r.table ? evidence : why;
        propose(an, std::move(p));
    };
    std::size_t next = 0;
    for (unsigned row = r.table; row < a;) {
        if (next < links.size() && links[next] == row) {
            add(proposal_kind::bytes, row, row, 0);
            add(proposal_kind::dataptr, row + 1, row + 2, 0);
            ++next;
            row += 3;
            continue;
        }
        unsigned b = row;
        while (b < a && !(next < links.size() && links[next] == b))
            b += 3;
        add(proposal_kind::rows, row, b - 1, (b - row) / 3);
        row = b;
    }
    return true;
}

// A word of a table that stands for a label only, not a start point: an
// address in RAM (not loaded: a slot that the program fills while it runs)
// or a word of the table itself up to this one (a row linking to another).
// Such words do not end a table where LABEL_GOOD_MIN words with good
// targets follow them, at most LABEL_RUN_MAX of them in a row; the draft
// writes them as DATAPTR. A table goes on past them only once a round finds
// nothing else (extend_tables): the code after a table that the trace
// reaches by then is no table's.
constexpr unsigned LABEL_RUN_MAX = 4;
constexpr unsigned LABEL_GOOD_MIN = 2;

const char* label_only(const analysis& an, unsigned table, unsigned a, unsigned target) {
    if (target >= table && target <= a + 1)
        return (target - table) % 2 == 0 ? "into the table itself" : nullptr;
    return an.d.img.loaded[target] ? nullptr : "into RAM";
}

// The words of a table of code addresses at `table`, from `from` on: how
// many targets decode, where the table ends, and why where other evidence
// ends it. With `labels`, words of labels only go into it (see above), and
// no table that another read begins (`read_here`) is joined to this one.
unsigned table_words(analysis& an, unsigned table, unsigned from, unsigned& end, std::string& ended,
                     std::vector<unsigned>* labels = nullptr, const std::vector<std::uint8_t>* read_here = nullptr) {
    unsigned a = from;
    unsigned n = 0, good_end = from, run = 0, good_after = LABEL_GOOD_MIN;
    std::size_t kept_labels = 0;
    while ((a - table) / 2 < TABLE_MAX && a + 1 < IMAGE_SIZE && free_bytes(an, a, a + 1)) {
        if (a > table && (an.st.memflg[a] & (FLG_LABEL | FLG_NAME)))
            break;  // something else begins here
        if (labels && (*read_here)[a])
            break;  // another table
        const unsigned target = word_at(an.st, a);
        if (labels && label_only(an, table, a, target)) {
            if (++run > LABEL_RUN_MAX)
                break;
            labels->push_back(a);
            good_after = 0;
            a += 2;
            continue;
        }
        if (target >= table && target <= a + 1)
            break;  // into the table itself
        if (an.covered[target] != AT_START && !good_code(an, target))
            break;
        if (const long text = an.covered[target] == AT_START ? -1 : text_in_stream(an, target); text >= 0) {
            ended = "; it ends before the word at ";
            hex4_to(ended, a);
            ended += ", whose code runs into " + text_reason(an, static_cast<unsigned>(text));
            break;
        }
        ++n;
        run = 0;
        a += 2;
        if (++good_after >= LABEL_GOOD_MIN) {
            good_end = a;
            if (labels)
                kept_labels = labels->size();
        }
    }
    if (labels) {
        labels->resize(kept_labels);  // words of labels only with too few good ones after them end the table
        n = 0;
        for (unsigned w = from; w < good_end; w += 2)
            n += std::find(labels->begin(), labels->end(), w) == labels->end();
        end = good_end;
    } else {
        end = a;
    }
    return n;
}

// Rows of a key byte and an address where they give more targets than
// the bytes read as words do; else a table of words.
void propose_table(analysis& an, const pointer_read& r) {
    unsigned a = 0;
    std::string ended;
    const unsigned n = table_words(an, r.table, r.table, a, ended);
    if (propose_rows(an, r, n))
        return;
    if (n == 0)
        return;
    proposal p;
    p.kind = proposal_kind::codeptr;
    p.first = r.table;
    p.last = static_cast<std::uint16_t>(a - 1);
    p.count = static_cast<std::uint16_t>(n);
    p.sure = n >= 2;
    p.evidence = enter_evidence(r) + "; " + std::to_string(n) + (n == 1 ? " target, it decodes" : " targets, all decode") +
                 ended;
    propose(an, std::move(p));
}

// A text at `a`: printable characters ended by 00h or 0Dh, or keywords
// whose last character has bit 7 set. Gives the length of the text (the
// characters only, so that TEXT holds printable bytes alone; the end byte
// stays plain data) or of the keyword table, and 0 when the bytes are no
// such text; `keywords` tells which.
unsigned text_length(analysis& an, unsigned a, std::string& shape, bool& keywords) {
    unsigned chars = 0, words = 0;
    keywords = false;
    for (unsigned n = 0; n < TEXT_MAX; ++n) {
        const unsigned b = a + n;
        if (b >= IMAGE_SIZE || !free_bytes(an, b, b))
            return 0;
        const std::uint8_t c = an.st.image[b];
        if (printable(c)) {
            ++chars;
            continue;
        }
        if ((c == 0x00 || c == 0x0D) && words == 0) {
            if (chars < 3)
                return 0;
            shape = std::to_string(chars) + " characters ended by " + (c == 0 ? "00h" : "0Dh");
            return n;
        }
        if ((c & 0x80) && printable(c & 0x7F)) {
            ++words;
            ++chars;
            const unsigned next = b + 1;
            if (next < IMAGE_SIZE && free_bytes(an, next, next) && printable(an.st.image[next]))
                continue;
            if (words < 2)
                return 0;
            keywords = true;
            shape = std::to_string(words) + " keywords, each ended by a character with bit 7 set";
            return n + 1;
        }
        return 0;
    }
    return 0;
}

void propose_text(analysis& an, const pointer_read& r) {
    std::string shape;
    bool keywords = false;
    const unsigned len = text_length(an, r.table, shape, keywords);
    if (len == 0)
        return;
    proposal p;
    // A keyword table holds bytes with bit 7 set, which TEXT would warn about.
    p.kind = keywords ? proposal_kind::bytes : proposal_kind::text;
    p.first = r.table;
    p.last = static_cast<std::uint16_t>(r.table + len - 1);
    p.sure = true;
    p.evidence = read_evidence(r) + "; " + shape;
    propose(an, std::move(p));
}

// JP @rr or CALL @rr through a pair loaded with a constant address: an
// entry where that address holds good code.
void find_constant_jumps(analysis& an, const walk_result& w) {
    for (const constant_jump& j : w.constant_jumps) {
        if (an.covered[j.target] == AT_START || (an.st.memflg[j.target] & FLG_LABEL))
            continue;
        if (an.covered[j.target] || !loaded_code_room(an, j.target) || an.taken[j.target])
            continue;
        std::string e = std::string(j.call ? "CALL @rr" : "JP @rr") + std::to_string(j.pair) + " at ";
        hex4_to(e, j.at);
        e += " with the address loaded into the pair at ";
        hex4_to(e, j.load_at);
        if (good_code(an, j.target))
            propose_entry(an, j.target, true, e + ", decodes up to a RET, JP or JR");
    }
}

}  // namespace

void find_tables(analysis& an, walk_result& w) {
    find_constant_jumps(an, w);
    // A pair loaded for a CALL and read by the routine at its start.
    std::vector<std::pair<std::uint16_t, const routine_start*>> starts;
    for (const auto& [at, rs] : w.routines)
        starts.emplace_back(at, &rs);
    for (pointer_read r : w.call_args) {
        auto it = std::lower_bound(starts.begin(), starts.end(), r.enter_at,
                                   [](const auto& e, std::uint16_t v) { return e.first < v; });
        if (it == starts.end() || it->first != r.enter_at)
            continue;
        const routine_start& rs = *it->second;
        if (!(rs.arg_pairs & (1u << (r.pair / 2))))
            continue;
        r.read_at = rs.arg_read_at[r.pair / 2];
        r.ldci = rs.arg_ldci[r.pair / 2];
        r.entered = rs.entered;
        r.enter_at = rs.enter_at;
        r.enter_field = rs.enter_field;
        r.enter_rp = rs.enter_rp;
        r.enter_call = rs.enter_call;
        w.reads.push_back(r);
    }
    std::stable_sort(w.reads.begin(), w.reads.end(),
                     [](const pointer_read& a, const pointer_read& b) { return a.table < b.table; });
    for (std::size_t i = 0; i < w.reads.size(); ++i) {
        const pointer_read& r = w.reads[i];
        if (i > 0 && w.reads[i - 1].table == r.table)
            continue;  // the first read of a table speaks for it
        // A table entered after its read, unless another read of it is not.
        bool entered = r.entered;
        for (std::size_t j = i; j < w.reads.size() && w.reads[j].table == r.table; ++j)
            entered = entered && w.reads[j].entered;
        if (entered)
            propose_table(an, r);
        else
            propose_text(an, r);
    }
}

// Sure tables of code addresses (read through a pair) that end at a word
// of labels only go on past it where good words follow: DATAPTR lines for
// those words, CODEPTR lines for the code addresses after them.
void extend_tables(analysis& an, const walk_result& w) {
    std::vector<std::uint8_t> read_here(IMAGE_SIZE, 0);  // 1: a read through a pair begins here
    for (const pointer_read& r : w.reads)
        read_here[r.table] = 1;
    // The first line of each table, and its last.
    std::unordered_map<std::uint16_t, std::uint16_t> table_of;  // a line's first address -> its table's
    const std::size_t lines = an.dis.found.size();
    for (std::size_t i = 0; i < lines; ++i) {
        const proposal& p = an.dis.found[i];
        if (p.kind != proposal_kind::codeptr && p.kind != proposal_kind::dataptr)
            continue;
        const std::uint16_t table = p.piece ? table_of[p.first] : p.first;
        if (p.last + 1u < IMAGE_SIZE)
            table_of[static_cast<std::uint16_t>(p.last + 1)] = table;
        if (!p.sure || p.kind != proposal_kind::codeptr || !read_here[table] || p.last + 1u >= IMAGE_SIZE)
            continue;
        const unsigned from = p.last + 1u;
        std::vector<unsigned> labels;
        unsigned end = 0;
        std::string ended;
        table_words(an, table, from, end, ended, &labels, &read_here);
        if (labels.empty())
            continue;
        std::string why = "the table at ";
        hex4_to(why, table);
        why += " goes on";
        std::string first = why + " past words of labels only: ";
        for (std::size_t k = 0; k < labels.size(); ++k) {
            if (k > 0)
                first += ", ";
            hex4_to(first, labels[k]);
            first += ' ';
            first += label_only(an, table, labels[k], word_at(an.st, labels[k]));
        }
        std::size_t next = 0;
        bool first_label = true;
        for (unsigned a = from; a < end;) {
            const bool label = next < labels.size() && labels[next] == a;
            unsigned b = a, words = 0;
            while (b < end && (next < labels.size() && labels[next] == b) == label) {
                next += label;
                b += 2;
                ++words;
            }
            proposal q;
            q.kind = label ? proposal_kind::dataptr : proposal_kind::codeptr;
            q.first = static_cast<std::uint16_t>(a);
            q.last = static_cast<std::uint16_t>(b - 1);
            q.count = static_cast<std::uint16_t>(label ? 0 : words);
            q.sure = true;
            q.piece = true;
            q.evidence = label && first_label ? first : why;
            first_label = first_label && !label;
            table_of[static_cast<std::uint16_t>(b)] = table;
            propose(an, std::move(q));
            a = b;
        }
    }
}

}  // namespace discover_parts
