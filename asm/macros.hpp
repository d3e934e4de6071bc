// Macros and .REPT. A definition (NAME .MACRO P1,P2 up to .ENDM) and a
// .REPT body (up to its .ENDR) are collected line by line as text; a call
// and the .ENDR hand the line source an expansion: the body with each
// parameter replaced where it stands as a whole word and \@ by the number of
// the expansion, read once (a call) or n times (.REPT n).
//
// Macros are defined anew in each pass, in the same order, and the numbers
// of \@ start again with each pass, so both passes expand the same lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The lines all expansions of one pass may make together, the lines of the
// include files counted with them (each time a file is included); a call,
// .REPT or include that would make more is refused ("expansion limit
// reached"), so that no source grows without bound (a .REPT of 65,536 times
// 65,536 lines is refused, and so are files that include each other's
// neighbours a hundred times over, sixteen deep).
inline constexpr std::uint64_t max_expanded_lines = std::uint64_t{1} << 22;  // 4,194,304

struct macro_def {
    std::string name;
    std::vector<std::string> params;  // in upper case
    std::string body;  // its lines, each with its newline
    std::uint32_t lines = 0;
};

enum class collecting : std::uint8_t { nothing, macro, repeat };

struct macro_state {
    std::vector<macro_def> defs;
    std::unordered_map<std::string, std::uint32_t> by_name;  // upper-case name -> defs index
    // The definition or .REPT body being collected.
    collecting what = collecting::nothing;
    bool keep = false;            // the definition is kept at its end (it has no error)
    std::size_t frame = 0;        // the source's frames where it began
    std::uint32_t line = 0;       // the line that began it
    std::uint32_t nested = 0;     // .REPT lines inside a .REPT body, not yet ended
    std::uint32_t count = 0;      // .REPT: how often
    macro_def pending;
    std::uint64_t expanded = 0;   // lines the expansions of this pass made
    std::uint64_t line_limit = max_expanded_lines;  // (the fuzz target sets a smaller one)
    std::uint32_t serial = 0;     // the number \@ stands for in the last expansion
    // pass 1's .REPT counts in order (unknown_count: not known), which pass 2 takes
    std::vector<std::uint32_t> counts;
    std::size_t replayed = 0;
};

inline constexpr std::uint32_t unknown_count = 0xFFFFFFFFu;

struct assembler;

void macro_begin_pass(assembler& a);
// A labelled .MACRO line (not inside today's reserved skip, in a branch
// that is assembled): begins collecting its definition.
void macro_begin_definition(assembler& a);
// A line met while a definition or body is collected (a.stmt set, unless
// `comment`): kept as a body line, or it ends the collection.
void macro_collect(assembler& a, bool comment);
// An opcode that names no row: expands the macro of that name; false when
// there is none.
bool macro_call(assembler& a);
// The end of the frame on top of the source's stack: a definition begun in
// it and not ended is dropped, with "missing .ENDM" (or ".ENDR").
void macro_end_of_frame(assembler& a);
// Room for `lines` more lines of expansions and include files in this pass:
// counted, or refused with "expansion limit reached" (and every expansion
// around the current line ends).
bool expansion_room(assembler& a, std::uint64_t lines);
