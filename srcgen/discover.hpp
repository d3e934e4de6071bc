// vendrik -aFILE: a first description file drafted from the bytes alone.
//
// The analysis reads what the trace found and proposes the lines a user
// would otherwise find by reading the generated source: entry points at the
// start of a loaded block and in its jump slots, tables of code addresses
// (a pair loaded with the table's address, read with LDC/LDCI, entered
// through JP @rr or CALL @rr), texts read through a pair, routines that take
// inline bytes after their CALL, and FFh fill. Each proposal is `sure` or
// `likely`; sure ones are applied and the trace runs again until no new one
// turns up, likely ones are written to the draft only, commented out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "srcgen.hpp"

enum class proposal_kind : std::uint8_t { entry, codeptr, text, bytes, inline_count, inline_to, rows, dataptr };

struct proposal {
    proposal_kind kind = proposal_kind::entry;
    std::uint16_t first = 0;  // the range's first address, the entry, or the INLINE routine
    std::uint16_t last = 0;   // the range's last address (included)
    std::uint16_t count = 0;  // INLINE a n: n; CODEPTR: its targets
    std::uint8_t stop = 0;    // INLINE a TO xx: xx
    std::uint8_t keys = 0;    // ROWS a-b n: n, the key bytes before each row's address
    bool sure = false;
    bool rows = false;  // BYTES of a table of rows of a key byte and a code address
    bool piece = false;  // a later line of one table (its words of labels only between them)
    unsigned round = 0;  // the round that proposed it
    std::string evidence;  // what the bytes showed, for the comment after the line
};

// What the analysis leaves for the draft and the summary line.
struct discovery {
    std::string given_text;      // the -i file as it was read ("" without -i)
    bool given_load = false;     // it has a LOAD line
    std::uint16_t given_load_adr = 0;
    std::uint32_t given_load_line = 0;
    std::vector<proposal> found;  // in the order found; the draft sorts them
    unsigned rounds = 0;          // traces run before nothing new was found
    // The -s start points that the draft names as ENTRY lines (loaded, outside
    // the vector table, and no ENTRY of the given file yet), in address order.
    std::vector<std::uint16_t> start_points;
};

// discover_draft.cpp: the draft's text: the given file, then a LOAD line
// where the image was placed by -l alone (or by an -l that won over the
// given LOAD, which then stands commented out), then the proposals in
// address order, the likely ones commented out.
std::string draft_text(const gen_state& st, const discovery& dis);
// The console line: "analysis: 3 pointer tables, 41 entries, ...; code N of M bytes".
std::string summary_line(const gen_state& st, const discovery& dis);
