// talma, the Z8 cross assembler: the per-run state record and the entry points
// that the pass engine, the field scanners, the operand parsers, the encoder,
// the directives and the output writers share.
//
// Everything a run needs lives in one `assembler` record that is passed by
// reference; there are no mutable globals, so each test starts from a fresh one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct assembler;

// ---------------------------------------------------------------------------
// Character classes. ASCII only: bytes above 7Fh are neither letters, digits
// nor name characters.

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_letter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The classes the scanners test character by character, as bits of one
// table entry per byte value, so that each test is a single load.
enum : std::uint8_t {
    CC_NAME = 0x01,         // letter, digit or "_"
    CC_BLANK = 0x02,        // blank or tab
    CC_LINE_END = 0x04,     // newline
    CC_COLON = 0x08,        // ":"
    CC_SEMICOLON = 0x10,    // ";"
    CC_QUOTE = 0x20,        // "'"
};

constexpr std::array<std::uint8_t, 256> char_classes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        if (is_letter(c) || is_digit(c) || c == '_') t[i] |= CC_NAME;
        if (is_blank(c)) t[i] |= CC_BLANK;
    }
    t['\n'] |= CC_LINE_END;
    t[':'] |= CC_COLON;
    t[';'] |= CC_SEMICOLON;
    t['\''] |= CC_QUOTE;
    return t;
}();

constexpr bool char_is(char c, std::uint8_t classes) {
    return (char_classes[static_cast<unsigned char>(c)] & classes) != 0;
}
constexpr bool is_name_char(char c) { return char_is(c, CC_NAME); }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Case-insensitive (ASCII) equality, as every name comparison of the assembler uses.
bool same_name(std::string_view a, std::string_view b);
// The same against a table's NUL-terminated name, without measuring it first.
bool same_name(std::string_view a, const char* b);

// printf-style formatting into a std::string (the formats are the program's own).
std::string strfmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same, appended to `out` (cheap when `out` is a buffer that is reused).
void strfmt_append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Longest label or name the assembler keeps; longer ones are cut.
constexpr std::size_t max_name_len = 32;

// ---------------------------------------------------------------------------
// Output sinks. Text is gathered in `text` and written to `file` in large
// pieces; with no file (tests) the text simply stays in `text`. A failed write
// is remembered in `failed` and decided on at the end of the run.

struct sink {
    std::FILE* file = nullptr;
    std::string text;
    bool failed = false;

    void put(std::string_view s);
    void flush();  // writes what is pending to `file` (no-op without one)
};

// ---------------------------------------------------------------------------
// Symbols. One record per label definition met in pass 1, in source order; the
// same record shape carries the result of every operand parse.

enum : std::uint16_t {
    SYM_DEFINED = 0x80,  // the value is known
    SYM_MULTI = 0x40,    // the name is defined on more than one line
    SYM_REG = 0x20,      // register name space (a name equated to a register)
    SYM_WREG = 0x10,     // a working register, usable in a 4-bit field
    SYM_PAIR = 0x08,     // written as a register pair
    SYM_EQU = 0x02,      // defined by .EQU
    SYM_ORG = 0x01,      // label of an .ORG line
};

// A record fills one 64-byte cache line exactly: a lookup that finds it
// costs one memory access, not two.
struct alignas(64) symbol {
    symbol* next = nullptr;  // next record in creation order
    std::string name;        // as written; lookups ignore case
    std::uint16_t value = 0;
    std::uint16_t flags = 0;
    std::uint32_t line = 0;  // line_no of the defining line in pass 1
    // Table records only: the record's position among the records of its
    // name, and the next record of the same name (both kept by the index).
    std::uint32_t rank = 0;
    bool in_table = false;
    symbol* next_same = nullptr;
};

// The table: records in creation order (never moved, never freed before the
// run ends) plus an index by case-folded name, so that a lookup costs O(1) on
// average. Per name the index knows that name's last record (the records
// of a name are linked by next_same) and the first one of each name space.
// Items in blocks that never move: an item's address stays valid for the
// whole run, and growing copies nothing (a vector would move every item and
// briefly hold the table twice).
template <typename T>
struct block_store {
    static constexpr std::size_t per_block = 1024;
    std::vector<std::unique_ptr<T[]>> blocks;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    T& operator[](std::size_t i) { return blocks[i / per_block][i % per_block]; }
    const T& operator[](std::size_t i) const { return blocks[i / per_block][i % per_block]; }
    T& emplace_back() {
        if (count % per_block == 0) blocks.push_back(std::make_unique<T[]>(per_block));
        return (*this)[count++];
    }
};

struct symbol_table {
    block_store<symbol> records;  // in creation order, from `head`
    symbol* head = nullptr;
    symbol* tail = nullptr;

    // An entry fills one cache line exactly, like a record.
    struct alignas(64) name_entry {
        std::string key;               // the name in upper case
        std::uint64_t hash = 0;
        symbol* last = nullptr;        // the name's newest record
        symbol* first_label = nullptr; // first label-space record, or none
        symbol* first_reg = nullptr;   // first register-space record, or none
    };
    // Open addressing over `entries`: a slot holds the upper half of the
    // name's hash and the entry's index + 1, or 0.
    block_store<name_entry> entries;
    std::vector<std::uint64_t> slots;
    // One bit per first character (case folded) and length (33 for any
    // longer) of the names that have a record in the register name space.
    // Register operands are looked up there at every use, and nearly all of
    // them (R5, RR4, SPL) name no symbol: a clear bit answers them without
    // hashing the name or probing the index.
    static constexpr std::size_t reg_filter_lengths = 34;
    std::array<std::uint64_t, 256 * reg_filter_lengths / 64> reg_filter{};
};

// Creates a record (value 0, flags 0, line = line_no) after the tail; nullptr
// when memory runs out. Does not look for an existing record of the name, but
// gives the first label-space record it had before, when `first_label_before`
// is not null (what sym_find(a, name, false) would have said; nullptr for none).
symbol* sym_add(assembler& a, std::string_view name, symbol** first_label_before = nullptr);
// First record of `name` (case ignored) in the register name space (`reg_space`)
// or the label name space; nullptr when there is none.
symbol* sym_find(const assembler& a, std::string_view name, bool reg_space);
// ORs `flags` into the record's flag word, keeping the index right when the
// record moves into the register name space (SYM_REG). Every change of a table
// record's SYM_REG bit must go through here; other bits may be set directly.
void sym_add_flags(assembler& a, symbol* s, std::uint16_t flags);
// Prints the symbol list to the listing file and/or the console.
void sym_list(assembler& a);

// ---------------------------------------------------------------------------
// Error queue. Pass 2 only: messages are queued while a statement is handled
// and printed under its listing line by err_flush.

void err_queue(assembler& a, std::string_view text);  // text ends with "\n"
void err_flush(assembler& a);

// Ends the process at once with `status` (memory exhausted): writes out what
// the sinks hold, so the files are left as far as they were written.
[[noreturn]] void end_run(assembler& a, int status);

// ---------------------------------------------------------------------------
// Intel HEX object writer state (pending record).

struct hex_writer {
    std::uint8_t rec_count = 0;
    std::uint16_t rec_addr = 0;
    std::uint16_t next_addr = 0;
    std::uint8_t rec_sum = 0;
    char rec_text[64];     // two hex digits per byte of the pending record (at most 32)
    bool any_written = false;  // has any byte been put since hex_init
};

void hex_init(assembler& a);
void hex_put(assembler& a, std::uint16_t addr, std::uint8_t byte);
void hex_flush(assembler& a);
void hex_end(assembler& a);

// ---------------------------------------------------------------------------
// The current statement's fields (filled by the field scanners).

// The three texts are views of a.line (which holds the line until the
// next one is read), so scanning a line copies none of it.
struct statement {
    std::string_view label;    // without its colon, at most 32 characters
    std::string_view opcode;   // exactly as written
    std::string_view operand;  // exactly as written, blanks inside quotes included
    std::int16_t op_class = 0;  // class of the matched opcode row; -1 when none matched
    std::uint8_t op_code = 0;   // code of the matched row (low byte)
};

// The bytes of one statement. A line has at most 127 characters, and no
// statement makes more bytes than its operand has characters (.BYTE 1,2 is
// three characters for two bytes), so a fixed buffer holds any statement.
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

struct opcode_entry {
    std::uint16_t code;
    const char* name;
    std::uint8_t op_class;  // 0xFF marks the end row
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
};

// ---------------------------------------------------------------------------
// Pass 1 found no memory for a symbol: the run ends with "symbol table overflow".
struct symbol_table_full {};

// The listing's text of the line number last listed ("%05u").
struct line_number_text {
    char digits[10];
    std::size_t size = 0;  // 0: none yet
    std::uint32_t value = 0;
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
    std::size_t scan_pos = 0;   // where field scanning stands in line
    statement stmt;
    symbol* label_sym = nullptr;
    symbol* next_record = nullptr;  // pass 2: the record pass 1 made for the next label met
    code_buffer code_bytes;     // the statement's bytes
    bool pair_ok = false;       // a register pair may be written at this point
    std::string list_line;      // the listing, error or continuation line being formatted (reused)
    // The statement's own listing line: line number (up to ten digits), 15
    // columns, then the fields with their padding (30 blanks at most) and the
    // rest, all taken from a line of at most 127 characters.
    struct {
        char text[512];
        std::size_t size = 0;
    } stmt_line;
    line_number_text line_text;

    // operand parse results
    bool extent_only = false;       // parse_value looks no name up (see parse_byte_value)
    symbol* cur_operand = nullptr;  // result of the parse made last; nullptr reads as value 0, flags 0
    symbol scratch;
    symbol hilo_scratch;

    // tables and queues
    symbol_table symbols;
    std::vector<std::string> errors;  // messages queued for the current statement
    std::uint64_t error_count = 0;    // messages reported in pass 2

    // outputs
    hex_writer hex;
    sink console;  // standard output
    sink lst;      // listing file
    sink obj;      // object file
};

// Value and flag word of the last parse result (none reads as 0 and 0).
inline std::uint16_t cur_value(const assembler& a) { return a.cur_operand ? a.cur_operand->value : 0; }
inline std::uint16_t cur_flags(const assembler& a) { return a.cur_operand ? a.cur_operand->flags : 0; }
// Makes a parse result of its own (a number, a register, a failed term) the
// current one, in a.scratch, and returns `pos`, the position after the term.
inline std::size_t set_scratch(assembler& a, std::uint16_t value, std::uint16_t flags, std::size_t pos) {
    a.scratch.value = value;
    a.scratch.flags = flags;
    a.cur_operand = &a.scratch;
    return pos;
}

// ---------------------------------------------------------------------------
// Field scanners and the opcode table.

extern const opcode_entry opcode_table[56];
// The row an opcode text matches (case ignored); the end row when none does.
const opcode_entry& find_opcode(std::string_view name);
void scan_label(assembler& a);
void scan_opcode(assembler& a);
void scan_operand(assembler& a);

// ---------------------------------------------------------------------------
// Operand parsers. Each reads a.stmt.operand from position `pos`, leaves its
// result in a.cur_operand and returns the position after what it read.

int first_kind(char c);  // 1 letter, 2 digit, 3 "$", 4 anything else
// Collects a name at `pos` (first character always taken, then name
// characters, at most 32 kept; an overlong name is passed over up to the next
// comma, blank or the end). `name` is a view of `text`. Returns the position after it.
std::size_t collect_name(std::string_view text, std::size_t pos, std::string_view& name);
std::size_t parse_value(assembler& a, std::size_t pos);
// A value that only fills bytes of the statement (an immediate, a .BYTE or
// .WORD item, the target of a jump, call or branch): the statement's size
// never depends on it, and pass 1 drops
// its bytes and messages, so in pass 1 only its extent is read and no name is
// looked up (the result is then "no symbol"). Pass 2 reads it as parse_value.
std::size_t parse_byte_value(assembler& a, std::size_t pos);
std::size_t parse_reg(assembler& a, std::size_t pos);
std::size_t parse_cond(assembler& a, std::size_t pos);

// ---------------------------------------------------------------------------
// Statements. Both take the operand pointer at the start of a.stmt.operand and
// return the position where they stopped reading it; the pass engine reports
// anything left over.

// Encodes an instruction of class 1 to 12 into a.code_bytes (which the pass
// engine has set to the single byte a.stmt.op_code).
std::size_t encode_insn(assembler& a);
// Performs the directive a.stmt.op_code; `equ_value` receives the value that
// the value listing form shows for .EQU.
std::size_t run_directive(assembler& a, std::uint16_t& equ_value);

// ---------------------------------------------------------------------------
// The pass engine. The source is read whole before pass 1, and both passes
// walk that one text: a source that cannot be read twice (a pipe, a FIFO) or
// that changes on disk during the run assembles like any other.

// Reads all of `f` into `text`; false when the file could not be read.
bool read_source(std::FILE* f, std::string& text);

// The source text and where the next line starts.
struct source_reader {
    std::string_view text;
    std::size_t pos = 0;  // next byte of `text`

    explicit source_reader(std::string_view whole) : text(whole) {}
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
// Sets a table record's value and ORs `flags` into its flag word (through sym_add_flags).
void sym_update(assembler& a, symbol* s, std::uint16_t value, std::uint16_t flags);

// Runs a whole assembly over `source` held in memory, the way a run does
// between opening and closing the files: hex_init, pass 1, error_count := 0,
// pass 2, hex_end. The outputs go to the sinks as they are set up (in tests,
// sinks without files keep their text). Does not print the symbol list,
// the error total or the free-memory line.
void assemble_source(assembler& a, std::string_view source);
