// Conditional assembly: .IF, .IFDEF, .IFNDEF, .ELSE, .ELSEIF and .ENDIF
// (also without the dot), nested to any depth. The lines of a branch that
// is not assembled are listed bare and do nothing else: they define no
// label and report nothing.
//
// Both passes must take the same branches, or pass 2 would meet other lines
// than pass 1 planned: pass 1 keeps each decision it takes, and pass 2 takes
// them again in the same order. A condition pass 1 could not know (a name
// defined further down) is false in both passes, and an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct cond_level {
    std::uint32_t line = 0;    // of the line that opened it
    std::size_t frame = 0;     // the source's frames when it was opened: its file
    bool outer_active = true;  // the lines around the block are assembled
    bool taken = false;        // a branch of it has been chosen (or none may be)
    bool in_else = false;      // past its .ELSE
};

struct cond_state {
    std::vector<cond_level> levels;  // the open blocks, innermost last
    bool active = true;              // the current line's branch is assembled
    // Pass 1's decisions in order (0 false, 1 true, 2 not known), which pass 2 takes.
    std::vector<std::uint8_t> decisions;
    std::size_t replayed = 0;
};

struct assembler;

// A new pass: no block open; pass 1 forgets the decisions of a run before.
void cond_begin_pass(assembler& a);
// Whether the messages of the conditional directive `code` on the current
// line are reported: those of a block whose surroundings are assembled.
bool cond_reports(const assembler& a, std::uint8_t code);
// The end of the file (or other frame) on top of the source's stack: every
// block opened in it and still open is closed, with "missing .ENDIF".
void cond_end_of_frame(assembler& a);
