// vendrik, the source generator: a raw Z8 program-memory image in, talma
// source out. Pass 1 follows the code from the reset address, the interrupt
// vectors and the -s start points and records instruction starts and labels
// in a flag table; pass 2 walks the image in address order and prints
// instructions where pass 1 found them and data everywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "z8dec.hpp"

inline constexpr std::uint8_t FLG_LABEL = 0x80;  // a label belongs here; a start point of pass 1
inline constexpr std::uint8_t FLG_CODE = 0x40;   // a traced instruction starts here

inline constexpr std::size_t IMAGE_SIZE = 65536;  // the Z8's 16-bit program address space
inline constexpr std::uint16_t RESET_ADR = 0x000C;  // first instruction after reset; 0000h-000Bh hold the vectors
inline constexpr unsigned IRQ_COUNT = 6;
inline constexpr unsigned RUN_MAX = 40;  // characters of one .ASCII line

// A buffered output stream: lines are appended to `buf` and written out in
// large blocks. A sink without a file only collects (used by the tests).
struct out_sink {
    std::FILE* file = nullptr;
    std::string name;  // shown when writing fails ("-" for standard output)
    std::string buf;
    bool failed = false;
};

void sink_write_out(out_sink& sink);  // writes `buf` to the file and empties it
inline void sink_maybe_write(out_sink& sink) {
    if (sink.file && sink.buf.size() >= (1u << 16))
        sink_write_out(sink);
}

// The state of one run.
struct gen_state {
    std::unique_ptr<std::uint8_t[]> image;   // image[a] is the byte at address a
    std::unique_ptr<std::uint8_t[]> memflg;  // FLG_LABEL / FLG_CODE per address
    std::uint16_t last = 0;  // highest address with a significant byte (neither 00h nor FFh)
    std::uint16_t adr = 0;   // current address of the passes
    decoder_settings settings;  // rp_offset, srp_track; targets written as labels
    bool opt_file = false;
    int pass_no = 0;
    bool done = false;
    bool alive = false;
    bool in_data = false;

    // The pending data run: up to 40 printable characters, or one other byte.
    std::array<std::uint8_t, RUN_MAX> run_buf{};
    unsigned run_len = 0;
    bool run_ascii = false;

    out_sink* source = nullptr;   // generated lines
    out_sink* console = nullptr;  // messages (the same sink as `source` without -f)
    insn cur;                     // the instruction of the current step, reused from step to step
};

// Allocates and zero-fills image and memflg; false when memory ran out
// (which_failed tells which of the two: 0 image, 1 memflg).
bool gen_alloc(gen_state& st, int& which_failed);

// image.cpp: loading and the end of the significant image.
// Sets `last` from the number of bytes loaded into the image.
void find_last(gen_state& st, std::size_t loaded);
// The .ASM name for an image name: the final path component is cut at its
// first dot, and ".ASM" is appended.
std::string asm_name_for(const std::string& image_name);
// Reads the leading hexadecimal digits of `text` (either case) into `value`
// (its low 16 bits); false when `text` does not begin with one.
bool read_hex(const char* text, unsigned& value);

// Decodes the instruction at `adr` into st.cur.
void decode_at(gen_state& st, std::uint16_t adr);
// The same without the instruction's text (length, flow and target only), for pass 1.
void decode_flow_at(gen_state& st, std::uint16_t adr);

// trace.cpp: pass 1, the code tracing.
void gen_pass1(gen_state& st);

// emit.cpp: pass 2, the source emission.
void gen_pass2(gen_state& st);
void run_put(gen_state& st, std::uint8_t b);
void run_flush(gen_state& st);

// Runs the pass that st.pass_no names.
void gen_pass(gen_state& st);

// run.cpp: the whole program, command line to exit status.
int vendrik_main(int argc, char** argv);
