// The listing writer: the formatting of everything the listing file and the
// console show (statement lines, continuation lines, error lines, the symbol
// list, the total line).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct assembler;

// What a statement's listing line shows between the line number and the
// fields: the address and up to four of the statement's bytes, the value
// (.EQU), or nothing; or the raw line (comments, empty statements).
enum class listing_form : std::uint8_t { address, value, bare, raw };

// The writer's buffers, kept in the run's record and reused for every line.
struct listing_state {
    // The statement's own line (line number, 15 columns, the fields and the
    // rest of the line, its line end): `size` characters at `text`, formed
    // in place in the room of the sink that takes it.
    struct {
        char* text = nullptr;
        std::size_t size = 0;
    } stmt_line;
    std::string line;  // an error, continuation, symbol or total line being formed
    // A statement's line of up to `stage_line` characters, copied here to be
    // read in fixed pieces (listing.cpp): room for two pieces more (an
    // operand is read as two).
    static constexpr std::size_t stage_line = 128;
    static constexpr std::size_t stage_size = stage_line + 32;
    std::array<char, stage_size> stage{};
    // The last line number written, and its digits (and blanks up to a
    // piece of 16 characters, written over after them).
    struct number_text {
        std::uint32_t value = 0;
        std::size_t width = 5;
        std::array<char, 16> text{'0', '0', '0', '0', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    } number;
};

// Pass 2, after a statement: its line in the form a.form (value a.form_value),
// then its error lines (err_flush), then its continuation lines.
void list_statement(assembler& a);
// Prints and empties the error queue (pass 2 only).
void err_flush(assembler& a);
// Prints the symbol list to the listing file and/or the console.
void sym_list(assembler& a);
// The closing lines: the error total (listing and console) and the
// free-memory figure (console).
void list_total(assembler& a, std::uint64_t free_bytes);
