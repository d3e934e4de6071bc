// Pass 2 of a described image: the loaded addresses in address order, an
// .ORG line wherever they do not go on from the address before (or do not
// start at 0000h), the vector table only where it is loaded, the declared
// data ranges as compact data lines, and the description's names and
// comments. Registers that the description names are equated at the top,
// and every label that a line names but no line carries is equated at the
// end, so that the source assembles without a message; in exact mode talma
// -r gives back the loaded bytes.
#include <algorithm>
#include <unordered_map>

#include "source_lines.hpp"
#include "srcgen.hpp"

namespace {

constexpr std::size_t LINE_ROOM = 126;  // characters of a line that talma reads whole (the line end not counted)
constexpr unsigned BYTES_PER_LINE = 8;
constexpr unsigned WORDS_PER_LINE = 4;

bool names_target(flow_kind flow) {
    return flow == FLOW_BRANCH || flow == FLOW_CALL || flow == FLOW_JUMP;
}

struct emitter {
    gen_state& st;
    gen_described& d;
    std::string& out;
    // The immediate loads of an address into a pair: the instruction's address -> the load.
    std::unordered_map<unsigned, address_pair_load> pair_loads;
};

bool has_label(const emitter& e, unsigned a) {
    return (e.st.memflg[a] & (FLG_LABEL | FLG_NAME)) != 0;
}

void use_label(emitter& e, unsigned a, std::uint8_t use) {
    e.st.label_use[a] |= use;
}

// The name of address `a` as a line names it.
void append_name(emitter& e, std::string& s, unsigned a) {
    use_label(e, a, USE_NAMED);
    append_label(s, e.d.desc, e.d.attrs, static_cast<std::uint16_t>(a));
}

const std::string* label_comment(const emitter& e, unsigned a) {
    const std::int32_t l = e.d.attrs.at[a].label;
    if (l == ATTR_NONE || e.d.desc.labels[l].comment.empty())
        return nullptr;
    return &e.d.desc.labels[l].comment;
}

void end_line(emitter& e) {
    e.out += '\n';
    sink_maybe_write(*e.st.source);
}

// The end of an instruction or data line that began at `start` and whose
// first byte lies at `adr`: with -n, the address.
void end_line_at(emitter& e, std::size_t start, unsigned adr) {
    if (e.st.opt_addresses)
        line_address(e.out, start, static_cast<std::uint16_t>(adr));
    sink_maybe_write(*e.st.source);
}

// Characters of a line that talma reads whole, with room for -n's address.
std::size_t line_room(const emitter& e) {
    return e.st.opt_addresses ? LINE_ROOM - LINE_ADDRESS_ROOM : LINE_ROOM;
}

// The COMMENT lines of the addresses first..last, in address order.
void print_comments(emitter& e, unsigned first, unsigned last) {
    const std::vector<std::int32_t>& order = e.d.attrs.comment_order;
    for (unsigned a = first; a <= last && a < IMAGE_SIZE; ++a) {
        std::int32_t k = e.d.attrs.at[a].comment;
        if (k == ATTR_NONE)
            continue;
        run_flush(e.st);
        for (; k < static_cast<std::int32_t>(order.size()) && e.d.desc.comments[order[k]].adr == a; ++k) {
            line_comment(e.out, e.d.desc.comments[order[k]].text);
            sink_maybe_write(*e.st.source);
        }
    }
}

// "NAME:" on a line of its own (with the label's comment), before data.
void print_label_line(emitter& e, unsigned a) {
    run_flush(e.st);
    use_label(e, a, USE_DEFINED);
    std::string name;
    append_label(name, e.d.desc, e.d.attrs, static_cast<std::uint16_t>(a));
    line_label(e.out, name, label_comment(e, a));
    sink_maybe_write(*e.st.source);
}

void print_vectors(emitter& e) {
    print_comments(e, 0, RESET_ADR - 1);
    e.out += VECTOR_HEAD;
    std::string name;
    for (unsigned k = 0; k < IRQ_COUNT; ++k) {
        name.clear();
        append_name(e, name, e.st.image[2 * k] * 256u + e.st.image[2 * k + 1]);
        const std::size_t start = e.out.size();
        line_vector(e.out, k, name);
        end_line_at(e, start, 2 * k);
    }
    e.out += RESET_HEAD;
}

// Decodes the instruction at `a` into st.cur, under the register pointer of
// an RP range that holds it (the run's own value everywhere else).
void decode_under_rp(emitter& e, unsigned a) {
    const std::int16_t rp = e.d.attrs.at[a].rp;
    if (rp < 0) {
        decode_at(e.st, static_cast<std::uint16_t>(a));
        return;
    }
    const decoder_settings own = e.st.settings;
    use_rp_range(e.st.settings, e.d.attrs, static_cast<std::uint8_t>(rp));
    decode_at(e.st, static_cast<std::uint16_t>(a));
    e.st.settings.rp_offset = own.rp_offset;
    e.st.settings.reg_names = own.reg_names;
    e.st.settings.work_names = own.work_names;
}

// Can the instruction that pass 1 found at `a` be printed: all its bytes in
// the loaded run and none of them data (INLINE bytes found after the path
// that decoded it)?
bool insn_stands(emitter& e, unsigned a, unsigned run_last) {
    if (a + e.st.cur.len - 1 > run_last)
        return false;
    for (unsigned i = 1; i < e.st.cur.len; ++i)
        if (is_data_kind(e.d.attrs.at[a + i].kind))
            return false;
    return true;
}

void print_insn(emitter& e, unsigned a) {
    const insn& in = e.st.cur;
    // The decoder wrote the target by its name (the label hook).
    if (names_target(in.flow))
        use_label(e, in.target, USE_NAMED);
    std::string body = "\t" + in.text;
    const auto pair = e.pair_loads.find(a);
    if (pair != e.pair_loads.end()) {
        // The immediate, last in the text, as the byte of the label's address.
        body.resize(body.rfind('#') + 1);
        body += pair->second.high ? "^HB(" : "^LB(";
        append_name(e, body, pair->second.address);
        body += ')';
    }
    std::string head;
    if (has_label(e, a)) {
        use_label(e, a, USE_DEFINED);
        append_label(head, e.d.desc, e.d.attrs, static_cast<std::uint16_t>(a));
        head += ':';
        if (const std::string* c = label_comment(e, a)) {
            // The comment goes on the label's line; it follows the note.
            std::string line = head + body + in.note + "\t; " + *c;
            if (line.size() <= line_room(e)) {
                const std::size_t start = e.out.size();
                e.out += line;
                e.out += '\n';
                end_line_at(e, start, a);
                return;
            }
            head += "\t; ";
            head += *c;
            e.out += head;
            end_line(e);
            head.clear();
        }
    }
    // A line too long for talma: the label goes on a line of its own, and
    // the note is left out where the text alone fills the line.
    if (head.size() + body.size() + in.note.size() > line_room(e) && !head.empty()) {
        e.out += head;
        end_line(e);
        head.clear();
    }
    const std::size_t start = e.out.size();
    e.out += head;
    line_insn(e.out, std::string_view(body).substr(1), in.note, body.size() + head.size() + in.note.size() <= line_room(e));
    end_line_at(e, start, a);
}

// .BYTE lines of up to eight values for bytes first..last.
void print_bytes(emitter& e, unsigned first, unsigned last) {
    for (unsigned a = first; a <= last; a += BYTES_PER_LINE) {
        const std::size_t start = e.out.size();
        line_bytes(e.out, &e.st.image[a], std::min(BYTES_PER_LINE, last + 1 - a));
        end_line_at(e, start, a);
    }
}

// A keyword table's word end: a character with bit 7 set (not an
// apostrophe, which a character constant cannot hold).
bool word_end_char(std::uint8_t b) {
    return (b & 0x80) && printable(b & 0x7F) && (b & 0x7F) != '\'';
}

// A stretch of TEXT that reads as a keyword table: printable characters,
// line ends, and characters with bit 7 set, nothing else, but for a last
// byte 00h or FFh, the end mark of the table (TEXT a TO 00 takes it in).
bool keyword_text(const emitter& e, unsigned first, unsigned last) {
    if (last > first && (e.st.image[last] == 0x00 || e.st.image[last] == 0xFF))
        --last;
    for (unsigned a = first; a <= last; ++a) {
        const std::uint8_t b = e.st.image[a];
        if (!printable(b) && !printable(b & 0x7F) && b != 0x0A && b != 0x0D)
            return false;
    }
    return true;
}

// TEXT: printable runs as .ASCII lines of up to 40 characters, the other
// bytes as .BYTE lines; in a TEXT range (`keywords`) a character with bit 7
// set right after a printable one (a keyword's last) is written as a
// character plus 80h. The bytes after an INLINE call
// take the first two forms alone.
void print_text(emitter& e, unsigned first, unsigned last, bool keywords) {
    unsigned a = first;
    while (a <= last) {
        unsigned b = a;
        const bool text = printable(e.st.image[a]);
        if (!text && keywords && a > first && printable(e.st.image[a - 1]) && word_end_char(e.st.image[a])) {
            const std::size_t start = e.out.size();
            line_word_end(e.out, e.st.image[a]);
            end_line_at(e, start, a);
            ++a;
            continue;
        }
        while (b <= last && printable(e.st.image[b]) == text && (!text || b - a < RUN_MAX))
            ++b;
        if (!text) {
            print_bytes(e, a, b - 1);
        } else {
            const std::size_t start = e.out.size();
            line_ascii(e.out, &e.st.image[a], b - a);
            end_line_at(e, start, a);
        }
        a = b;
    }
}

// WORDS and the pointer tables: .WORD lines, high byte first; a table cut
// at a label in the middle of a word ends in a .BYTE line.
void print_words(emitter& e, unsigned first, unsigned last, bool pointers, bool codes) {
    unsigned a = first;
    while (a + 1 <= last) {
        const unsigned line_adr = a;
        std::string line(WORD_DIRECTIVE);
        for (unsigned n = 0; n < WORDS_PER_LINE && a + 1 <= last; ++n) {
            const unsigned word = e.st.image[a] * 256u + e.st.image[a + 1];
            std::string item;
            bool offset = false;
            if (pointers) {
                offset = !codes &&
                         append_range_offset(item, e.d.desc, e.d.attrs, static_cast<std::uint16_t>(word));
                if (!offset)
                    append_label(item, e.d.desc, e.d.attrs, static_cast<std::uint16_t>(word));
            } else {
                append_word_item(item, word);
            }
            if (n && line.size() + 1 + item.size() > line_room(e))
                break;
            if (pointers && !offset)
                use_label(e, word, USE_NAMED);
            if (n)
                line += ',';
            line += item;
            a += 2;
        }
        const std::size_t start = e.out.size();
        e.out += line;
        e.out += '\n';
        end_line_at(e, start, line_adr);
    }
    if (a == last)
        print_bytes(e, a, a);
}

// ROWS: each whole row as a .BYTE line of its keys and a .WORD line of its
// code address; the bytes of a row cut by a label or comment as .BYTE lines.
void print_rows(emitter& e, const desc_range& r, unsigned first, unsigned last) {
    const unsigned step = r.keys + 2u;
    unsigned a = first;
    while (a <= last) {
        const unsigned row_end = a + step - 1;
        if ((a - r.first) % step == 0 && row_end <= last) {
            print_bytes(e, a, a + r.keys - 1);
            const unsigned word = e.st.image[row_end - 1] * 256u + e.st.image[row_end];
            const std::size_t start = e.out.size();
            e.out += WORD_DIRECTIVE;
            append_name(e, e.out, word);
            e.out += '\n';
            end_line_at(e, start, row_end - 1);
            a += step;
            continue;
        }
        // Up to the next row's start, or the stretch's end.
        unsigned b = a + (step - (a - r.first) % step) - 1;
        if (b > last)
            b = last;
        print_bytes(e, a, b);
        a = b + 1;
    }
}

// One stretch of a declared data range from `a`: up to the range's end, the
// run's end, or the next address with a label or a comment. Returns the
// address after it.
unsigned print_data(emitter& e, unsigned a, unsigned run_last) {
    run_flush(e.st);
    e.st.in_data = false;
    print_comments(e, a, a);
    if (has_label(e, a))
        print_label_line(e, a);
    const addr_attr& at = e.d.attrs.at[a];
    unsigned last = a;
    while (last < run_last) {
        const unsigned b = last + 1;
        const addr_attr& next = e.d.attrs.at[b];
        if (next.kind != at.kind || next.range != at.range || has_label(e, b) || next.comment != ATTR_NONE)
            break;
        // Two INLINE stretches in a row (two CALLs one after the other) stay apart.
        if (at.kind == range_kind::inline_bytes && next.inline_from != at.inline_from)
            break;
        last = b;
    }
    switch (kind_info(at.kind).form) {
    case data_form::text:
        print_text(e, a, last, at.kind == range_kind::text && keyword_text(e, a, last));
        break;
    case data_form::words:
        print_words(e, a, last, false, false);
        break;
    case data_form::pointers:
        print_words(e, a, last, true, at.kind == range_kind::codeptr);
        break;
    case data_form::rows:
        print_rows(e, e.d.desc.ranges[at.range], a, last);
        break;
    case data_form::bytes:
    case data_form::none:
        print_bytes(e, a, last);
        break;
    }
    return last + 1;
}

// A byte that neither an instruction nor a declared range covers: the data
// lines of a plain run (.ASCII runs, .BYTE lines), after a data header.
void print_plain_byte(emitter& e, unsigned a) {
    print_comments(e, a, a);
    if (!e.st.in_data) {
        run_flush(e.st);
        line_data_head(e.out, static_cast<std::uint16_t>(a));
        e.st.in_data = true;
    }
    if (has_label(e, a))
        print_label_line(e, a);
    run_put(e.st, static_cast<std::uint16_t>(a), e.st.image[a]);
}

void print_run_of(emitter& e, const addr_run& run) {
    unsigned a = run.first;
    while (a <= run.last) {
        if (e.d.attrs.vectors && a == 0) {
            print_vectors(e);
            a = RESET_ADR;
            continue;
        }
        if (is_data_kind(e.d.attrs.at[a].kind)) {
            a = print_data(e, a, run.last);
            continue;
        }
        if (e.st.memflg[a] & FLG_CODE) {
            decode_under_rp(e, a);
            if (insn_stands(e, a, run.last)) {
                e.st.in_data = false;
                run_flush(e.st);
                print_comments(e, a, a + e.st.cur.len - 1);
                print_insn(e, a);
                a += e.st.cur.len;
                continue;
            }
        }
        print_plain_byte(e, a);
        ++a;
    }
}

void print_register_names(emitter& e) {
    for (const desc_reg& g : e.d.desc.regs) {
        if (g.working)
            line_working_equate(e.out, g.name, g.reg, e.st.settings.exact, g.comment);
        else
            line_register_equate(e.out, g.name, g.reg, e.st.settings.exact, g.comment);
        sink_maybe_write(*e.st.source);
    }
}

void print_equates(emitter& e) {
    bool any = false;
    std::string name;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if ((e.st.label_use[a] & (USE_NAMED | USE_DEFINED)) != USE_NAMED)
            continue;
        if (!any) {
            e.out += EQUATES_HEAD;
            any = true;
        }
        name.clear();
        append_label(name, e.d.desc, e.d.attrs, static_cast<std::uint16_t>(a));
        line_label_equate(e.out, name, static_cast<std::uint16_t>(a));
        sink_maybe_write(*e.st.source);
    }
}

}  // namespace

void gen_pass2_described(gen_state& st) {
    emitter e{st, *st.dsc, st.source->buf, {}};
    std::vector<address_pair_load> pairs;
    find_address_pairs(st, pairs);
    for (const address_pair_load& p : pairs)
        e.pair_loads.emplace(p.at, p);
    const description_namer names(st.dsc->desc, st.dsc->attrs, true);
    st.settings.target_names = &names;
    if (st.settings.exact) {
        e.out += EXACT_HEAD;
        const char* sep = " at ";
        for (const addr_run& run : e.d.img.runs) {
            e.out += sep;
            append_hex4(e.out, run.first);
            e.out += "h-";
            append_hex4(e.out, run.last);
            e.out += 'h';
            sep = ", ";
        }
        if (e.d.img.runs.empty())
            e.out += " (none are loaded)";
        e.out += '\n';
    }
    print_register_names(e);
    // Every name that the description gives stands in the source.
    for (const desc_label& l : e.d.desc.labels)
        if (!l.name.empty())
            use_label(e, l.adr, USE_NAMED);
    unsigned next = 0;
    for (const addr_run& run : e.d.img.runs) {
        if (run.first != next) {
            run_flush(st);
            st.in_data = false;
            e.out += "\t.ORG\t0";
            append_hex4(e.out, run.first);
            e.out += 'H';
            end_line(e);
        }
        print_run_of(e, run);
        next = run.last + 1u;
    }
    run_flush(st);
    print_equates(e);
    sink_maybe_write(*st.source);
    st.settings.target_names = nullptr;
}
