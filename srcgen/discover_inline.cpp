// The analysis: the inline bytes after a CALL, shown by the routine itself
// or by the text after every call of a routine outside the image.
#include <algorithm>

#include "discover_parts.hpp"

namespace discover_parts {

unsigned inline_span(analysis& an, unsigned after, bool to, std::uint8_t stop, unsigned count, bool text_only) {
    desc_inline rule;
    rule.terminated = to;
    rule.stop = stop;
    rule.count = static_cast<std::uint16_t>(count);
    const inline_extent span = walk_inline(rule, an.st.image.get(), after, TEXT_MAX, [&](unsigned b) {
        if (!an.d.img.loaded[b] || an.taken[b])
            return false;
        const range_kind kind = an.d.attrs.at[b].kind;
        if (is_data_kind(kind) && kind != range_kind::inline_bytes)
            return false;
        // A text: characters, line feeds, form feeds and carriage returns before its end.
        const std::uint8_t c = an.st.image[b];
        return !text_only || (to && c == stop) || printable(c) || c == 0x0A || c == 0x0C || c == 0x0D;
    });
    return span.ended ? span.length : 0;
}

// Every traced CALL of `target` is followed by bytes of the INLINE rule;
// with `text_only` they are a text (characters, line feeds, form feeds,
// carriage returns) and good code follows them.
bool calls_agree(analysis& an, const std::vector<call_site>& calls, std::size_t from, std::size_t to_end, bool to,
                 std::uint8_t stop, unsigned count, bool text_only, unsigned& min_chars) {
    min_chars = TEXT_MAX;
    for (std::size_t i = from; i < to_end; ++i) {
        const unsigned after = calls[i].at + 3u;
        const unsigned n = inline_span(an, after, to, stop, count, text_only);
        if (n == 0 || (text_only && !good_code(an, after + n, true)))
            return false;
        unsigned chars = 0;
        for (unsigned k = 0; k < n; ++k)
            chars += printable(an.st.image[after + k]);
        min_chars = std::min(min_chars, chars);
    }
    return true;
}

// A CALL at `call_at` followed by a text of at least 16 characters ended by
// 00h, and by good code after it.
bool inline_text_after_call(analysis& an, unsigned call_at) {
    const std::vector<call_site> one{{static_cast<std::uint16_t>(call_at), word_at(an.st, call_at + 1)}};
    unsigned chars = 0;
    return calls_agree(an, one, 0, 1, true, 0x00, 0, true, chars) && chars >= 16;
}

void propose_inline(analysis& an, std::uint16_t routine, bool to, std::uint8_t stop, unsigned count, bool sure,
                    std::string evidence) {
    proposal p;
    p.kind = to ? proposal_kind::inline_to : proposal_kind::inline_count;
    p.first = routine;
    p.stop = stop;
    p.count = static_cast<std::uint16_t>(count);
    p.sure = sure;
    p.evidence = std::move(evidence);
    propose(an, std::move(p));
}

void find_inline(analysis& an, walk_result& w) {
    std::stable_sort(w.calls.begin(), w.calls.end(),
                     [](const call_site& a, const call_site& b) { return a.target < b.target; });
    for (std::size_t i = 0; i < w.calls.size();) {
        std::size_t j = i;
        while (j < w.calls.size() && w.calls[j].target == w.calls[i].target)
            ++j;
        const std::uint16_t target = w.calls[i].target;
        const std::size_t sites = j - i;
        const std::string calls_text = sites == 1 ? "its one CALL agrees" : "all " + std::to_string(sites) + " CALLs agree";
        if (inline_settled(an, target)) {
            i = j;
            continue;
        }
        auto found = std::lower_bound(w.routines.begin(), w.routines.end(), target,
                                      [](const auto& e, std::uint16_t v) { return e.first < v; });
        unsigned chars = 0;
        inline_rule rule;
        if (found != w.routines.end() && found->first == target)
            rule = rule_of(found->second, target);
        if (!rule.shown)
            rule = routine_rule(an, target);  // its code as it stands, a loop or a jump slot followed
        if (rule.shown) {
            std::string e = rule.evidence;
            const bool agree = calls_agree(an, w.calls, i, j, rule.to, rule.stop, rule.count, false, chars);
            e += agree ? "; " + calls_text : "; the bytes after a CALL do not fit";
            propose_inline(an, target, rule.to, rule.stop, rule.count, rule.sure && agree, e);
        } else if (calls_agree(an, w.calls, i, j, true, 0x00, 0, true, chars) && chars >= 4) {
            // Text ended by 00h after every CALL, and code after it.
            std::string e = "text ended by 00h after the CALL and code after it; " + calls_text;
            if (sites == 1 && chars < 16)
                propose_inline(an, target, true, 0x00, 0, false, e + " (one short text only)");
            else
                propose_inline(an, target, true, 0x00, 0, true, e);
        }
        i = j;
    }
}

}  // namespace discover_parts
