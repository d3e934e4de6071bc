// quorra, the linear disassembler listing: the vector table of an image as
// data words, then every instruction from the reset address 000Ch on, up to
// the last byte of the image that is neither 00h nor FFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"
#include "z8dec.hpp"

struct quorra_options {
    std::string bin_name;       // the image file, argument 1
    decoder_settings settings;  // rp_offset from "nn", srp_track from -r; plain targets
    bool opt_file = false;      // -f: the listing goes to the ".LIS" file
};

// Reads the arguments after the program name. Returns false when there is none
// (the usage text is due). Only the second and third arguments are options.
bool parse_command_line(const std::vector<std::string>& args, quorra_options& options);

// The whole listing of `image` (at most IMAGE_SIZE bytes), line by line into
// `out` as the lines are produced. Bytes past the end of the image read as FFh.
void list_image(const std::vector<std::uint8_t>& image, decoder_settings& settings, out_sink& out);

// The program: banner, arguments, files, listing. Returns the exit status.
int run_quorra(int argc, char** argv);

// The text of --help (help.cpp).
extern const char quorra_full_help[];
