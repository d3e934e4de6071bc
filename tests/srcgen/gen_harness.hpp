// Runs vendrik's passes in-process on a small image, so that tests can look
// at the flag table and at the generated lines directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "srcgen.hpp"

// Names for the cases of a parametrised test, which carry their description
// in `name`: the description with '_' for each character that a test name
// cannot hold, so that test lists show "the_worked_example" instead of the
// case's bytes.
struct case_test_name {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        std::string out = info.param.name;
        for (char& c : out)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return out;
    }
};

struct gen_setup {
    std::vector<std::uint8_t> bytes;     // the image file's bytes, from address 0000h
    std::vector<std::uint16_t> starts;   // -s start points
    std::uint8_t rp_offset = 0;          // the "nn" argument
    bool srp_track = false;              // -r
    bool exact = false;                  // -e
};

struct gen_output {
    gen_state st;
    out_sink source;   // the generated lines
    out_sink console;  // the diagnostic lines
};

// Loads the image and the start points as the main routine does.
inline void gen_load(gen_output& out, const gen_setup& setup) {
    int which = 0;
    gen_alloc(out.st, which);
    std::copy(setup.bytes.begin(), setup.bytes.end(), out.st.image.get());
    for (std::uint16_t s : setup.starts)
        out.st.memflg[s] |= FLG_LABEL;
    out.st.settings.rp_offset = setup.rp_offset;
    out.st.settings.srp_track = setup.srp_track;
    out.st.settings.exact = setup.exact;
    if (setup.exact)
        gen_alloc_label_use(out.st);
    out.st.settings.style = target_style::label;
    out.st.source = &out.source;
    out.st.console = &out.console;
    out.st.last = find_last(out.st.image.get(), setup.bytes.size());
}

inline void gen_run_pass1(gen_output& out, const gen_setup& setup) {
    gen_load(out, setup);
    gen_pass1(out.st);
}

inline void gen_run_both(gen_output& out, const gen_setup& setup) {
    gen_run_pass1(out, setup);
    gen_pass2(out.st);
}

// An image whose six vectors all hold 000Ch, followed by `code` from 000Ch on.
inline std::vector<std::uint8_t> reset_image(const std::vector<std::uint8_t>& code) {
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < 6; ++k) {
        bytes.push_back(0x00);
        bytes.push_back(0x0C);
    }
    bytes.insert(bytes.end(), code.begin(), code.end());
    return bytes;
}

// The head of a generated source whose six vectors hold `targets`.
inline std::string vector_head(const std::array<std::uint16_t, 6>& targets) {
    static const char* const notes[6] = {"\t;IRQ0: DAV0,IRQ0",     "\t;IRQ1: DAV1,IRQ1",    "\t;IRQ2: DAV2,IRQ2,Tin",
                                         "\t;IRQ3: SERIAL IN,IRQ3", "\t;IRQ4: T0,SERIAL OUT", "\t;IRQ5: T1"};
    std::string head = "; irq vector\n";
    for (unsigned k = 0; k < 6; ++k) {
        char word[8];
        std::snprintf(word, sizeof word, "L%04X", targets[k]);
        head += std::string("\t.WORD\t") + word + notes[k] + "\n";
    }
    return head + "; reset start\n";
}

// The fixed head of every generated source whose vectors all hold 000Ch.
inline std::string reset_head() {
    return vector_head({0x000C, 0x000C, 0x000C, 0x000C, 0x000C, 0x000C});
}
