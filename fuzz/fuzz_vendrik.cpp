// vendrik's two passes over an arbitrary image with arbitrary options. The
// first byte chooses -r and the number of -s start points, the second the
// register-pointer value, then come two bytes per start point, and the rest
// is the image. For small images pass 1 is also run the plain way, scanning
// the flag table from 000Ch after every path, and must leave the same flags
// and register-pointer value. Every generated line must fit talma's line,
// and talma must assemble the source with no message but those the
// generated source can cause: "operand label undefined" for a target that
// the source does not define, and beside it, on a relative branch,
// "branch out of range" (the undefined target reads as 0; a branch across
// FFFFh can also fall out of range when a shorter form moved the code).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assembler.hpp"
#include "hex_records.hpp"
#include "srcgen.hpp"

namespace {

// Pass 1 as a scan of the whole flag table after every path. A start point
// whose first byte is an invalid opcode is tried once; a path that would run
// past FFFFh ends there.
void scanning_pass1(const std::uint8_t* image, std::uint8_t* flg, std::uint16_t last, decoder_settings& s) {
    for (unsigned k = 0; k < 6; ++k) flg[image[2 * k] * 256u + image[2 * k + 1]] |= FLG_LABEL;
    std::vector<bool> tried(IMAGE_SIZE, false);
    bool done = false;
    while (!done) {
        std::uint32_t adr = RESET_ADR;
        flg[RESET_ADR] |= FLG_LABEL;
        while ((flg[adr] & (FLG_LABEL | FLG_CODE)) != FLG_LABEL || tried[adr]) {
            if (++adr > last) {
                done = true;
                break;
            }
        }
        if (done) break;
        tried[adr] = true;
        for (bool alive = true; alive;) {
            if (adr > last) {
                done = true;
                break;
            }
            flg[adr] |= FLG_CODE;
            wrap_source src(image, static_cast<std::uint16_t>(adr));
            insn in;
            in.adr = static_cast<std::uint16_t>(adr);
            decode_insn(in, src, s);
            switch (in.flow) {
            case FLOW_BRANCH:
            case FLOW_CALL: flg[in.target] |= FLG_LABEL; break;
            case FLOW_JUMP: flg[in.target] |= FLG_LABEL; alive = false; break;
            case FLOW_JUMP_IND:
            case FLOW_RETURN: alive = false; break;
            case FLOW_INVALID: flg[adr] &= static_cast<std::uint8_t>(~FLG_CODE); alive = false; break;
            default: break;
            }
            adr += in.len;
            if (adr >= IMAGE_SIZE) alive = false;
        }
    }
}

// Exact mode over the same image, start points and view: talma -r must give
// the image back over 0000h..last without a message.
void check_exact_round_trip(const std::uint8_t* image, const std::vector<std::uint8_t>& start_flags,
                            std::size_t loaded, decoder_settings settings) {
    gen_state st;
    int which = 0;
    if (!gen_alloc(st, which) || !gen_alloc_label_use(st)) return;
    out_sink source, console;
    st.source = &source;
    st.console = &console;
    settings.exact = true;
    st.settings = settings;
    std::memcpy(st.memflg.get(), start_flags.data(), IMAGE_SIZE);
    std::memcpy(st.image.get(), image, loaded);
    st.last = find_last(st.image.get(), loaded);
    gen_pass1(st);
    gen_pass2(st);

    std::vector<std::uint8_t> mem;
    std::vector<bool> written;
    assemble_exact(source.buf, mem, written);
    for (std::size_t adr = 0; adr <= st.last; ++adr)
        check(written[adr] && mem[adr] == st.image[adr]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned starts = (data[0] >> 1) & 7;
    std::size_t pos = 2 + 2 * starts;
    if (size < pos) return 0;

    gen_state st;
    int which = 0;
    if (!gen_alloc(st, which)) return 0;
    out_sink source, console;
    st.source = &source;
    st.console = &console;
    st.settings.srp_track = data[0] & 1;
    st.settings.rp_offset = data[1];
    st.settings.style = target_style::label;
    for (unsigned k = 0; k < starts; ++k) st.memflg[data[2 + 2 * k] * 256u + data[3 + 2 * k]] |= FLG_LABEL;
    const std::size_t loaded = std::min(size - pos, IMAGE_SIZE);
    std::memcpy(st.image.get(), data + pos, loaded);
    st.last = find_last(st.image.get(), loaded);

    const bool compare = loaded <= 512;
    std::vector<std::uint8_t> flags_before(st.memflg.get(), st.memflg.get() + IMAGE_SIZE);
    const std::vector<std::uint8_t> start_flags = flags_before;
    decoder_settings plain_settings = st.settings;
    check_exact_round_trip(st.image.get(), start_flags, loaded, st.settings);

    gen_pass1(st);
    if (compare) {
        scanning_pass1(st.image.get(), flags_before.data(), st.last, plain_settings);
        check(std::memcmp(flags_before.data(), st.memflg.get(), IMAGE_SIZE) == 0);
        check(plain_settings.rp_offset == st.settings.rp_offset);
    }
    gen_pass2(st);

    // Every line ends with a newline and is short enough for talma to read whole.
    check(!source.buf.empty() && source.buf.back() == '\n');
    std::size_t start = 0;
    while (start < source.buf.size()) {
        std::size_t nl = source.buf.find('\n', start);
        check(nl - start + 1 <= 127);
        start = nl + 1;
    }

    assembler a;
    a.opt.opt_noobj = true;
    assemble_source(a, source.buf);
    const std::string lst(a.lst.text());
    // Has a shorter form (a register 04h-0Fh written R4-R15) moved the code?
    // Then a relative branch across FFFFh/0000h may no longer reach its label.
    bool moved = false;
    for (std::size_t p = 0; p < lst.size() && !moved;) {
        std::size_t nl = lst.find('\n', p);
        if (nl == std::string::npos) nl = lst.size();
        if (nl - p > 25 && lst[p + 5] == ' ' && lst[p + 20] == 'L' && lst[p + 25] == ' ')
            moved = lst.compare(p + 6, 4, lst, p + 21, 4) != 0;
        p = nl + 1;
    }
    // Message lines begin with "***** "; the same text inside a listed .ASCII line is data.
    for (std::size_t p = 0; (p = lst.find("\n***** ", p)) != std::string::npos; ++p) {
        const std::size_t end = lst.find('\n', p + 1);
        const std::string msg = lst.substr(p + 7, end - p - 7);
        if (msg == "operand label undefined") continue;
        // "branch out of range" comes first, then the undefined label of the same line.
        const bool undefined_here = lst.compare(end + 1, 29, "***** operand label undefined") == 0;
        check(msg == "branch out of range" && (undefined_here || moved));
    }
    return 0;
}
