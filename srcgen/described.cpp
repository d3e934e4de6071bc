// A run that is told more than a raw image from 0000h: the description file
// is read and the image loaded as it says (or as -l and the file's own form
// say), and the two are checked against each other before anything is
// generated.
#include <cstdio>
#include <new>

#include "srcgen.hpp"

namespace {

// The whole file; false when it cannot be opened or read.
bool read_text_file(const std::string& name, std::string& text) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !failed;
}

}  // namespace

bool gen_wants_described(const gen_state& st, const std::vector<std::uint8_t>& file) {
    return st.opt_load || !st.desc_name.empty() || st.desc_name_missing || is_intel_hex(file);
}

bool gen_prepare_described(gen_state& st, const std::string& image_name, const std::vector<std::uint8_t>& file,
                           std::string& errors, std::string& warnings, bool& out_of_memory) {
    out_of_memory = false;
    st.dsc.reset(new (std::nothrow) gen_described);
    if (!st.dsc) {
        out_of_memory = true;
        return false;
    }
    gen_described& d = *st.dsc;
    desc_messages msgs;
    if (st.desc_name_missing) {
        errors += "-i: the name of the description file is missing\n";
        return false;
    }
    if (!st.desc_name.empty()) {
        std::string text;
        if (!read_text_file(st.desc_name, text)) {
            errors += desc_message(st.desc_name, 0, "can't read the description file");
            return false;
        }
        read_description(text, st.desc_name, d.desc, msgs);
    }
    load_request req;
    req.has_load = st.opt_load || d.desc.has_load;
    req.load = st.opt_load ? st.load : d.desc.load;  // the option wins over LOAD
    req.hex_required = d.desc.hex;
    if (load_image(file, req, image_name, d.img, msgs))
        check_description(d.desc, d.img, msgs);
    for (const std::string& m : msgs.errors)
        errors += m;
    for (const std::string& m : msgs.warnings)
        warnings += m;
    if (!msgs.errors.empty())
        return false;
    if (!build_attributes(d.desc, d.img, d.attrs)) {
        out_of_memory = true;
        return false;
    }
    d.warned.assign(IMAGE_SIZE, 0);
    std::copy(d.img.bytes.begin(), d.img.bytes.end(), st.image.get());
    st.last = d.img.runs.empty() ? 0 : d.img.runs.back().last;
    if (!d.desc.regs.empty())
        st.settings.reg_names = d.attrs.reg_names.data();
    return true;
}
