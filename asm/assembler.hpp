// talma, the Z8 cross assembler: the per-run state record and the pass
// engine's entry points. The rooms have their own headers: text.hpp (character
// classes, formatting), sink.hpp (outputs), symbols.hpp (the symbol table),
// fields.hpp (fields and the opcode table), values.hpp (operand parsers),
// hexout.hpp (the object writer), listing.hpp (the listing writer),
// directives.hpp (the directive table).
//
// Everything a run needs lives in one `assembler` record that is passed by
// reference; there are no mutable globals, so each test starts from a fresh one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fields.hpp"
#include "conditional.hpp"
#include "hexout.hpp"
#include "line_source.hpp"
#include "listing.hpp"
#include "macros.hpp"
#include "messages.hpp"
#include "plan.hpp"
#include "sink.hpp"
#include "symbols.hpp"
#include "text.hpp"

// ---------------------------------------------------------------------------
// How a run of the passes ended. The library never ends the process: it
// returns one of these, and the main routine (run.cpp) alone turns it into
// a message and an exit status.
enum class run_end : std::uint8_t {
    done,               // both passes ran (the source may have errors)
    symbol_table_full,  // pass 1 found no memory for a symbol
    no_memory_node,     // no memory for a queued message's place
    no_memory_storage,  // no memory for a message's text, or for anything else
    plan_differs,       // the plan check found a plan that differs (at a.end_line)
};

// Error queue. Pass 2 only: messages are queued while a statement is handled
// and printed under its listing line by err_flush.

void err_queue(assembler& a, std::string_view text);  // text ends with "\n"
inline void err_queue(assembler& a, msg m) { err_queue(a, message(m)); }
// The field scanners' messages of a plan (its SCAN_ bits), in the order the
// scanners meet them.
void queue_scan_messages(assembler& a, std::uint8_t scan_bits);
// err_flush: see listing.hpp.

// Ends the run early with `why` (the first reason stays): the passes stop
// after the current line, and nothing more is written to the outputs.
void stop_run(assembler& a, run_end why);

// ---------------------------------------------------------------------------
// The bytes of one statement. An instruction makes one to three; a data
// directive one or two per item or character, so a long line makes many.
// The room only grows, to what the largest statement needs, and is kept
// from statement to statement.
struct code_buffer {
    void clear() { count = 0; }
    void push_back(std::uint8_t b) {
        if (count == room) grow(count + 1);
        bytes[count++] = b;
    }
    void assign(std::size_t n, std::uint8_t b) {
        if (n > room) grow(n);
        if (n) std::memset(bytes.get(), b, n);  // no room is allocated before the first byte
        count = n;
    }
    void assign(std::initializer_list<std::uint8_t> list) {
        if (list.size() > room) grow(list.size());
        std::copy(list.begin(), list.end(), bytes.get());
        count = list.size();
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
    const std::uint8_t* begin() const { return bytes.get(); }
    const std::uint8_t* end() const { return bytes.get() + count; }

private:
    // Room for at least `n` bytes, twice as much as before (std::bad_alloc
    // when there is none). Called once or twice a run, so kept out of the
    // callers: the encoders' assign is then a few stores in place.
    [[gnu::noinline]] void grow(std::size_t n) {
        std::size_t bigger = room ? 2 * room : 256;
        while (bigger < n) bigger *= 2;
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bigger]);
        if (count) std::memcpy(grown.get(), bytes.get(), count);
        bytes = std::move(grown);
        room = bigger;
    }
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t count = 0;
    std::size_t room = 0;
};


// A build with -DZ8_PLAN_CHECK=ON checks the plans in every run (the
// tests' sanitizer build does); otherwise only where a caller asks.
#ifndef TALMA_PLAN_CHECK
#define TALMA_PLAN_CHECK false
#endif

// ---------------------------------------------------------------------------
// Option flags.

struct options {
    bool opt_console = false;  // c: listing, errors and symbol list on the console
    bool opt_nolist = false;   // c, o: no listing file
    bool opt_noobj = false;    // l: no object file
    bool opt_symlist = false;  // s: symbol list after pass 2
    bool opt_trunc = false;    // t: listing lines cut at 79 columns
    bool opt_rcase = false;    // r: only lower-case r0-r15 are working registers
    bool opt_stderr = false;   // e: every error also on standard error, as FILE:LINE: error: TEXT
    bool opt_depend = false;   // -M: a make rule of the source and its include files in SOURCE.d
};

// ---------------------------------------------------------------------------
// The per-run state record.

struct assembler {
    options opt;

    // per pass
    int pass = 1;
    bool macro_skip = false;
    std::uint32_t line_no = 0;  // number of the line last read; the first line is 1
    std::uint16_t loc = 0;      // address of the current statement's first byte
    std::uint16_t rp_base = 0;  // register-pointer base (low four bits always 0)
    // listing control (.LIST, .NOLIST, .PAGE)
    bool list_off = false;         // .NOLIST: lines are not listed (those with messages are)
    bool list_expansions = true;   // .NOLIST MACRO clears it: expanded lines are not listed
    bool list_this = false;        // the .NOLIST line itself is listed
    bool page_after = false;       // .PAGE: a form feed after this line
    // The routine local labels (".loop") belong to: the record of the last
    // label of code or data (not one of .EQU or .SET) that does not start
    // with "."; none before the first one.
    const symbol* routine = nullptr;
    // The routine's label as written, where the record found for it holds
    // another name (names are compared on 32 characters, so a longer label
    // may find the record of another name with the same start): local labels
    // take the label's own text then, in both passes alike.
    std::string routine_text;
    bool routine_by_text = false;
    std::vector<symbol*> set_records;   // the records .SET made, undefined again when pass 2 starts

    // per line
    // The line without its line end: a view of the source text (or of
    // line_store, for a statement handed over on its own).
    std::string_view line;
    std::string line_store;
    std::size_t scan_pos = 0;   // where field scanning stopped in line: the listing's last column
    statement stmt;
    symbol* label_sym = nullptr;
    bool label_defined = false;  // label_sym has SYM_DEFINED already: pass 1 made it so, or pass 2 found it so
    // Pass 1's record of a line whose label is already defined and takes no
    // record of its own (define_label): in no table.
    symbol repeated_label;
    // Per name (index entry - 1): a definition took no record of its own;
    // an .EQU line defines it. A name with both has pass 1 run again with a
    // record for every definition (`every_label_record`).
    std::vector<bool> label_repeated, label_equated;
    bool repeats_equated = false;
    bool every_label_record = false;
    code_buffer code_bytes;     // the statement's bytes
    std::uint16_t reserved = 0; // bytes the statement passes over without writing them (.DS)
    std::string label_name;     // a local label's whole name (its routine's name, then the label)
    std::string local_name;     // the same for a local name in an operand
    listing_form form = listing_form::address;  // how pass 2 lists the statement
    std::uint16_t form_value = 0;               // the value the value form shows
    listing_state listing;

    // operand parse results
    symbol* cur_operand = nullptr;  // result of the parse made last; nullptr reads as value 0, flags 0
    symbol scratch;
    symbol hilo_scratch;
    symbol label_scratch;  // a label term's value and flags, as the index holds them
    // Some register symbol is named like a numbered register (R5, rr4):
    // only then does parse_reg look such a name up (note_register_symbol).
    bool numbered_register_symbols = false;
    // An expression is being read (parse_expression), and it has reported
    // a name without definition: once is enough.
    bool in_expression = false;
    bool undefined_reported = false;
    // Values that decide a size (parse_size_value): whether pass 1 knew
    // each, in the order read, and how many the current pass has read.
    std::vector<bool> size_values_known;
    std::size_t size_values_read = 0;

    // where the lines come from: the main source and its include files
    line_source source;
    cond_state cond;     // conditional assembly: the open blocks
    macro_state macros;  // the macros of this pass, and a definition being collected
    bool quiet = false;  // the current line reports nothing (a conditional inside a branch not assembled)
    bool special_lines = false;  // a definition is collected, a skip is on or a branch is not assembled (pass.cpp)
    // -D NAME[=VALUE]: names defined before each pass, and their records
    struct define {
        std::string name;
        std::uint16_t value = 1;
        symbol* record = nullptr;
    };
    std::vector<define> defines;

    // tables and queues
    symbol_table symbols;
    plan_store plans;                 // pass 1's plan of every line, for pass 2
    bool check_plans = TALMA_PLAN_CHECK;  // pass 2 checks every plan against the text (see plan.hpp)
    std::vector<std::string> errors;  // messages queued for the current statement
    std::uint64_t error_count = 0;    // messages reported in pass 2

    // how the run ends
    run_end end = run_end::done;
    std::uint32_t end_line = 0;  // the line at which it ended early

    // outputs
    hex_writer hex;
    sink console;  // standard output
    sink lst;      // listing file
    sink obj;      // object file
    sink diag;     // standard error: the error lines of option e
    std::string diag_name;  // the source's name as those lines give it
};

// ---------------------------------------------------------------------------
// Statements. The encoder (and run_directive in directives.hpp) take the
// operand pointer at the start of a.stmt.operand and return the position
// where they stopped reading it; the pass engine reports anything left over.

// Encodes an instruction of class 1 to 12 into a.code_bytes (which the pass
// engine has set to the single byte a.stmt.op_code).
std::size_t encode_insn(assembler& a);
// The size encode_insn gives an instruction of a.stmt whatever its operands
// name and whatever messages they raise, where that size follows from the
// class (and the opcode, and whether the operand starts with "@") alone: the
// no-operand class, the one-operand group but INC, DECW and INCW, JP, CALL,
// JR and DJNZ. Pass 1, which needs nothing but sizes, skips their operands:
// 5.2% fewer instructions (on the 100,000-line benchmark source), 3.0% and
// 3.6% less time in two paired runs of 31 and 41 on the 1,000,000-line one.
// LD, the arithmetic group, INC, LDE/LDC and LDEI/LDCI are sized from their
// registers and marks alone (encode.cpp, with its own figure); 0 for SRP,
// which moves the register pointer and is always encoded. A test checks it
// against the encoder for every instruction row and a table of operands.
std::size_t size_by_form(assembler& a);
// The name of the routine local labels belong to ("" before the first).
inline std::string_view routine_name(const assembler& a) {
    if (a.routine_by_text) return a.routine_text;
    return a.routine ? a.routine->name() : std::string_view();
}
// Reports "extra character after statement" when the encoder or directive
// stopped at `stopped_at` before the end of the operand.
void check_left_over(assembler& a, std::size_t stopped_at);

// ---------------------------------------------------------------------------
// The pass engine. The source is read whole before pass 1, and both passes
// walk that one text: a source that cannot be read twice (a pipe, a FIFO) or
// that changes on disk during the run assembles like any other.

// The whole source text. Held in a buffer of its own rather than a string,
// so that reading a source of many MiB writes its memory once, not twice
// (a string would be filled with zeros before the read).
struct source_text {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    std::string_view view() const { return {data.get(), size}; }
};

// Reads all of `f` into `text`.
enum class read_result : std::uint8_t { read, unreadable, no_memory };
read_result read_source(std::FILE* f, source_text& text);

// One pass over the whole of `text`, line by line. A line is everything up
// to its newline, whatever its length, and the last line may have none; each
// line adds 1 to a.line_no. Pass 2 takes the lines' plans from pass 1 when
// pass 1 ran over the same text, and makes them itself otherwise.
void run_pass(assembler& a, int pass, std::string_view text);
// Handles the line in a.line, planned as `plan`, in the current pass and
// moves loc past it.
void assemble_line(assembler& a, line_plan& plan);

// Runs a whole assembly over `source` held in memory, the way a run does
// between opening and closing the files: hex_init, pass 1, error_count := 0,
// pass 2, hex_end; returns how it ended. The outputs go to the sinks as they
// are set up (in tests, sinks without files keep their text). Does not print
// the symbol list, the error total or the free-memory line.
run_end assemble_source(assembler& a, std::string_view source);
