// The symbol table's interface: the records (one per label definition of
// pass 1, in source order) and the lookups. How the index is kept is the
// table's own business (symbols.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

struct assembler;

// Symbols. One record per label definition met in pass 1, in source order; the
// same record shape carries the result of every operand parse.

enum : std::uint16_t {
    SYM_DEFINED = 0x80,  // the value is known
    SYM_MULTI = 0x40,    // the name is defined on more than one line
    SYM_REG = 0x20,      // register name space (a name equated to a register)
    SYM_WREG = 0x10,     // a working register, usable in a 4-bit field
    SYM_PAIR = 0x08,     // written as a register pair
    SYM_SET = 0x04,      // defined by .SET: may be defined again
    SYM_EQU = 0x02,      // defined by .EQU
    SYM_ORG = 0x01,      // label of an .ORG line
};

// A record is half a cache line: the records of a big source take half the
// room. A name of up to eleven characters (nearly every one) is kept in the
// record itself; a longer one lives in the table's store, and the record
// holds its address.
struct alignas(32) symbol {
    std::uint16_t value = 0;
    std::uint16_t flags = 0;
    std::uint32_t line = 0;  // line_no of the defining line in pass 1
    // Table records only (kept by the index): the record's position in
    // creation order, its name's index entry (index + 1; 0 for a parse
    // result, which is in no table), and the position + 1 of the next record
    // of the same name (0: none).
    std::uint32_t order = 0;
    std::uint32_t entry = 0;
    std::uint32_t next_same = 0;
    static constexpr std::size_t short_name = 11;
    static constexpr std::uint8_t long_name = 0xFF;  // name_size of a name kept elsewhere
    std::uint8_t name_size = 0;
    char name_chars[short_name] = {};

    // The name as written; lookups ignore case.
    std::string_view name() const {
        if (name_size != long_name) return {name_chars, name_size};
        const std::string* kept = nullptr;
        std::memcpy(&kept, name_chars, sizeof kept);
        return *kept;
    }
};
static_assert(sizeof(symbol) == 32, "a symbol record fills half a cache line");
static_assert(sizeof(std::string*) <= symbol::short_name, "a long name's address fits where a short name goes");

// The table: records in creation order (never moved, never freed before the
// run ends) plus an index by case-folded name, so that a lookup costs O(1) on
// average. The records and the index live in `store`, which only symbols.cpp
// knows.
struct symbol_store;
struct symbol_table {
    symbol* head = nullptr;  // first record in creation order (the next ones: sym_next)
    symbol* tail = nullptr;
    std::unique_ptr<symbol_store> store;

    symbol_table();
    ~symbol_table();
    symbol_table(const symbol_table&) = delete;
    symbol_table& operator=(const symbol_table&) = delete;
};

// Creates a record (value = loc, flag word `flags`, line = line_no) after the
// tail; nullptr when memory runs out. Does not look for an existing record of
// the name, but gives the first label-space record it had before, when
// `first_label_before` is not null (what sym_find(a, name, false) would have
// said; nullptr for none). `flags` holds no SYM_REG.
symbol* sym_add(assembler& a, std::string_view name, symbol** first_label_before = nullptr, std::uint16_t flags = 0);
// The first label-space record of `name` when it has one (`made` false, no
// record made); else a new record as sym_add makes it (`made` true), or
// nullptr when memory runs out.
symbol* sym_add_unless_labelled(assembler& a, std::string_view name, bool& made, std::uint16_t flags = 0);
// Empties the table: every record and the index go.
void sym_clear(assembler& a);
// The record made after `s` (a table record), or nullptr after the last one.
symbol* sym_next(const assembler& a, const symbol* s);
// A table record's position in creation order (0 for the first), and the
// record at a position below the number of records made.
std::uint32_t sym_position(const symbol* s);
symbol* sym_record(const assembler& a, std::uint32_t position);
// First record of `name` (case ignored) in the register name space (`reg_space`)
// or the label name space; nullptr when there is none.
symbol* sym_find(const assembler& a, std::string_view name, bool reg_space);
// What a lookup in the label name space found: the record (nullptr: none),
// its position in creation order, and its value and flag word, all taken from
// the index without reading the record.
struct sym_answer {
    symbol* record = nullptr;
    std::uint32_t position = 0;
    std::uint16_t value = 0;
    std::uint16_t flags = 0;
};
sym_answer sym_lookup(const assembler& a, std::string_view name);
// The index keeps a copy of some records' value and flag word, so every
// change of a table record's value or flags goes through these three.
// ORs `flags` into the record's flag word, keeping the index right, also when
// the record moves into the register name space (SYM_REG).
void sym_add_flags(assembler& a, symbol* s, std::uint16_t flags);
// Sets a record's value and ORs `flags` into its flag word (as sym_add_flags).
void sym_update(assembler& a, symbol* s, std::uint16_t value, std::uint16_t flags);
// Sets a record's value and flag word, all but SYM_REG, which stays as it is.
void sym_assign(assembler& a, symbol* s, std::uint16_t value, std::uint16_t flags);
