// The listing of a described image: every loaded address in order, the
// declared data as data lines (address, up to eight bytes, their .BYTE,
// .ASCII or .WORD text), a "name:" line before each named address, the
// COMMENT lines where they belong, and instructions everywhere else. Bytes
// after a CALL to an INLINE routine are listed as data too.
#include <algorithm>

#include "lines.hpp"

namespace {

constexpr unsigned DATA_MAX = 8;  // bytes of one data line

struct lister {
    const loaded_image& img;
    const description& desc;
    const attr_table& attrs;
    decoder_settings& settings;
    out_sink& out;
    std::vector<std::string>& warnings;
};

bool named(const lister& l, unsigned a) {
    const std::int32_t k = l.attrs.at[a].label;
    return k != ATTR_NONE && !l.desc.labels[k].name.empty();
}

// The COMMENT lines and the name line of address a.
void list_marks(lister& l, unsigned a) {
    std::int32_t k = l.attrs.at[a].comment;
    const std::vector<std::int32_t>& order = l.attrs.comment_order;
    if (k != ATTR_NONE) {
        for (; k < static_cast<std::int32_t>(order.size()) && l.desc.comments[order[k]].adr == a; ++k)
            line_comment(l.out.buf, l.desc.comments[order[k]].text);
    }
    if (named(l, a))
        line_label(l.out.buf, l.desc.labels[l.attrs.at[a].label].name);
}

bool has_mark(const lister& l, unsigned a) {
    return named(l, a) || l.attrs.at[a].comment != ATTR_NONE;
}

// One data line of the bytes first..last (at most eight) as `kind` shows them.
void list_data_line(lister& l, unsigned first, unsigned last, range_kind kind) {
    std::string& out = l.out.buf;
    const std::uint8_t* bytes = &l.img.bytes[first];
    const std::size_t n = last - first + 1;
    append_listing_column(out, static_cast<std::uint16_t>(first), bytes, n);
    const data_form form = kind_info(kind).form;
    if ((form == data_form::words || form == data_form::pointers) && n % 2 == 0) {
        out += WORD_DIRECTIVE;
        for (std::size_t i = 0; i < n; i += 2) {
            if (i)
                out += ',';
            append_hex4(out, bytes[i] * 256u + bytes[i + 1]);
        }
        out += '\n';
    } else if (kind == range_kind::text && printable(bytes[0])) {
        line_ascii(out, bytes, n);
    } else {
        line_bytes(out, bytes, n);
    }
    sink_maybe_write(l.out);
}

// Data lines for first..last of one kind, cut at names and comments, and
// for TEXT where printable and other bytes meet.
void list_data(lister& l, unsigned first, unsigned last, range_kind kind) {
    unsigned a = first;
    while (a <= last) {
        list_marks(l, a);
        // ROWS: the keys of a row on lines of their own, then its address word.
        unsigned limit = last;
        range_kind line_kind = kind;
        if (kind == range_kind::rows) {
            const desc_range& r = l.desc.ranges[l.attrs.at[a].range];
            const unsigned in_row = (a - r.first) % (r.keys + 2u);
            line_kind = in_row < r.keys ? range_kind::bytes : range_kind::words;
            limit = std::min(last, a + (in_row < r.keys ? r.keys : r.keys + 2u) - in_row - 1);
        }
        unsigned b = a;
        const bool text = printable(l.img.bytes[a]);
        while (b < limit && b + 1 - a < DATA_MAX && !has_mark(l, b + 1) &&
               (kind != range_kind::text || printable(l.img.bytes[b + 1]) == text))
            ++b;
        list_data_line(l, a, b, line_kind);
        a = b + 1;
    }
}

// The end of the declared stretch from a (the range's end, or the run's).
unsigned range_end(const lister& l, unsigned a, unsigned run_last) {
    const std::int32_t r = l.attrs.at[a].range;
    const unsigned end = r != ATTR_NONE ? l.desc.ranges[r].last : a;
    return end < run_last ? end : run_last;
}

// How many bytes after a CALL (at `call_at`, to `target`) are its INLINE
// bytes (0 when none). Bytes that run out before the rule's end are listed
// as inline bytes all the same, with the trace's warning.
unsigned inline_length(lister& l, std::uint16_t call_at, std::uint16_t target, unsigned from, unsigned run_last) {
    const std::int32_t declared = l.attrs.at[target].inline_call;
    if (declared == ATTR_NONE)
        return 0;
    const desc_inline& rule = l.desc.inlines[declared];
    const inline_extent span = walk_inline(rule, l.img.bytes.data(), from, DESC_SPACE,
                                         [&](unsigned a) { return a <= run_last && !is_data_kind(l.attrs.at[a].kind); });
    if (!span.ended)
        l.warnings.push_back(inline_short_warning(l.desc, rule, call_at, from + span.length));
    return span.length;
}

void list_run(lister& l, const addr_run& run) {
    unsigned a = run.first;
    while (a <= run.last) {
        if (l.attrs.vectors && a == 0) {
            // Each vector after the comments and names of its two bytes.
            l.out.buf += VECTOR_HEAD;
            for (unsigned k = 0; k < 6; ++k) {
                list_marks(l, 2 * k);
                list_marks(l, 2 * k + 1);
                list_vector(l.out.buf, k, l.img.bytes[2 * k] * 256u + l.img.bytes[2 * k + 1]);
                sink_maybe_write(l.out);
            }
            l.out.buf += RESET_HEAD;
            a = 12;
            continue;
        }
        const range_kind kind = l.attrs.at[a].kind;
        if (is_data_kind(kind)) {
            const unsigned end = range_end(l, a, run.last);
            list_data(l, a, end, kind);
            a = end + 1;
            continue;
        }
        list_marks(l, a);
        insn in;
        in.adr = static_cast<std::uint16_t>(a);
        padded_source src(l.img.bytes.data() + a, DESC_SPACE - a);
        // Under the register pointer of an RP range that holds it.
        const std::int16_t rp = l.attrs.at[a].rp;
        const decoder_settings own = l.settings;
        if (rp >= 0)
            use_rp_range(l.settings, l.attrs, static_cast<std::uint8_t>(rp));
        decode_insn(in, src, l.settings);
        if (rp >= 0) {
            l.settings.rp_offset = own.rp_offset;
            l.settings.reg_names = own.reg_names;
            l.settings.work_names = own.work_names;
        }
        bool stands = a + in.len - 1 <= run.last;
        for (unsigned i = 1; stands && i < in.len; ++i)
            stands = !is_data_kind(l.attrs.at[a + i].kind);
        if (!stands) {
            list_data_line(l, a, a, range_kind::bytes);
            ++a;
            continue;
        }
        list_insn(in, l.out);
        a += in.len;
        if (in.flow == FLOW_CALL) {
            const unsigned n = inline_length(l, in.adr, in.target, a, run.last);
            if (n > 0) {
                list_data(l, a, a + n - 1, range_kind::text);  // as text, which it mostly is
                a += n;
            }
        }
    }
}

}  // namespace

void list_described(const loaded_image& img, const description& desc, const attr_table& attrs,
                    decoder_settings& settings, out_sink& out, std::vector<std::string>& warnings) {
    lister l{img, desc, attrs, settings, out, warnings};
    // Jump, branch and call targets by the description's names.
    const description_namer names(desc, attrs, false);
    const target_namer* before = settings.target_names;
    settings.target_names = &names;
    for (const addr_run& run : img.runs)
        list_run(l, run);
    settings.target_names = before;
    sink_maybe_write(out);
}
