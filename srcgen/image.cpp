// The image and flag tables, the end of the significant image, the byte
// source that feeds the decoder, and the small text helpers of the command line.
#include <cctype>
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

// Trailing 00h and FFh bytes (erased or unprogrammed ROM) are not part of the
// program. The search starts at the first address that was not loaded (its
// byte is 00h); an image that fills the whole address space starts at FFFFh.
void find_last(gen_state& st, std::size_t loaded) {
    std::size_t a = loaded < IMAGE_SIZE ? loaded : IMAGE_SIZE - 1;
    while (a > 0 && (st.image[a] == 0x00 || st.image[a] == 0xFF))
        --a;
    st.last = static_cast<std::uint16_t>(a);
}

std::string asm_name_for(const std::string& image_name) {
    const std::size_t base = image_name.find_last_of('/');
    const std::size_t from = base == std::string::npos ? 0 : base + 1;
    const std::size_t dot = image_name.find('.', from);
    return image_name.substr(0, dot) + ".ASM";
}

bool read_hex(const char* text, unsigned& value) {
    value = 0;
    bool any = false;
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text) {
        const int c = std::tolower(static_cast<unsigned char>(*text));
        const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
        value = ((value << 4) | digit) & 0xFFFF;
        any = true;
    }
    return any;
}

namespace {

// The decoder reads an instruction's bytes from the image at its address and
// the following ones, modulo 65536, whether or not they lie above `last`.
class image_source final : public byte_source {
public:
    image_source(const std::uint8_t* image, std::uint16_t adr) : image_(image), adr_(adr) {}
    std::uint8_t fetch() override { return image_[static_cast<std::uint16_t>(adr_ + fetched_++)]; }

private:
    const std::uint8_t* image_;
    std::uint16_t adr_;
    unsigned fetched_ = 0;
};

}  // namespace

void decode_at(gen_state& st, std::uint16_t adr) {
    image_source src(st.image.get(), adr);
    st.cur.adr = adr;
    decode_insn(st.cur, src, st.settings);
}

void decode_flow_at(gen_state& st, std::uint16_t adr) {
    image_source src(st.image.get(), adr);
    st.cur.adr = adr;
    decode_flow(st.cur, src, st.settings);
}

void gen_pass(gen_state& st) {
    if (st.pass_no == 1)
        gen_pass1(st);
    else
        gen_pass2(st);
}

void sink_write_out(out_sink& sink) {
    if (!sink.file || sink.buf.empty())
        return;
    if (!sink.failed && std::fwrite(sink.buf.data(), 1, sink.buf.size(), sink.file) != sink.buf.size())
        sink.failed = true;
    sink.buf.clear();
}
