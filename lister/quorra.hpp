// quorra, the linear disassembler listing: the vector table of an image as
// data words, then every instruction from the reset address 000Ch on, up to
// the last byte of the image that is neither 00h nor FFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "describe.hpp"
#include "image.hpp"
#include "runner.hpp"
#include "z8dec.hpp"

struct quorra_options {
    std::string bin_name;       // the image file, argument 1
    decoder_settings settings;  // rp_offset from "nn", srp_track from -r; plain targets
    bool opt_file = false;      // -f: the listing goes to the ".LIS" file
    // Beyond the plain listing, wherever they stand: -lXXXX (load address),
    // -iFILE or -i FILE (description file).
    bool opt_load = false;
    std::uint16_t load = 0;
    std::string desc_name;
    bool desc_name_missing = false;  // -i was the last argument
    std::string option_error;     // -l without a good address: the run stops (stderr)
    std::string option_warnings;  // arguments that are ignored (stderr)
};

// Reads the arguments after the program name. Returns false when there is none
// (the usage text is due). Only the second and third arguments are options.
bool parse_command_line(const std::vector<std::string>& args, quorra_options& options);

// The whole listing of `image` (at most IMAGE_SIZE bytes), line by line into
// `out` as the lines are produced. Bytes past the end of the image read as FFh.
void list_image(const std::vector<std::uint8_t>& image, decoder_settings& settings, out_sink& out);

// The listing of a described image (a load address, Intel HEX or a
// description file): only the loaded addresses, the vector lines only where
// the vector table is loaded, declared data as data lines of up to eight
// bytes, a "name:" line before each named address and the COMMENT lines.
// The listing's warnings ("FILE:LINE: warning: ...\n") go to `warnings`.
void list_described(const loaded_image& img, const description& desc, const attr_table& attrs,
                    decoder_settings& settings, out_sink& out, std::vector<std::string>& warnings);

// The program: banner, arguments, files, listing. Returns the exit status.
int run_quorra(int argc, char** argv);

// The text of --help (help.cpp).
extern const char quorra_full_help[];
