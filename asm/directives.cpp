// The directives: .ORG, .EQU, .END, .SETRP, the reserved .MACRO and .ENDM,
// .INCLUDE, and the data directives .BYTE, .WORD and .ASCII. Each runs the
// same way in both passes; only pass 2 reports messages.
#include "directives.hpp"
#include "messages.hpp"

#include "assembler.hpp"
#include "values.hpp"

std::size_t directive_org(assembler& a, std::uint16_t&) {
    // The value is taken as it stands, defined or not: in pass 1 a forward
    // reference gives 0.
    const std::size_t pos = parse_value(a, 0);
    a.loc = cur_value(a);
    if (a.label_sym) sym_update(a, a.label_sym, a.loc, SYM_ORG | SYM_DEFINED);
    return pos;
}

// A value, or else a register: a name equated to a register moves into the
// register name space and may stand wherever a register operand may.
std::size_t directive_equ(assembler& a, std::uint16_t& equ_value) {
    std::size_t pos = parse_value(a, 0, undefined_name::caller_judges);
    // Only a lone name may be a register: an expression never is one.
    if (!(cur_flags(a) & SYM_DEFINED) && !a.value_compound) pos = parse_reg(a, 0);
    const std::uint16_t flags = cur_flags(a);
    std::uint16_t value = cur_value(a);
    if (!(flags & SYM_DEFINED)) {
        err_queue(a, msg::undefined_label);
        value = 0;
    }
    if (a.label_sym) {
        // Never SYM_PAIR: a name equated to a pair is a single register.
        sym_update(a, a.label_sym, value, SYM_EQU | (flags & (SYM_DEFINED | SYM_REG | SYM_WREG)));
    } else {
        err_queue(a, msg::equ_need_label);
    }
    equ_value = value;
    return pos;
}

std::size_t directive_setrp(assembler& a, std::uint16_t&) {
    const std::size_t pos = parse_value(a, 0);
    const std::uint16_t value = cur_value(a);
    if (static_cast<std::int16_t>(value) > 255) err_queue(a, msg::rp_too_large);
    a.rp_base = value & 0xF0;
    return pos;
}

// .BYTE and .WORD: values separated by commas, no range check.
static std::size_t data_items(assembler& a, bool words) {
    std::size_t pos = 0;
    for (;;) {
        pos = parse_byte_value(a, pos);
        const std::uint16_t value = cur_value(a);
        if (words) a.code_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        a.code_bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        if (pos >= a.stmt.operand.size() || a.stmt.operand[pos] != ',') return pos;
        pos = skip_blanks(a.stmt.operand, pos + 1);
    }
}

// .ASCII 'text': one quoted string; a doubled quote stands for a quote. A
// string without its closing quote keeps the characters up to the end of the
// operand and is reported once.
std::size_t directive_ascii(assembler& a, std::uint16_t&) {
    const std::string_view text = a.stmt.operand;
    if (text.empty() || text[0] != '\'') {
        err_queue(a, msg::delimiter);
        return 0;
    }
    std::size_t pos = 1;
    for (;;) {
        if (pos >= text.size()) {
            err_queue(a, msg::delimiter);
            return pos;
        }
        if (text[pos] == '\'') {
            if (pos + 1 >= text.size() || text[pos + 1] != '\'') break;
            ++pos;  // first of a doubled quote
        }
        a.code_bytes.push_back(static_cast<std::uint8_t>(text[pos]));
        ++pos;
    }
    return pos + 1;  // over the closing quote
}

std::size_t directive_byte(assembler& a, std::uint16_t&) { return data_items(a, false); }
std::size_t directive_word(assembler& a, std::uint16_t&) { return data_items(a, true); }

// .END: reading goes on; an operand is left over.
std::size_t directive_end(assembler&, std::uint16_t&) { return 0; }

// .MACRO and .ENDM are reserved: reported, their operand passed over.
// Between .MACRO and .ENDM every statement is skipped (no file is read for
// .INCLUDE).
static std::size_t reserved(assembler& a) {
    err_queue(a, msg::reserved);
    return a.stmt.operand.size();
}
std::size_t directive_macro(assembler& a, std::uint16_t&) {
    a.macro_skip = true;
    return reserved(a);
}
std::size_t directive_endm(assembler& a, std::uint16_t&) {
    a.macro_skip = false;
    return reserved(a);
}

// .INCLUDE "file" (or 'file', or a name without quotes): the file's lines
// follow this line. The name is taken as written, up to the closing quote.
std::size_t directive_include(assembler& a, std::uint16_t&) {
    const std::string_view text = a.stmt.operand;
    if (text.empty()) {
        err_queue(a, msg::delimiter);
        return 0;
    }
    if (text[0] != '"' && text[0] != '\'') {
        source_include(a, text);
        return text.size();
    }
    const std::size_t close = text.find(text[0], 1);
    if (close == std::string_view::npos) {
        err_queue(a, msg::delimiter);
        return text.size();
    }
    source_include(a, text.substr(1, close - 1));
    return close + 1;
}

// Listing control. .LIST and .NOLIST start and stop the listing, or with
// the operand MACRO the listing of macro expansions; the .NOLIST line itself
// is still listed. .PAGE puts a form feed on a line of its own after its
// line; .TITLE is listed and does nothing else.
static std::size_t list_switch(assembler& a, bool on) {
    const std::string_view what = a.stmt.operand;
    if (what.empty()) {
        if (!on && !a.list_off) a.list_this = true;
        a.list_off = !on;
        return 0;
    }
    if (!same_name(what, "MACRO")) return 0;  // left over: reported
    a.list_expansions = on;
    return what.size();
}
std::size_t directive_list(assembler& a, std::uint16_t&) { return list_switch(a, true); }
std::size_t directive_nolist(assembler& a, std::uint16_t&) { return list_switch(a, false); }
std::size_t directive_page(assembler& a, std::uint16_t&) {
    a.page_after = true;
    return 0;
}
std::size_t directive_title(assembler& a, std::uint16_t&) { return a.stmt.operand.size(); }

// A statement that does nothing: its operand is passed over quietly.
std::size_t directive_skipped(assembler& a, std::uint16_t&) { return a.stmt.operand.size(); }

std::size_t run_directive(assembler& a, std::uint16_t& equ_value) {
    equ_value = 0;
    if (a.stmt.op_code == dir_empty) return a.stmt.operand.size();
    if (const directive_row* row = directive_of(a.stmt.op_code)) return row->run(a, equ_value);
    err_queue(a, msg::internal_directives);
    return a.stmt.operand.size();
}
