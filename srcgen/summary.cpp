// The bytes of a run by what became of them, after pass 1: code (the bytes
// of traced instructions), data (declared data and the vector table), text
// (TEXT and inline bytes) and unreached (every other loaded byte, written
// as the data of a plain run), with the largest unreached stretches. The
// second line of -a's summary, and what -v prints for any run.
#include <algorithm>

#include "srcgen.hpp"

namespace {

constexpr std::size_t LARGEST_SHOWN = 3;

enum byte_kind : std::uint8_t { B_NONE, B_CODE, B_DATA, B_TEXT, B_UNREACHED };

}  // namespace

std::string grouped_count(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string byte_summary(const gen_state& st) {
    std::vector<std::uint8_t> kind(IMAGE_SIZE, B_NONE);
    const gen_described* d = st.dsc.get();
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        const bool loaded = d ? d->img.loaded[a] != 0 : a <= st.last;
        if (!loaded)
            continue;
        kind[a] = B_UNREACHED;
        if (d) {
            const range_kind k = d->attrs.at[a].kind;
            if (is_data_kind(k))
                kind[a] = kind_info(k).form == data_form::text ? B_TEXT : B_DATA;
            else if (d->attrs.vectors && a < RESET_ADR)
                kind[a] = B_DATA;
        } else if (a < RESET_ADR) {
            kind[a] = B_DATA;  // the vector table
        }
    }
    // The instructions last: their bytes count as code wherever they lie.
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(st.memflg[a] & FLG_CODE))
            continue;
        const unsigned len = insn_length_at(st, static_cast<std::uint16_t>(a));
        for (unsigned i = 0; i < len && a + i < IMAGE_SIZE; ++i)
            if (kind[a + i] != B_NONE)
                kind[a + i] = B_CODE;
    }
    std::size_t count[5] = {};
    struct stretch {
        unsigned first, length;
    };
    std::vector<stretch> unreached;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        ++count[kind[a]];
        if (kind[a] != B_UNREACHED)
            continue;
        if (!unreached.empty() && unreached.back().first + unreached.back().length == a)
            ++unreached.back().length;
        else
            unreached.push_back({a, 1});
    }
    // The largest first; of two alike the lower address.
    const std::size_t shown = std::min(LARGEST_SHOWN, unreached.size());
    std::partial_sort(unreached.begin(), unreached.begin() + static_cast<long>(shown), unreached.end(),
                      [](const stretch& x, const stretch& y) {
                          return x.length != y.length ? x.length > y.length : x.first < y.first;
                      });
    std::string line = "bytes: code " + grouped_count(count[B_CODE]) + ", data " + grouped_count(count[B_DATA]) +
                       ", text " + grouped_count(count[B_TEXT]) + ", unreached " + grouped_count(count[B_UNREACHED]);
    for (std::size_t i = 0; i < shown; ++i) {
        line += i == 0 ? "; largest unreached " : ", ";
        append_hex4(line, unreached[i].first);
        line += "h-";
        append_hex4(line, unreached[i].first + unreached[i].length - 1);
        line += "h (" + grouped_count(unreached[i].length) + ")";
    }
    return line + "\n";
}
