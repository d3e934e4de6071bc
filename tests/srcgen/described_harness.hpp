// Runs vendrik's passes in-process on a described image: the image file's
// bytes and a description text in, the generated source, the console lines
// and the messages out.
#pragma once

#include <string>
#include <vector>

#include "gen_harness.hpp"

struct described_setup {
    std::vector<std::uint8_t> file;  // the image file's bytes
    std::string desc;                // the description text ("" with use_desc false: none)
    bool use_desc = true;
    bool exact = false;
    bool has_load = false;  // -lXXXX
    std::uint16_t load = 0;
};

struct described_output {
    gen_output out;
    bool ready = false;
    std::string errors;    // of the description and the image
    std::string warnings;  // of the description, then of the trace
    const std::string& source() const { return out.source.buf; }
};

// As the main routine does it: prepare, then both passes when no error stopped the run.
inline void run_described(described_output& r, const described_setup& s) {
    int which = 0;
    gen_alloc(r.out.st, which);
    gen_state& st = r.out.st;
    st.settings.exact = s.exact;
    st.settings.style = target_style::label;
    st.source = &r.out.source;
    st.console = &r.out.console;
    st.inputs.image_name = "img.bin";
    st.inputs.desc_name = s.use_desc ? "img.desc" : "";
    st.inputs.has_load = s.has_load;
    st.inputs.load = s.load;
    bool oom = false;
    r.ready = gen_prepare_described(st, s.file, r.errors, r.warnings, oom, s.use_desc ? &s.desc : nullptr);
    if (!r.ready)
        return;
    gen_alloc_label_use(st);
    gen_pass1(st);
    gen_pass2(st);
    for (const std::string& w : st.dsc->warnings)
        r.warnings += w;
}

inline std::vector<std::uint8_t> byte_list(std::initializer_list<unsigned> list) {
    std::vector<std::uint8_t> b;
    for (unsigned v : list)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}
