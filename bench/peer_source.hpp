// The code/data map of a corpus image, taken from the program's original
// source. The corpus sources are written for another Z8 assembler:
//
//   %FF, %0800        hexadecimal (one or two digits a byte in .data, three
//                     or four a word, high byte first)
//   r0-r15, rr0-rr14  working registers; a plain number is an 8-bit register
//   NAME: / .local:   labels; one that starts with "." belongs to the label
//                     before it
//   .org a  .const NAME = v  .align n[, fill]  .repeat n ... .end
//   .data items       bytes, words, 'c', "text" with \r \n \0 \\ \" escapes,
//                     L"text" (a length byte before the text), label names (words)
//
// The walk needs no encoder of that syntax: it goes through the source in
// address order and takes each instruction's length from decoding the
// image's bytes at its address. Everything it meets is checked against the
// image and the labels, so that a walk that lost its way says so instead of
// producing a wrong map: each instruction must decode, with the source's
// mnemonic (a JR that the other assembler made a JP excepted) and, for a
// jump, call or branch, the source's target; every data item must equal the
// image's bytes; a label named M_XXXX must stand at XXXXh; no address may be
// produced twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code_map.hpp"

// One statement the walk placed: its address and length, what it is, and
// the source line (for looking at a walk).
struct peer_statement {
    std::uint16_t adr;
    std::uint32_t len;
    map_kind kind;  // MAP_CODE or MAP_DATA
    int line;
};

struct peer_label {
    std::string name;  // a local label as "OWNER.local"
    std::uint16_t adr;
    int line;
};

struct peer_walk {
    std::vector<peer_statement> statements;  // in source order
    std::vector<peer_label> labels;          // in source order
    std::vector<bool> produced = std::vector<bool>(65536, false);
};

// Walks one source (`name` is used in messages as NAME:LINE:) against the
// image and marks its bytes in `map`. Messages are appended to `errors`, one
// a line; false when there was one.
bool walk_peer_source(const std::string& text, const std::string& name, const loaded_image& image,
                      code_map& map, peer_walk& walk, std::string& errors);
