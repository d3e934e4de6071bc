// Helpers shared by the round-trip tests: decoding from a byte buffer,
// reading talma's listing and Intel HEX back, running the three programs on
// scratch files, and the operand-byte table of the exhaustive comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"
#include "run_program.hpp"
#include "z8dec.hpp"

namespace rt {

// Decodes the instruction in `bytes` as if it stood at `adr`; bytes past
// their end read as FFh.
insn decode_bytes(const std::vector<std::uint8_t>& bytes, std::uint16_t adr,
                  decoder_settings settings = {});

// The operand bytes of the exhaustive comparison: every register class
// (ports, 04h-0Fh, general registers, the E0h group, control registers),
// pairs even and odd, and branch displacements in both directions.
extern const std::vector<std::uint8_t> operand_bytes;

// The opcode bytes whose operand bytes the decoder names as 8-bit registers
// (reg_name), in the order byte2, byte3; working-register nibbles, pairs and
// immediates are not listed.
std::vector<std::uint8_t> register_fields(const std::vector<std::uint8_t>& bytes);
// True when one of those fields holds 04h-0Fh, which the decoder writes as
// R4-R15 under register pointer 0 and talma reads back as a working register.
bool names_working_register(const std::vector<std::uint8_t>& bytes);

// The bytes of one listing line of talma, keyed by its line number.
struct listed_line {
    std::uint32_t line = 0;
    bool has_address = false;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;  // as shown in the byte column (at most four)
    std::vector<std::string> errors;  // the "***** " lines under it, without the prefix
};
// Reads a listing as talma writes it; lines are in listing order.
std::vector<listed_line> parse_listing(const std::string& listing);

// An Intel HEX file read back into a 64 KiB memory; `written[a]` tells
// whether any record wrote address a. Records are applied in file order,
// and a record that runs past FFFFh continues at 0000h.
struct hex_image {
    bool ok = false;
    std::string error;
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(65536, 0);
    std::vector<bool> written = std::vector<bool>(65536, false);
    bool saw_end = false;
};
hex_image parse_intel_hex(const std::string& text);

// Runs srec_cat over `hex_path` into a binary; false (with a reason) when
// srec_cat is not installed or fails. `multiple` lets later records win
// over earlier ones at the same address.
std::string srec_cat_path();  // "" when srec_cat is not on PATH
bool srec_to_binary(const std::string& hex_path, const std::string& bin_path, bool multiple,
                    std::string& why);

// Start points of a corpus image: the lines of its .starts file as -sXXXX.
std::vector<std::string> start_options(const std::string& starts_text);

// Counts the lines of `text` that begin with `prefix`.
std::size_t count_lines_with(const std::string& text, const std::string& prefix);

// Image helpers.
std::string to_string(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> to_bytes(const std::string& text);

}  // namespace rt

namespace rt {

// One line of generated source or of a listing, placed at its address.
struct placed_line {
    std::uint16_t address = 0;
    bool instruction = false;
    std::string body;  // the instruction's text and note (instructions only)
    std::uint32_t line = 0;  // line number in the text, the first line is 1
};

// Walks vendrik's source over `image`, giving every instruction line its
// address (data lines advance by their bytes, an instruction by its length
// as decoded from the image). Fills `problem` when a label or data header
// does not stand at the address the walk has reached.
std::vector<placed_line> place_generated_source(const std::string& source,
                                                const std::vector<std::uint8_t>& image,
                                                std::string& problem);
// The instruction lines of quorra's listing with their addresses.
std::vector<placed_line> place_listing(const std::string& listing);
// The text with the "L" taken away before each four-digit target.
std::string without_label_prefix(const std::string& body);

}  // namespace rt
