// The description against the loaded image, and the attribute table that
// the generator and the lister read per address.
#include <algorithm>
#include <new>
#include <unordered_set>

#include "describe.hpp"
#include "source_lines.hpp"
#include "z8dec.hpp"

namespace {

// Four upper-case hexadecimal digits, as every address of a message.
std::string hex4(unsigned v) {
    std::string s;
    append_hex4(s, v);
    return s;
}

bool vectors_present(const description& desc, const loaded_image& img) {
    if (desc.novectors)
        return false;
    // One unloaded byte among the twelve means no vector table, and the checks that keep ranges
    // and entries out of it then do not apply.
    for (unsigned a = 0; a < 12; ++a)
        if (!img.loaded[a])
            return false;
    return true;
}

}  // namespace

namespace {

// TEXT a TO xx: the end is the first byte xx from a on, among loaded bytes.
// In address order, each search starts where the one before ended, so that
// the searches together read each byte once at most.
void find_text_ends(description& desc, const loaded_image& img, desc_messages& msgs) {
    // Indexes are sorted rather than the ranges themselves, because desc.ranges stays in file
    // order and the attribute table refers to it by position.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < desc.ranges.size(); ++i)
        if (desc.ranges[i].to_stop)
            order.push_back(i);
    if (order.empty())
        return;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return desc.ranges[a].first < desc.ranges[b].first; });
    unsigned searched_to = 0;  // addresses below it were read by an earlier search
    for (std::size_t i : order) {
        desc_range& r = desc.ranges[i];
        // With a stop found at 0120h from 0100h, a range starting at 0110h is skipped here and
        // keeps the `last` it came with.
        if (r.first < searched_to)
            continue;  // inside the range before: told as an overlap below
        unsigned a = r.first;
        // The bound is tested first, since the two array reads are valid only below DESC_SPACE. A
        // gap in the loaded bytes ends the search as well, so a text cannot reach across it.
        while (a < DESC_SPACE && img.loaded[a] && img.bytes[a] != r.stop)
            ++a;
        searched_to = a;
        std::string stop;
        append_hex2(stop, r.stop);
        if (a >= DESC_SPACE || !img.loaded[a]) {
            msgs.errors.push_back(desc_message(desc.file, r.line,
                                               "TEXT " + hex4(r.first) + "h TO " + stop + "h: no " + stop +
                                                   "h from there on in the loaded bytes"));
            // Clearing the flag also takes the range out of the stop-byte case in
            // check_description, so its single byte is tested as ordinary text.
            r.to_stop = false;  // left as one byte, which the checks below do not mind
            continue;
        }
        r.last = static_cast<std::uint16_t>(a);
    }
    // This has to follow the loop, as overlaps with these ranges can be judged only once their
    // ends are known.
    range_overlap_errors(desc, msgs, true);
}

}  // namespace

void check_description(description& desc, const loaded_image& img, desc_messages& msgs) {
    // Runs first because the checks below rely on the final `last` of each range.
    find_text_ends(desc, img, msgs);
    // loaded_below[a]: how many of the addresses below a are loaded, so that
    // a range is checked in constant time.
    std::vector<std::uint32_t> loaded_below(DESC_SPACE + 1, 0);
    // The extra entry at index 65536 lets a range that ends at FFFFh be looked up like the others.
    for (std::size_t a = 0; a < DESC_SPACE; ++a)
        loaded_below[a + 1] = loaded_below[a] + img.loaded[a];
    const bool vectors = vectors_present(desc, img);
    auto all_loaded = [&](unsigned first, unsigned last) {
        // For 0100h-0103h the counts at 0104h and 0100h must differ by 4; one unloaded byte makes
        // it 3.
        return loaded_below[last + 1] - loaded_below[first] == last - first + 1;
    };
    struct placed {
        std::uint16_t first, last;
        std::uint32_t line;
        std::size_t index;
    };
    std::vector<placed> data;  // the data ranges that passed, for the pointer targets
    for (std::size_t i = 0; i < desc.ranges.size(); ++i) {
        const desc_range& r = desc.ranges[i];
        const std::string what = "range " + hex4(r.first) + "h-" + hex4(r.last) + "h";
        // A range that fails here or in the vector check gets that one error and is skipped, so it
        // never joins the data ranges that pointer targets are compared with.
        if (!all_loaded(r.first, r.last)) {
            msgs.errors.push_back(desc_message(desc.file, r.line, what + " is not all in the loaded image"));
            continue;
        }
        // `first` is the lowest address of the range, so it alone shows whether the range touches
        // the table.
        if (vectors && r.first < 12) {
            msgs.errors.push_back(desc_message(desc.file, r.line,
                                               what + " lies in the vector table 0000h-000Bh (see NOVECTORS)"));
            continue;
        }
        if (is_data_kind(r.kind))
            data.push_back({r.first, r.last, r.line, i});
        if (r.kind == range_kind::text) {
            // The counter is wider than 16 bits so that it can pass a `last` of FFFFh; a 16-bit
            // one would wrap to 0 and never end the loop.
            for (unsigned a = r.first; a <= r.last; ++a) {
                // Line ends are text, and so are a keyword table's word ends (bit 7 set).
                const std::uint8_t b = img.bytes[a];
                if (r.to_stop && a == r.last)
                    break;  // the stop byte is the text's end
                // After a printable byte, C4h counts as a word end because it is 44h ("D") with
                // bit 7 set. The test on r.first keeps the look back inside the range, and off
                // address -1.
                const bool word_end = (b & 0x80) && printable(b & 0x7F) && a > r.first && printable(img.bytes[a - 1]);
                if (!printable(b) && b != 0x0A && b != 0x0D && !word_end) {
                    msgs.warnings.push_back(desc_message(
                        desc.file, r.line, "warning: TEXT holds non-printable bytes (the first at " + hex4(a) + "h)"));
                    // One warning per range is enough, so the scan stops at the first odd byte.
                    break;
                }
            }
        }
    }
    for (const desc_label& l : desc.labels) {
        // A plain LABEL may name an address outside the image, so only start points are checked.
        if (!l.entry)
            continue;
        if (!img.loaded[l.adr])
            msgs.errors.push_back(desc_message(desc.file, l.line, "ENTRY " + hex4(l.adr) + "h is not in the loaded image"));
        else if (vectors && l.adr < 12)
            msgs.errors.push_back(desc_message(desc.file, l.line,
                                               "ENTRY " + hex4(l.adr) + "h lies in the vector table 0000h-000Bh"));
    }
    for (const desc_comment& c : desc.comments)
        if (!img.loaded[c.adr])
            msgs.warnings.push_back(desc_message(
                desc.file, c.line, "warning: COMMENT at " + hex4(c.adr) + "h stands at no loaded address"));

    // The targets of the tables of code addresses.
    std::sort(data.begin(), data.end(), [](const placed& a, const placed& b) { return a.first < b.first; });
    auto data_range_of = [&](unsigned a) -> const placed* {
        // upper_bound gives the first range starting after `a`, and the step back gives the last
        // one starting at or before it. With data at 0100h-010Fh and 0200h-021Fh, 0150h leads to
        // the first range, lies past its end and yields null. Looking at one candidate is enough
        // as long as ranges do not overlap.
        auto it = std::upper_bound(data.begin(), data.end(), a, [](unsigned v, const placed& p) { return v < p.first; });
        if (it == data.begin())
            return nullptr;
        --it;
        return a <= it->last ? &*it : nullptr;
    };
    for (const desc_range& r : desc.ranges) {
        // A table that is not fully loaded already has its error, and its words would be partly
        // made of bytes that were never loaded.
        if (!holds_code_addresses(r) || !all_loaded(r.first, r.last))
            continue;
        const std::string what = "warning: " + std::string(kind_info(r.kind).keyword) + " target ";
        // ROWS with one key byte at 0200h-0205h has its address words at 0201h and 0204h: offset
        // 1, step 3. Testing a + 1 keeps a cut-off last word from being read past the range.
        for (unsigned a = r.first + address_offset(r); a + 1 <= r.last; a += address_step(r)) {
            // High byte first: 12h 34h gives 1234h. Two bytes cannot exceed FFFFh, so the target
            // is always a valid index.
            const unsigned target = img.bytes[a] * 256u + img.bytes[a + 1];
            if (!img.loaded[target] || (vectors && target < 12)) {
                msgs.warnings.push_back(desc_message(desc.file, r.line, what + hex4(target) + "h lies outside the image"));
            } else if (const placed* p = data_range_of(target)) {
                msgs.warnings.push_back(desc_message(
                    desc.file, r.line, what + hex4(target) + "h lies in the data of line " + std::to_string(p->line)));
            }
        }
    }
}

bool build_attributes(const description& desc, const loaded_image& img, attr_table& attrs) {
    // The member initializers of addr_attr give each entry its "nothing here" values, so the loops
    // below write only what the description declares.
    attrs.at.reset(new (std::nothrow) addr_attr[DESC_SPACE]);
    if (!attrs.at)
        return false;
    attrs.vectors = vectors_present(desc, img);
    // Tested apart from the vectors: 000Ch can be a start point even when part of the table below
    // it is not loaded.
    attrs.reset = !desc.novectors && img.loaded[0x0C];
    for (std::size_t i = 0; i < desc.ranges.size(); ++i) {
        const desc_range& r = desc.ranges[i];
        for (unsigned a = r.first; a <= r.last; ++a) {
            attrs.at[a].kind = r.kind;
            attrs.at[a].range = static_cast<std::int32_t>(i);
        }
    }
    for (const desc_rp& p : desc.rps)
        for (unsigned a = p.first; a <= p.last; ++a)
            attrs.at[a].rp = p.value;
    for (std::size_t i = 0; i < desc.labels.size(); ++i)
        attrs.at[desc.labels[i].adr].label = static_cast<std::int32_t>(i);
    // The mark stands on the called routine's address, not on the CALLs that lead to it.
    for (std::size_t i = 0; i < desc.inlines.size(); ++i)
        attrs.at[desc.inlines[i].target].inline_call = static_cast<std::int32_t>(i);
    attrs.reg_names.assign(256, std::string());
    // Plain names go in first, because the per-pointer tables below start as copies of this
    // finished list.
    for (const desc_reg& g : desc.regs)
        if (!g.working)
            attrs.reg_names[g.reg] = g.name;
    for (const desc_reg& g : desc.regs) {
        if (!g.working)
            continue;
        // Built at the first working register only; use_rp_range takes an empty work_names to mean
        // that there are none.
        if (attrs.work_names.empty()) {
            attrs.work_names.assign(16, std::string());
            attrs.rp_reg_names.reserve(16 * 256);
            for (unsigned v = 0; v < 16; ++v)
                attrs.rp_reg_names.insert(attrs.rp_reg_names.end(), attrs.reg_names.begin(), attrs.reg_names.end());
        }
        attrs.work_names[g.reg] = g.name;
        // Working register 5 under pointer 20h (v = 2) goes to index 2*256 + 2*16 + 5 = 549, which
        // is register 25h in block 2. It replaces a plain name of that register in this block
        // alone.
        for (unsigned v = 0; v < 16; ++v)  // register v*16 + n is working register n under v*16
            attrs.rp_reg_names[v * 256 + v * 16 + g.reg] = g.name;
    }
    attrs.comment_order.resize(desc.comments.size());
    for (std::size_t i = 0; i < desc.comments.size(); ++i)
        attrs.comment_order[i] = static_cast<std::int32_t>(i);
    // Stability keeps several comments at one address in file order.
    std::stable_sort(attrs.comment_order.begin(), attrs.comment_order.end(),
                     [&](std::int32_t a, std::int32_t b) { return desc.comments[a].adr < desc.comments[b].adr; });
    // Walking backwards lets the lowest position win: if positions 4 and 5 share an address, 5 is
    // written first and 4 then replaces it. A reader can go on from there while the address stays
    // the same.
    for (std::size_t k = attrs.comment_order.size(); k-- > 0;)
        attrs.at[desc.comments[attrs.comment_order[k]].adr].comment = static_cast<std::int32_t>(k);
    return true;
}

void append_label(std::string& out, const description& desc, const attr_table& attrs, std::uint16_t a) {
    const std::int32_t l = attrs.at[a].label;
    // An ENTRY without a name has a label index but an empty name, so it too gets the generated
    // form, such as L0150.
    if (l != ATTR_NONE && !desc.labels[l].name.empty()) {
        out += desc.labels[l].name;
        return;
    }
    out += 'L';
    out += hex4(a);
}

std::string inline_short_warning(const description& desc, const desc_inline& rule, std::uint16_t call_at,
                                 unsigned stop_at) {
    std::string text = "warning: the INLINE bytes after the CALL at " + hex4(call_at) + "h run out at ";
    // A walk that runs through FFFFh stops at 65536, which four digits cannot show, hence the
    // wording instead of an address.
    text += stop_at < DESC_SPACE ? hex4(stop_at) + "h" : std::string("the end of the address space");
    if (rule.terminated) {
        std::string stop;
        append_hex2(stop, rule.stop);
        text += " before the stop byte " + stop + "h";
    } else {
        text += " before their " + std::to_string(rule.count) + " bytes";
    }
    return desc_message(desc.file, rule.line, text);
}

std::string once_each(const std::vector<std::string>& messages) {
    std::unordered_set<std::string> told;
    std::string text;
    // insert reports whether the text was new, so repeats drop out while the order of first
    // appearance is kept.
    for (const std::string& m : messages)
        if (told.insert(m).second)
            text += m;
    return text;
}

bool description_namer::append_name(std::string& out, std::uint16_t adr) const {
    const std::int32_t l = attrs_.at[adr].label;
    // Returning false leaves `out` untouched, so the decoder can write the target in its own way.
    if (!generated_ && (l == ATTR_NONE || desc_.labels[l].name.empty()))
        return false;
    append_label(out, desc_, attrs_, adr);
    return true;
}

bool append_range_offset(std::string& out, const description& desc, const attr_table& attrs, std::uint16_t a) {
    const std::int32_t r = attrs.at[a].range;
    // The ATTR_NONE test must stay first, as the index is used right after it.
    if (r == ATTR_NONE || !is_data_kind(desc.ranges[r].kind) || a == desc.ranges[r].first)
        return false;
    // An unnamed ENTRY inside the range does not count as a name, so such an address still gets
    // the offset form.
    if (attrs.at[a].label != ATTR_NONE && !desc.labels[attrs.at[a].label].name.empty())
        return false;  // a name of its own
    const std::uint16_t first = desc.ranges[r].first;
    const std::int32_t l = attrs.at[first].label;
    if (l == ATTR_NONE || desc.labels[l].name.empty())
        return false;
    out += desc.labels[l].name;
    out += '+';
    // With TABLE at 0200h, address 0205h becomes TABLE+5. The difference is at least 1, since the
    // range's first address was turned away above.
    out += std::to_string(a - first);
    return true;
}
