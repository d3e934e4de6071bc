// The seeded benchmark inputs, shared by the generator programs and the
// micro-benchmarks: the same seed gives the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A realistic talma source of exactly `lines` lines (at least 40) that
// assembles without a message: every instruction class and form, every
// directive but .MACRO, .ENDM and .INCLUDE (which are reported by design),
// labels every few lines, references backward and forward, comments, .EQU
// register names and constants.
std::string generate_source(std::uint64_t lines, std::uint64_t seed);
// The same length of source in the style written for other assemblers, in
// which nearly every value is an expression (label arithmetic, HIGH/LOW,
// "$", shifts and masks, registers as numbers, Zilog's indexed form); it
// too assembles without a message.
std::string generate_expression_source(std::uint64_t lines, std::uint64_t seed);

// The sparse shape: a program that fills the 64 KiB (about 30,000 lines)
// with a label every 50 lines, the size of the largest real Z8 program.
std::string generate_sparse_program();

// 64 KiB of dense code in which almost every instruction is a CALL, JP cc or
// JR cc to a target no other instruction names, most of them inside earlier
// instructions: tens of thousands of start points, most below the current path.
std::vector<std::uint8_t> worst_image(std::uint64_t seed);

// 64 KiB of random bytes.
std::vector<std::uint8_t> random_image(std::uint64_t seed);
