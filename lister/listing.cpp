// The listing lines: the six interrupt vectors as data words, then one line
// per instruction with its address, its bytes as read, its text and note.
#include "quorra.hpp"

// "%04X %04X\t.WORD\t%04X%s\n": the first byte is the high byte of the vector.
void list_vectors(padded_source& src, out_sink& sink) {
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
void list_insn(const insn& in, out_sink& sink) {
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

void list_image(const std::vector<std::uint8_t>& image, decoder_settings& settings, out_sink& out) {
    const std::size_t last = find_last(image.data(), image.size());
    // Bytes past the end read as FFh; the listing cannot run back to 0000h.
    padded_source src(image.data(), image.size());
    list_vectors(src, out);
    out.buf += "; reset start\n";
    sink_maybe_write(out);
    // The last instruction listed is the one that begins at or before `last`.
    insn in;
    while (!src.at_end() && src.pos() <= last) {
        in.adr = static_cast<std::uint16_t>(src.pos());
        decode_insn(in, src, settings);
        list_insn(in, out);
    }
}
