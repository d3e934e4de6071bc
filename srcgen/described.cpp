// A run that is told more than a raw image from 0000h: the description file
// is read and the image loaded as it says (or as -l and the file's own form
// say), and the two are checked against each other before anything is
// generated.
#include <algorithm>
#include <new>

#include "srcgen.hpp"

bool gen_prepare_described(gen_state& st, const std::vector<std::uint8_t>& file, std::string& errors,
                           std::string& warnings, bool& out_of_memory, const std::string* desc_text) {
    st.dsc.reset(new (std::nothrow) gen_described);
    if (!st.dsc) {
        out_of_memory = true;
        return false;
    }
    gen_described& d = *st.dsc;
    const bool ready = desc_text
                           ? prepare_described_text(st.inputs, desc_text, file, d, errors, warnings, out_of_memory)
                           : prepare_described(st.inputs, file, d, errors, warnings, out_of_memory);
    if (!ready)
        return false;
    d.warned.assign(IMAGE_SIZE, 0);
    std::copy(d.img.bytes.begin(), d.img.bytes.end(), st.image.get());
    st.last = d.img.runs.empty() ? 0 : d.img.runs.back().last;
    if (!d.desc.regs.empty())
        st.settings.reg_names = d.attrs.reg_names.data();
    return true;
}
