// The listing's two lines of every kind of image: the vector lines and the
// instruction line, each the line writer's text after the listing's column.
// Inline, so that the listing loop keeps them in place.
#pragma once

#include "quorra.hpp"
#include "source_lines.hpp"

// "%04X %04X\t.WORD\t%04X%s\n": the first byte is the high byte of the vector.
inline void list_vectors(padded_source& src, out_sink& sink) {
    std::string& out = sink.buf;
    out += VECTOR_HEAD;
    std::string target;
    for (unsigned k = 0; k < 6; ++k) {
        const unsigned high = src.fetch();
        const unsigned word = high << 8 | src.fetch();
        append_hex4(out, 2 * k);
        out += ' ';
        append_hex4(out, word);
        target.clear();
        append_hex4(target, word);
        line_vector(out, k, target);
        sink_maybe_write(sink);
    }
}

// The listing's column (address and bytes), then the instruction.
inline void list_insn(const insn& in, out_sink& sink) {
    std::string& out = sink.buf;
    const std::uint8_t bytes[3] = {in.op, in.byte2, in.byte3};
    append_listing_column(out, in.adr, bytes, in.len);
    line_insn(out, in);
    sink_maybe_write(sink);
}
