// vendrik -a over an arbitrary image: the first byte is the high byte of
// the load address, the rest is the raw image. The analysis must end, its
// draft must read back as a description file of the image without an
// error, and the exact source of the run (the sure proposals applied) must
// assemble with talma -r, without a message, to the loaded bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "hex_records.hpp"
#include "srcgen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    gen_state st;
    int which = 0;
    if (!gen_alloc(st, which) || !gen_alloc_label_use(st)) return 0;
    out_sink source, console;
    st.source = &source;
    st.console = &console;
    st.settings.style = target_style::label;
    st.settings.exact = true;
    st.inputs.image_name = "img.bin";
    st.inputs.has_load = true;
    st.inputs.load = static_cast<std::uint16_t>(data[0] << 8);
    st.draft_name = "draft.desc";
    const std::vector<std::uint8_t> file(data + 1, data + std::min<std::size_t>(size, IMAGE_SIZE + 1));
    std::string errors, warnings;
    bool out_of_memory = false;
    if (!gen_prepare_described(st, file, errors, warnings, out_of_memory)) return 0;

    std::string draft, summary;
    check(gen_discover(st, draft, summary, errors));
    check(!summary.empty() && summary.back() == '\n');

    // The draft read back: no error.
    description desc;
    desc_messages msgs;
    read_description(draft, "draft.desc", desc, msgs);
    check_description(desc, st.dsc->img, msgs);
    check(msgs.errors.empty());

    gen_pass2(st);
    std::vector<std::uint8_t> mem;
    std::vector<bool> written;
    assemble_exact(source.buf, mem, written);
    for (std::size_t at = 0; at < IMAGE_SIZE; ++at)
        if (st.dsc->img.loaded[at]) check(written[at] && mem[at] == st.image[at]);
    return 0;
}
