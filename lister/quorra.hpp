// quorra, the linear disassembler listing: the vector table of an image as
// data words, then every instruction from the reset address 000Ch on, up to
// the last byte of the image that is neither 00h nor FFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "z8dec.hpp"

// A Z8 program memory has 64 KiB; bytes of a file beyond that are no part of the image.
inline constexpr std::size_t max_image_size = 65536;

struct quorra_options {
    std::string bin_name;       // the image file, argument 1
    decoder_settings settings;  // rp_offset from "nn", srp_track from -r; plain targets
    bool opt_file = false;      // -f: the listing goes to the ".LIS" file
};

// Reads the arguments after the program name. Returns false when there is none
// (the usage text is due). Only the second and third arguments are options.
bool parse_command_line(const std::vector<std::string>& args, quorra_options& options);

// The listing file's name: the image name cut at the first "." of its last
// path component, followed by ".LIS".
std::string lis_name_for(const std::string& bin_name);

// Address of the last byte that is neither 00h nor FFh; 0 when there is none.
std::uint16_t find_last(const std::vector<std::uint8_t>& image);

// Appends the whole listing of `image` (at most max_image_size bytes) to `out`.
// Bytes past the end of the image read as FFh.
void list_image(const std::vector<std::uint8_t>& image, decoder_settings& settings, std::string& out);

// The program: banner, arguments, files, listing. Returns the exit status.
int run_quorra(int argc, char** argv);
