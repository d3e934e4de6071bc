// vendrik, the source generator: a raw Z8 program-memory image in, talma
// source out. Pass 1 follows the code from the reset address, the interrupt
// vectors and the -s start points and records instruction starts and labels
// in a flag table; pass 2 walks the image in address order and prints
// instructions where pass 1 found them and data everywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "describe.hpp"
#include "image.hpp"
#include "runner.hpp"
#include "z8dec.hpp"

inline constexpr std::uint8_t FLG_LABEL = 0x80;  // a label belongs here; a start point of pass 1
inline constexpr std::uint8_t FLG_CODE = 0x40;   // a traced instruction starts here
inline constexpr std::uint8_t FLG_NAME = 0x20;   // described images: a label belongs here, but no start point

// Exact mode (-e): what the source does with the label of an address.
inline constexpr std::uint8_t USE_NAMED = 0x01;    // a line names it (a vector, a jump, branch or call)
inline constexpr std::uint8_t USE_DEFINED = 0x02;  // a line stands at it and carries it

inline constexpr std::uint16_t RESET_ADR = 0x000C;  // first instruction after reset; 0000h-000Bh hold the vectors
inline constexpr unsigned IRQ_COUNT = 6;
inline constexpr unsigned RUN_MAX = 40;  // characters of one .ASCII line

// What a run knows beyond a raw image from 0000h: the loaded addresses (a
// load address, or an Intel HEX image), the description file and its
// attribute table, and the warnings of the trace. Present only when one of
// those inputs is used; a plain run has none and stays as it always was.
struct gen_described : described_image {
    std::vector<std::string> warnings;  // the trace's, each "FILE:LINE: warning: ...\n"
    std::vector<std::uint8_t> warned;   // per address: a path's run into data there is reported
};

// The state of one run.
struct gen_state {
    std::unique_ptr<std::uint8_t[]> image;   // image[a] is the byte at address a
    std::unique_ptr<std::uint8_t[]> memflg;  // FLG_LABEL / FLG_CODE per address
    std::unique_ptr<std::uint8_t[]> label_use;  // exact mode only: USE_NAMED / USE_DEFINED per address
    std::uint16_t last = 0;  // highest address with a significant byte (neither 00h nor FFh)
    std::uint16_t adr = 0;   // current address of the passes
    decoder_settings settings;  // rp_offset, srp_track, exact (-e); targets written as labels
    bool opt_file = false;
    bool opt_addresses = false;  // -n: every instruction and data line ends with its address
    bool opt_verbose = false;    // -v: the summary of the bytes on standard error
    bool in_data = false;  // pass 2: since the data header of the current stretch

    // The pending data run: up to 40 printable characters, or one other byte.
    std::array<std::uint8_t, RUN_MAX> run_buf{};
    unsigned run_len = 0;
    bool run_ascii = false;
    std::uint16_t run_adr = 0;  // the address of the run's first byte

    out_sink* source = nullptr;   // generated lines
    out_sink* console = nullptr;  // messages (the same sink as `source` without -f)
    insn cur;                     // the instruction of the current step, reused from step to step

    described_inputs inputs;  // -lXXXX (load address), -iFILE (description file)
    std::string draft_name;   // -aFILE: the description file that the analysis drafts; "" without
    bool draft_missing = false;  // -a stood last, without its file
    std::string map_name;     // -mFILE: the SVG picture of the image; "" without
    bool map_missing = false;    // -m stood last, without its file
    std::string option_error;     // an option that stops the run (-l without a good address), for stderr
    std::string option_warnings;  // what the options' reading warns of, for stderr
    std::unique_ptr<gen_described> dsc;  // null in a plain run
};

// Allocates and zero-fills image and memflg; false when memory ran out
// (which_failed tells which of the two: 0 image, 1 memflg).
bool gen_alloc(gen_state& st, int& which_failed);
// Allocates and zero-fills label_use, for exact mode; false when memory ran out.
bool gen_alloc_label_use(gen_state& st);

// image.cpp: the decodes at an address of the image.
// Decodes the instruction at `adr` into st.cur.
void decode_at(gen_state& st, std::uint16_t adr);
// The length of the instruction at `adr`, leaving the state as it is.
unsigned insn_length_at(const gen_state& st, std::uint16_t adr);
// The same without the instruction's text (length, flow and target only), for pass 1.
void decode_flow_at(gen_state& st, std::uint16_t adr);

// trace.cpp: pass 1, the code tracing: leaves the flags in memflg (and,
// with -r, the register pointer of the last SRP it decoded).
void gen_pass1(gen_state& st);
// Pass 1 of a described image (st.dsc set), called by gen_pass1.
void gen_pass1_described(gen_state& st);

// emit.cpp: pass 2, the source emission, after pass 1.
void gen_pass2(gen_state& st);
void run_put(gen_state& st, std::uint16_t adr, std::uint8_t b);
void run_flush(gen_state& st);

// emit_described.cpp: pass 2 of a described image (st.dsc set), called by gen_pass2.
void gen_pass2_described(gen_state& st);

// described.cpp: a run that uses a load address, an Intel HEX image or a
// description file. Prepares st.dsc from the image file's bytes (see
// prepare_described; with `desc_text` the description is that text instead
// of the file st.inputs names) and fills st.image and st.last from it. The
// caller allocates label_use (gen_alloc_label_use) before pass 2.
bool gen_prepare_described(gen_state& st, const std::vector<std::uint8_t>& file, std::string& errors,
                           std::string& warnings, bool& out_of_memory, const std::string* desc_text = nullptr);

// discover.cpp: -aFILE in place of pass 1 (st.dsc set): the analysis runs
// the trace, applies its sure proposals and traces again until nothing new
// is found, and leaves the flags of the last trace for pass 2. `draft` gets
// the description file to write, `summary` the console line (both with
// their line ends). False, with a message in `errors`, when the draft
// would not read back as a description file (a fault of the analysis).
bool gen_discover(gen_state& st, std::string& draft, std::string& summary, std::string& errors);

// options.cpp: the warnings of -sXXXX whose value is dropped or cut, and of
// a bare word that follows a lone -s (`before`), appended to `warnings`.
void warn_start_option(const char* arg, std::string& warnings);
void warn_bare_after_start(const char* word, const char* before, std::string& warnings);

// emit_pairs.cpp: described images, before pass 2: the immediate loads of
// a register pair whose address a line carries a label at, in address order,
// each "LD r,#imm" with the address and whether it is the high byte.
struct address_pair_load {
    std::uint16_t at = 0;
    std::uint16_t address = 0;
    bool high = false;
};
void find_address_pairs(gen_state& st, std::vector<address_pair_load>& found);

// summary.cpp: after pass 1, the line "bytes: code N, data N, text N,
// unreached N; largest unreached 0900h-0A3Fh (320), ..." (with its line end).
std::string byte_summary(const gen_state& st);
// 10,240 for 10240: the counts of the summaries.
std::string grouped_count(std::size_t n);

// run.cpp: the whole program, command line to exit status.
int vendrik_main(int argc, char** argv);
// help.cpp: the text of --help.
extern const char vendrik_full_help[];
