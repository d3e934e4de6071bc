// Drives one statement through the encoder or the directive handler the way
// the pass engine does, without a source file: the fields are set directly,
// the results are read back as text ("1C 05") and as the queued messages.
#pragma once

#include <string>

#include "assembler.hpp"
#include "directives.hpp"
#include "values.hpp"

// Splits "LD R1,#5" into opcode and operand, looks the opcode up in the opcode
// table and sets a.stmt as the field scanners would.
inline void set_statement(assembler& a, const std::string& line) {
    // The fields are views of the line, held in the assembler as in a pass.
    a.line_store = line;
    a.line = a.line_store;
    const std::string_view text = a.line;
    const std::size_t blank = text.find(' ');
    a.stmt.opcode = text.substr(0, blank);
    a.stmt.operand = blank == std::string::npos ? std::string_view() : text.substr(blank + 1);
    const opcode_entry& row = find_opcode(a.stmt.opcode);
    a.stmt.op_class = row.op_class == class_end ? no_class : std::int16_t{row.op_class};
    a.stmt.op_code = static_cast<std::uint8_t>(row.code);
}

template <typename Bytes>
inline std::string bytes_text(const Bytes& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += strfmt("%02X", b);
    }
    return out;
}

inline std::string joined_errors(const assembler& a) {
    std::string out;
    for (const std::string& e : a.errors) out += e;
    return out;
}

// Performs one instruction or directive line in pass 2 (so messages are
// queued) and returns its bytes; the messages stay in a.errors, with the pass
// engine's report of left-over operand text at the end.
inline std::string perform(assembler& a, const std::string& line, std::uint16_t* equ_value = nullptr) {
    set_statement(a, line);
    a.errors.clear();
    std::size_t pos = 0;
    if (a.stmt.op_class == 0) {
        a.code_bytes.clear();
        std::uint16_t value = 0;
        pos = run_directive(a, value);
        if (equ_value) *equ_value = value;
    } else {
        a.code_bytes.assign(1, a.stmt.op_code);
        pos = encode_insn(a);
    }
    check_left_over(a, pos);
    return bytes_text(a.code_bytes);
}

// A label as pass 1 leaves it: defined at `value`.
inline symbol* define_label(assembler& a, const std::string& name, std::uint16_t value) {
    symbol* s = sym_add(a, name);
    sym_update(a, s, value, SYM_DEFINED);
    return s;
}
