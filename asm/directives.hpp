// The directives, one row each: name, code, listing form and handler. A new
// directive is a row here and its handler in directives.cpp; the opcode table
// (fields.hpp) takes its directive rows from this table, in this order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "listing.hpp"

struct assembler;


// Performs the directive of a.stmt; returns where it stopped reading the
// operand (the pass engine reports anything left over). `shown` receives the
// value that the value form lists.
using directive_handler = std::size_t (*)(assembler& a, std::uint16_t& shown);

std::size_t directive_org(assembler& a, std::uint16_t& shown);
std::size_t directive_equ(assembler& a, std::uint16_t& shown);
std::size_t directive_end(assembler& a, std::uint16_t& shown);
std::size_t directive_setrp(assembler& a, std::uint16_t& shown);
std::size_t directive_macro(assembler& a, std::uint16_t& shown);
std::size_t directive_endm(assembler& a, std::uint16_t& shown);
std::size_t directive_include(assembler& a, std::uint16_t& shown);
std::size_t directive_skipped(assembler& a, std::uint16_t& shown);
std::size_t directive_byte(assembler& a, std::uint16_t& shown);
std::size_t directive_word(assembler& a, std::uint16_t& shown);
std::size_t directive_ascii(assembler& a, std::uint16_t& shown);
std::size_t directive_list(assembler& a, std::uint16_t& shown);
std::size_t directive_nolist(assembler& a, std::uint16_t& shown);
std::size_t directive_page(assembler& a, std::uint16_t& shown);
std::size_t directive_title(assembler& a, std::uint16_t& shown);
std::size_t directive_reserve(assembler& a, std::uint16_t& shown);
std::size_t directive_fill(assembler& a, std::uint16_t& shown);
std::size_t directive_align(assembler& a, std::uint16_t& shown);
std::size_t directive_asciz(assembler& a, std::uint16_t& shown);
std::size_t directive_set(assembler& a, std::uint16_t& shown);
std::size_t directive_end_operand(assembler& a, std::uint16_t& shown);
std::size_t directive_if(assembler& a, std::uint16_t& shown);
std::size_t directive_ifdef(assembler& a, std::uint16_t& shown);
std::size_t directive_ifndef(assembler& a, std::uint16_t& shown);
std::size_t directive_else(assembler& a, std::uint16_t& shown);
std::size_t directive_elseif(assembler& a, std::uint16_t& shown);
std::size_t directive_endif(assembler& a, std::uint16_t& shown);
std::size_t directive_rept(assembler& a, std::uint16_t& shown);
std::size_t directive_endr(assembler& a, std::uint16_t& shown);
std::size_t directive_exitm(assembler& a, std::uint16_t& shown);

struct directive_row {
    const char* name;
    std::uint8_t code;  // the row's place in the table plus one
    listing_form form;
    directive_handler run;
};

// Searched in this order; the first row whose name matches wins, so the
// second ".END" is never matched. The empty name is what an empty opcode text
// matches, and every statement inside .MACRO/.ENDM is performed as that row.
inline constexpr directive_row directive_table[] = {
    {".ORG", 1, listing_form::address, directive_org},
    {".EQU", 2, listing_form::value, directive_equ},
    {".END", 3, listing_form::address, directive_end},
    {".SETRP", 4, listing_form::address, directive_setrp},
    {".MACRO", 5, listing_form::bare, directive_macro},
    {".ENDM", 6, listing_form::bare, directive_endm},
    {".INCLUDE", 7, listing_form::address, directive_include},
    {"", 8, listing_form::bare, directive_skipped},
    {".BYTE", 9, listing_form::address, directive_byte},
    {".WORD", 10, listing_form::address, directive_word},
    {".ASCII", 11, listing_form::address, directive_ascii},
    {".END", 12, listing_form::address, directive_skipped},
    {"INCLUDE", 13, listing_form::address, directive_include},
    {".LIST", 14, listing_form::address, directive_list},
    {"LIST", 15, listing_form::address, directive_list},
    {".NOLIST", 16, listing_form::address, directive_nolist},
    {"NOLIST", 17, listing_form::address, directive_nolist},
    {".PAGE", 18, listing_form::address, directive_page},
    {"PAGE", 19, listing_form::address, directive_page},
    {".TITLE", 20, listing_form::address, directive_title},
    {"TITLE", 21, listing_form::address, directive_title},
    {".DS", 22, listing_form::address, directive_reserve},
    {".FILL", 23, listing_form::address, directive_fill},
    {".ALIGN", 24, listing_form::address, directive_align},
    {".ASCIZ", 25, listing_form::address, directive_asciz},
    {".SET", 26, listing_form::value, directive_set},
    {"END", 27, listing_form::address, directive_end_operand},
    // conditional assembly: dir_if_first to dir_if_last
    {".IF", 28, listing_form::bare, directive_if},
    {"IF", 29, listing_form::bare, directive_if},
    {".IFDEF", 30, listing_form::bare, directive_ifdef},
    {"IFDEF", 31, listing_form::bare, directive_ifdef},
    {".IFNDEF", 32, listing_form::bare, directive_ifndef},
    {"IFNDEF", 33, listing_form::bare, directive_ifndef},
    {".ELSE", 34, listing_form::bare, directive_else},
    {"ELSE", 35, listing_form::bare, directive_else},
    {".ELSEIF", 36, listing_form::bare, directive_elseif},
    {"ELSEIF", 37, listing_form::bare, directive_elseif},
    {".ENDIF", 38, listing_form::bare, directive_endif},
    {"ENDIF", 39, listing_form::bare, directive_endif},
    // macros (a labelled .MACRO or MACRO begins a definition) and .REPT
    {"MACRO", 40, listing_form::bare, directive_macro},
    {"ENDM", 41, listing_form::bare, directive_endm},
    {".REPT", 42, listing_form::address, directive_rept},
    {"REPT", 43, listing_form::address, directive_rept},
    {".ENDR", 44, listing_form::bare, directive_endr},
    {"ENDR", 45, listing_form::bare, directive_endr},
    {".EXITM", 46, listing_form::bare, directive_exitm},
    {"EXITM", 47, listing_form::bare, directive_exitm},
};
inline constexpr std::size_t directive_count = std::size(directive_table);

// Directive codes the pass engine itself gives: an empty statement (no row;
// the raw line is listed), and a statement skipped inside .MACRO/.ENDM.
inline constexpr std::uint8_t dir_empty = 0;
inline constexpr std::uint8_t dir_skipped = 8;
inline constexpr std::uint8_t dir_macro = 5;
inline constexpr std::uint8_t dir_endm = 6;
inline constexpr std::uint8_t dir_equ = 2;
// The code of the first row named `name`.
constexpr std::uint8_t directive_code(std::string_view name) {
    for (const directive_row& row : directive_table)
        if (name == row.name) return row.code;
    return 0;
}
inline constexpr std::uint8_t dir_byte = directive_code(".BYTE");
inline constexpr std::uint8_t dir_word = directive_code(".WORD");
inline constexpr std::uint8_t dir_reserve = directive_code(".DS");
inline constexpr std::uint8_t dir_set = directive_code(".SET");

// The names other Z8 assemblers give the same directives, matched in the
// opcode field only (a word in column 1 stays a label) and in any case:
// each is looked up as the row of the directive it names.
struct directive_alias {
    const char* name;
    std::uint8_t code;
};
inline constexpr directive_alias directive_aliases[] = {
    {"ORG", 1},           {"EQU", dir_equ},         {"DB", dir_byte},         {".DB", dir_byte},
    {"DEFB", dir_byte},   {"DW", dir_word},         {".DW", dir_word},        {"DEFW", dir_word},
    {"DS", dir_reserve},  {"DEFS", dir_reserve},    {".BLKB", dir_reserve},   {"SET", dir_set},
};
// The directives of conditional assembly, which are performed also inside
// a branch that is not assembled; the first three open a block.
inline constexpr std::uint8_t dir_if_first = directive_code(".IF");
inline constexpr std::uint8_t dir_if_opens_last = directive_code("IFNDEF");
inline constexpr std::uint8_t dir_if_last = directive_code("ENDIF");
constexpr bool is_conditional(std::uint8_t code) { return code >= dir_if_first && code <= dir_if_last; }
// The rows a macro definition and a .REPT body begin and end with.
inline constexpr std::uint8_t dir_macro_plain = directive_code("MACRO"), dir_endm_plain = directive_code("ENDM");
inline constexpr std::uint8_t dir_rept = directive_code(".REPT"), dir_rept_plain = directive_code("REPT");
inline constexpr std::uint8_t dir_endr = directive_code(".ENDR"), dir_endr_plain = directive_code("ENDR");
constexpr bool begins_macro(std::uint8_t code) { return code == dir_macro || code == dir_macro_plain; }
constexpr bool ends_macro(std::uint8_t code) { return code == dir_endm || code == dir_endm_plain; }
constexpr bool begins_repeat(std::uint8_t code) { return code == dir_rept || code == dir_rept_plain; }
constexpr bool ends_repeat(std::uint8_t code) { return code == dir_endr || code == dir_endr_plain; }

constexpr bool codes_follow_rows() {
    for (std::size_t i = 0; i < directive_count; ++i)
        if (directive_table[i].code != i + 1) return false;
    return directive_table[dir_skipped - 1].name[0] == '\0' && directive_table[dir_macro - 1].run == directive_macro &&
           directive_table[dir_endm - 1].run == directive_endm && directive_table[dir_equ - 1].run == directive_equ &&
           directive_table[dir_set - 1].run == directive_set && directive_table[dir_byte - 1].run == directive_byte &&
           directive_table[dir_word - 1].run == directive_word && directive_table[dir_reserve - 1].run == directive_reserve &&
           directive_table[dir_if_first - 1].run == directive_if &&
           directive_table[dir_if_opens_last - 1].run == directive_ifndef &&
           directive_table[dir_if_last - 1].run == directive_endif &&
           directive_table[dir_macro_plain - 1].run == directive_macro &&
           directive_table[dir_endm_plain - 1].run == directive_endm &&
           directive_table[dir_rept - 1].run == directive_rept && directive_table[dir_rept_plain - 1].run == directive_rept &&
           directive_table[dir_endr - 1].run == directive_endr && directive_table[dir_endr_plain - 1].run == directive_endr;
}
static_assert(codes_follow_rows(), "a directive's code is its row's place plus one");

// The row of a directive code; nullptr for dir_empty and for a code no row has.
inline const directive_row* directive_of(std::uint8_t code) {
    return code >= 1 && code <= directive_count ? &directive_table[code - 1] : nullptr;
}

// Performs the directive a.stmt.op_code; `equ_value` receives the value that
// the value listing form shows for .EQU.
std::size_t run_directive(assembler& a, std::uint16_t& equ_value);
