// The image and flag tables, and the decodes at an address of the image.
#include <new>

#include "srcgen.hpp"

bool gen_alloc(gen_state& st, int& which_failed) {
    st.image.reset(new (std::nothrow) std::uint8_t[IMAGE_SIZE]());
    if (!st.image) {
        which_failed = 0;
        return false;
    }
    st.memflg.reset(new (std::nothrow) std::uint8_t[IMAGE_SIZE]());
    if (!st.memflg) {
        which_failed = 1;
        return false;
    }
    return true;
}

bool gen_alloc_label_use(gen_state& st) {
    st.label_use.reset(new (std::nothrow) std::uint8_t[IMAGE_SIZE]());
    return st.label_use != nullptr;
}

// The decoder reads an instruction's bytes from the image at its address and
// the following ones, modulo 65536, whether or not they lie above `last`.
void decode_at(gen_state& st, std::uint16_t adr) {
    wrap_source src(st.image.get(), adr);
    st.cur.adr = adr;
    decode_insn(st.cur, src, st.settings);
}

unsigned insn_length_at(const gen_state& st, std::uint16_t adr) {
    insn in;
    in.adr = adr;
    wrap_source src(st.image.get(), adr);
    decoder_settings plain = st.settings;
    plain.srp_track = false;  // a decoded SRP changes nothing here
    decode_flow(in, src, plain);
    return in.len;
}

void decode_flow_at(gen_state& st, std::uint16_t adr) {
    wrap_source src(st.image.get(), adr);
    st.cur.adr = adr;
    decode_flow(st.cur, src, st.settings);
}
