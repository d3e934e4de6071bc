// The line formats that every listing shares: the vector lines and the
// instruction line. Inline, so that the listing loop keeps them in place.
#pragma once

#include "quorra.hpp"

// "%04X %04X\t.WORD\t%04X%s\n": the first byte is the high byte of the vector.
inline void list_vectors(padded_source& src, out_sink& sink) {
    std::string& out = sink.buf;
    out += "; irq vector\n";
    for (unsigned k = 0; k < 6; ++k) {
        const unsigned high = src.fetch();
        const unsigned word = high << 8 | src.fetch();
        append_hex4(out, 2 * k);
        out += ' ';
        append_hex4(out, word);
        out += "\t.WORD\t";
        append_hex4(out, word);
        out += irq_notes[k];
        out += '\n';
        sink_maybe_write(sink);
    }
}

// Address, the bytes, a tab, the text and its note. The byte column is padded
// with six spaces after one byte, two after two and none after three.
inline void list_insn(const insn& in, out_sink& sink) {
    std::string& out = sink.buf;
    append_hex4(out, in.adr);
    out += ' ';
    append_hex2(out, in.op);
    if (in.len >= 2)
        append_hex2(out, in.byte2);
    if (in.len == 3)
        append_hex2(out, in.byte3);
    out.append(in.len == 1 ? 6 : in.len == 2 ? 2 : 0, ' ');
    out += '\t';
    out += in.text;
    out += in.note;
    out += '\n';
    sink_maybe_write(sink);
}

