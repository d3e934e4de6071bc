// The listing lines: the six interrupt vectors as data words, then one line
// per instruction with its address, its bytes as read, its text and note.
#include "lines.hpp"

void list_image(const std::vector<std::uint8_t>& image, decoder_settings& settings, out_sink& out) {
    const std::size_t last = find_last(image.data(), image.size());
    // Bytes past the end read as FFh; the listing cannot run back to 0000h.
    padded_source src(image.data(), image.size());
    list_vectors(src, out);
    out.buf += RESET_HEAD;
    sink_maybe_write(out);
    // The last instruction listed is the one that begins at or before `last`.
    insn in;
    while (!src.at_end() && src.pos() <= last) {
        in.adr = static_cast<std::uint16_t>(src.pos());
        decode_insn(in, src, settings);
        list_insn(in, out);
    }
}
