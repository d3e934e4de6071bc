// The listing's two lines of every kind of image: the vector lines and the
// instruction line, each the line writer's text after the listing's column.
// Inline, so that the listing loop keeps them in place.
#pragma once

#include "quorra.hpp"
#include "source_lines.hpp"

// "%04X %04X\t.WORD\t%04X%s\n": the k-th vector line; `word` was read high byte first.
inline void list_vector(std::string& out, unsigned k, unsigned word) {
    append_hex4(out, 2 * k);
    out += ' ';
    append_hex4(out, word);
    char digits[4];
    constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < 4; ++i)
        digits[i] = hex[(word >> (12 - 4 * i)) & 0xF];
    line_vector(out, k, std::string_view(digits, 4));
}

// The vector table's heading and its six lines.
inline void list_vectors(padded_source& src, out_sink& sink) {
    sink.buf += VECTOR_HEAD;
    for (unsigned k = 0; k < 6; ++k) {
        const unsigned high = src.fetch();
        list_vector(sink.buf, k, high << 8 | src.fetch());
        sink_maybe_write(sink);
    }
}

// The listing's column (address and bytes), then the instruction.
inline void list_insn(const insn& in, out_sink& sink) {
    std::string& out = sink.buf;
    append_listing_column(out, in);
    line_insn(out, in);
    sink_maybe_write(sink);
}
