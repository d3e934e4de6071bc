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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fields.hpp"
#include "hexout.hpp"
#include "listing.hpp"
#include "sink.hpp"
#include "symbols.hpp"
#include "text.hpp"

// ---------------------------------------------------------------------------
// Error queue. Pass 2 only: messages are queued while a statement is handled
// and printed under its listing line by err_flush.

void err_queue(assembler& a, std::string_view text);  // text ends with "\n"
// err_flush: see listing.hpp.

// Ends the process at once with `status` (memory exhausted): writes out what
// the sinks hold, so the files are left as far as they were written.
[[noreturn]] void end_run(assembler& a, int status);
// Installed as the terminate handler: where so little memory is left that
// the C++ runtime could not set aside its reserve for exceptions, a failed
// allocation cannot be thrown and ends in terminate instead; that is said as
// any other shortage is (status 1). Anything else aborts as before.
[[noreturn]] void shortage_at_terminate();

// ---------------------------------------------------------------------------
// The bytes of one statement. A line has at most 127 characters, and no
// statement makes more than two bytes for each character of its operand
// (.WORD 1,2 is three characters for four bytes, .BYTE 1,2 three for two),
// so a fixed buffer of 256 bytes holds any statement.
struct code_buffer {
    static constexpr std::size_t capacity = 256;
    std::uint8_t bytes[capacity];
    std::size_t count = 0;

    void clear() { count = 0; }
    void push_back(std::uint8_t b) {
        if (count < capacity) bytes[count++] = b;
    }
    void assign(std::size_t n, std::uint8_t b) {
        count = n < capacity ? n : capacity;
        for (std::size_t i = 0; i < count; ++i) bytes[i] = b;
    }
    void assign(std::initializer_list<std::uint8_t> list) {
        count = 0;
        for (const std::uint8_t b : list) push_back(b);
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
    const std::uint8_t* begin() const { return bytes; }
    const std::uint8_t* end() const { return bytes + count; }
};

// Where pass 1 found a line's fields (offsets and lengths in the line, at most
// 128), the position after them, and the opcode's class and code; and the
// line's length when it is a plain one (read as it stands in the text, with
// its newline), else 0, so pass 2 can cut it without searching the newline.
struct line_fields {
    std::uint8_t line_len = 0;
    std::uint8_t label_len = 0;
    std::uint8_t opcode_at = 0;
    std::uint8_t opcode_len = 0;
    std::uint8_t operand_at = 0;
    std::uint8_t operand_len = 0;
    std::uint8_t after = 0;
    std::int8_t op_class = 0;
    std::uint8_t op_code = 0;
};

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

    // per line
    // The line (piece) as read, with its newline when it has one: a view of
    // the source text, or of line_store when reading changed it (a CR dropped).
    std::string_view line;
    std::string line_store;
    std::uint8_t plain_len = 0;  // the line's length when a plain line (see line_fields), else 0
    std::size_t scan_pos = 0;   // where field scanning stands in line
    statement stmt;
    symbol* label_sym = nullptr;
    symbol* next_record = nullptr;  // pass 2: the record pass 1 made for the next label met
    code_buffer code_bytes;     // the statement's bytes
    bool pair_ok = false;       // a register pair may be written at this point
    listing_form form = listing_form::address;  // how pass 2 lists the statement
    std::uint16_t form_value = 0;               // the value the value form shows
    listing_state listing;

    // operand parse results
    bool extent_only = false;       // parse_value looks no name up (see parse_byte_value)
    symbol* cur_operand = nullptr;  // result of the parse made last; nullptr reads as value 0, flags 0
    symbol scratch;
    symbol hilo_scratch;

    // tables and queues
    symbol_table symbols;
    std::vector<line_fields> fields;     // pass 1's fields of each line (line_no - 1), for pass 2
    const char* fields_text = nullptr;   // the text they were found in
    std::vector<std::string> errors;  // messages queued for the current statement
    std::uint64_t error_count = 0;    // messages reported in pass 2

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
// JR and DJNZ. 0 for the others, whose size only encoding them tells. Pass 1,
// which needs nothing but sizes, skips their operands.
std::size_t size_by_form(const assembler& a);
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
    std::size_t newlines = 0;  // counted as the text came in

    std::string_view view() const { return {data.get(), size}; }
};

// Reads all of `f` into `text`; false when the file could not be read.
bool read_source(std::FILE* f, source_text& text);
// The newlines among `n` characters at `p`.
std::size_t count_newlines(const char* p, std::size_t n);

// The source text and where the next line starts.
struct source_reader {
    static constexpr std::size_t uncounted = static_cast<std::size_t>(-1);
    std::string_view text;
    std::size_t pos = 0;                // next byte of `text`
    std::size_t newlines = uncounted;   // in `text`, when known beforehand

    explicit source_reader(std::string_view whole) : text(whole) {}
    explicit source_reader(const source_text& read) : text(read.view()), newlines(read.newlines) {}
    void rewind() { pos = 0; }
};

// Makes a.line the next line: the characters up to and including the
// next newline, at most 127 (a longer line comes in pieces, each counted as a
// line) and adds 1 to a.line_no. A CR right before a newline is dropped.
// Returns false when the text reached its end during the read, so a last
// line without a newline is never assembled.
bool read_line(assembler& a, source_reader& src);

// One pass over `src` from its start.
void run_pass(assembler& a, int pass, source_reader& src);
// Handles the line in a.line in the current pass and moves loc past it.
void assemble_line(assembler& a);

// Runs a whole assembly over `source` held in memory, the way a run does
// between opening and closing the files: hex_init, pass 1, error_count := 0,
// pass 2, hex_end. The outputs go to the sinks as they are set up (in tests,
// sinks without files keep their text). Does not print the symbol list,
// the error total or the free-memory line.
void assemble_source(assembler& a, std::string_view source);
