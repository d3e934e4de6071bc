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

// 64 KiB of dense code in which almost every instruction is a CALL, JP cc or
// JR cc to a target no other instruction names, most of them inside earlier
// instructions: tens of thousands of start points, most below the current path.
std::vector<std::uint8_t> worst_image(std::uint64_t seed);

// 64 KiB of random bytes.
std::vector<std::uint8_t> random_image(std::uint64_t seed);
