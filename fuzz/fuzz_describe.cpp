// A description file and an image together: the text up to the first NUL
// byte is the description, the bytes after it the image file (raw or Intel
// HEX). Whatever the pair, reading, checking, tracing and listing end
// without a fault; and every pair that is accepted gives, in exact mode,
// a source that talma -r assembles without a message into the loaded bytes
// exactly, each of them and no other.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assembler.hpp"
#include "hex_records.hpp"
#include "quorra.hpp"
#include "srcgen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t text_size = nul ? static_cast<std::size_t>(nul - data) : size;
    const std::string desc(reinterpret_cast<const char*>(data), text_size);
    const std::vector<std::uint8_t> file(data + std::min(size, text_size + 1), data + size);

    gen_state st;
    int which = 0;
    if (!gen_alloc(st, which)) return 0;
    out_sink source, console;
    st.source = &source;
    st.console = &console;
    st.settings.exact = true;
    st.inputs.image_name = "img.bin";
    st.inputs.desc_name = "img.desc";
    std::string errors, warnings;
    bool oom = false;
    if (!gen_prepare_described(st, file, errors, warnings, oom, &desc)) {
        check(!errors.empty() || oom);
        return 0;
    }
    check(errors.empty());
    if (!gen_alloc_label_use(st)) return 0;
    gen_pass1(st);
    gen_pass2(st);

    // quorra over the same description.
    decoder_settings plain;
    plain.style = target_style::plain;
    if (!st.dsc->desc.regs.empty()) plain.reg_names = st.dsc->attrs.reg_names.data();
    out_sink listing;
    std::vector<std::string> listing_warnings;
    list_described(st.dsc->img, st.dsc->desc, st.dsc->attrs, plain, listing, listing_warnings);

    // Every line fits talma's line.
    std::size_t start = 0;
    while (start < source.buf.size()) {
        const std::size_t nl = source.buf.find('\n', start);
        check(nl != std::string::npos && nl - start + 1 <= 127);
        start = nl + 1;
    }
    std::vector<std::uint8_t> mem;
    std::vector<bool> written;
    assemble_exact(source.buf, mem, written);
    const loaded_image& img = st.dsc->img;
    for (std::size_t at = 0; at < IMAGE_SIZE; ++at)
        check(img.loaded[at] ? written[at] && mem[at] == img.bytes[at] : !written[at]);
    return 0;
}
