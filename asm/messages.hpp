// Every message text talma prints, in one table: the errors a source line
// queues (each ends with a newline and becomes one error line), and the
// run's own messages. The code names a text by its `msg`; the manual-page
// test reads this table, so a text and its manual entry cannot drift apart.
// Texts with printf fields are formatted by their caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

enum class msg : std::uint8_t {
    // statement fields and the pass engine
    invalid_label,
    extra_character,
    opcode_error,
    multi_defined,
    phase_between,
    phase_lost,
    // directives
    undefined_label,
    equ_need_label,
    rp_too_large,
    reserved,
    delimiter,
    internal_directives,
    // include files
    include_not_found,
    include_unreadable,
    include_loop,
    include_too_deep,
    // operand values
    decimal_number,
    binary_number,
    operand_blank,
    invalid_character,
    empty_character,
    unterminated_string,
    paren_required,
    // register operands
    register_number_too_large,
    pair_not_allowed,
    register_name,
    // the instruction encoder
    need_comma_capital,
    need_comma,
    nedd_comma,
    need_paren,
    must_immediate,
    must_indirect,
    value_too_large,
    need_pair,
    must_working,
    register_value_too_large,
    both_pairs,
    second_must_pair,
    need_register_operand,
    label_undefined,
    branch_out_of_range,
    // the run
    source_open,
    object_open,
    listing_open,
    object_write,
    listing_write,
    depend_open,
    depend_write,
    console_write,
    symbol_overflow,
    memory_node,
    memory_storage,
    no_more_input,
    argument_ignored,
    option_needs_value,
    option_separate,
};

// message_texts[m] is the text of msg m; one row per line, as the manual-page
// test reads them.
inline constexpr const char* message_texts[] = {
    "invalid label\n",
    "extra character after statement\n",
    "opcode error\n",
    "Multi defined label\n",
    "Phase error between phases at %04X (%s:%04X)\n",
    "Phase error (symbol lost in table) at %04X (%s)\n",
    "Undefined label\n",
    "equ need label\n",
    "register pointer value too large\n",
    "reserved for future\n",
    "delimitter error\n",
    "Internal error in dirctives\n",
    "include file not found: %s\n",
    "include file cannot be read: %s\n",
    "include loop: %s\n",
    "include nesting too deep: %s\n",
    "decimal number error\n",
    "binary number error\n",
    "operand is blank\n",
    "invalid character in operand\n",
    "empty character\n",
    "unterminate string\n",
    ") required\n",
    "register number too large\n",
    "register pair not allowed.\n",
    "register name error\n",
    "Need comma\n",
    "need comma\n",
    "nedd comma\n",
    "need )\n",
    "must immediate\n",
    "must indirect\n",
    "value too large\n",
    "need register pair\n",
    "opr must r0-r15\n",
    "register value too large\n",
    "both register pair not allowed\n",
    "2nd opr must register pair\n",
    "need register operand\n",
    "operand label undefined\n",
    "branch out of range\n",
    "source file '%s' open error\n",
    "object file '%s' open error\n",
    "listing file '%s' open error\n",
    "object file '%s' write error\n",
    "listing file '%s' write error\n",
    "dependency file '%s' open error\n",
    "dependency file '%s' write error\n",
    "standard output write error\n",
    "symbol table overflow\n",
    "*** Memory overflow for string node\n",
    "*** Memory overflow for string storage\n",
    "no more input\n",
    "talma: argument '%s' ignored: options begin with '-'\n",
    "talma: option %s needs a value\n",
    "option seperate by comma\n",
};
static_assert(std::size(message_texts) == static_cast<std::size_t>(msg::option_separate) + 1,
              "one text for every message");

constexpr const char* message(msg m) { return message_texts[static_cast<std::size_t>(m)]; }
