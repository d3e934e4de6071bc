// The directives: .ORG, .EQU, .SET, .END and END, .SETRP, the reserved
// .MACRO and .ENDM, .INCLUDE, the data directives .BYTE, .WORD, .ASCII and
// .ASCIZ, and .DS, .FILL and .ALIGN, which size their statement by a value
// (parse_size_value: one that pass 1 must know).
// Each runs the same way in both passes; only pass 2 reports messages.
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
    // Only a lone name may be a register: an expression, whose result is a
    // number in a.scratch, never is one (nor is a blank operand, which
    // parse_reg would read as register 0 without a definition all the same).
    if (!(cur_flags(a) & SYM_DEFINED) && a.cur_operand != &a.scratch) pos = parse_reg(a, 0);
    const std::uint16_t flags = cur_flags(a);
    std::uint16_t value = cur_value(a);
    if (!(flags & SYM_DEFINED)) {
        err_queue(a, msg::undefined_label);
        value = 0;
    }
    if (a.label_sym) {
        // Never SYM_PAIR: a name equated to a pair is a single register.
        if (flags & SYM_REG) note_register_symbol(a, a.label_sym->name());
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

static std::size_t double_quoted_string(assembler& a, std::size_t pos);

// A string item at `pos`, its bytes into code_bytes: '...' (a doubled quote
// stands for a quote) or "..." (with the escapes below). Returns the
// position after it, or `pos` when the text there is no string: a
// one-character '...' is a character constant, a value like any other,
// unless `one_char_strings`. A string without its closing quote keeps the
// characters up to the end of the operand and is reported once.
static std::size_t string_item(assembler& a, std::size_t pos, bool one_char_strings) {
    const std::string_view text = a.stmt.operand;
    if (pos >= text.size()) return pos;
    if (text[pos] == '"') return double_quoted_string(a, pos);
    if (text[pos] != '\'') return pos;
    // How many characters the '...' holds, and whether it is closed.
    std::size_t end = pos + 1, chars = 0;
    bool closed = false;
    while (end < text.size()) {
        if (text[end] == '\'') {
            if (end + 1 >= text.size() || text[end + 1] != '\'') {
                closed = true;
                break;
            }
            ++end;  // the first of a doubled quote
        }
        ++end;
        ++chars;
    }
    const bool plain_char = chars == 1 && text[pos + 1] != '\'';
    if (!one_char_strings && (plain_char || (chars == 0 && !closed))) return pos;
    for (std::size_t i = pos + 1; i < end; ++i) {
        if (text[i] == '\'') ++i;
        a.code_bytes.push_back(static_cast<std::uint8_t>(text[i]));
    }
    if (!closed) {
        err_queue(a, msg::delimiter);
        return end;
    }
    return end + 1;
}

// "...": a backslash takes the next character along, and stands with it
// for \\ \" \n \r \t \0 and \xHH (two hexadecimal digits); any other
// escape is reported and gives the character itself.
static std::size_t double_quoted_string(assembler& a, std::size_t pos) {
    const std::string_view text = a.stmt.operand;
    auto hex = [](char c) { return is_digit(c) ? c - '0' : is_hex_letter(c) ? (ascii_upper(c) - 'A' + 10) : -1; };
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') return pos + 1;
        if (c == '\\' && pos + 1 < text.size()) {
            c = text[++pos];
            switch (c) {
            case '\\': case '"': break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case '0': c = '\0'; break;
            case 'x':
                if (pos + 2 < text.size() && hex(text[pos + 1]) >= 0 && hex(text[pos + 2]) >= 0) {
                    c = static_cast<char>(hex(text[pos + 1]) * 16 + hex(text[pos + 2]));
                    pos += 2;
                    break;
                }
                [[fallthrough]];
            default:
                err_queue(a, msg::bad_escape);
                break;
            }
        }
        a.code_bytes.push_back(static_cast<std::uint8_t>(c));
    }
    err_queue(a, msg::delimiter);
    return pos;
}

// .BYTE and .WORD: items separated by commas, no range check; an item of
// .BYTE may also be a string, one byte per character.
static std::size_t data_items(assembler& a, bool words) {
    const std::string_view text = a.stmt.operand;
    std::size_t pos = 0;
    for (;;) {
        const bool quoted = !words && pos < text.size() && (text[pos] == '\'' || text[pos] == '"');
        const std::size_t after_string = quoted ? string_item(a, pos, false) : pos;
        if (after_string != pos) {
            pos = after_string;
        } else {
            pos = parse_byte_value(a, pos);
            const std::uint16_t value = cur_value(a);
            if (words) a.code_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
            a.code_bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
        if (pos >= text.size() || text[pos] != ',') return pos;
        ++pos;
        if (pos < text.size() && is_blank(text[pos])) pos = skip_blanks(text, pos);
    }
}

// .ASCIZ: one string, '...' or "...", and a 00h after it.
std::size_t directive_asciz(assembler& a, std::uint16_t&) {
    const std::size_t pos = string_item(a, 0, true);
    if (pos == 0) {
        err_queue(a, msg::delimiter);
        return 0;
    }
    a.code_bytes.push_back(0x00);
    return pos;
}

// A count of bytes from loc on that would run past FFFFh (a negative count
// read as 16 bits, .FILL -1) is refused: the statement takes no bytes, in
// both passes alike, rather than wrap round over what lies from 0000h on.
static std::uint16_t count_to_end(assembler& a, std::uint16_t count) {
    if (count > 0x10000u - a.loc) {
        err_queue(a, msg::value_too_large);
        return 0;
    }
    return count;
}

// .DS n (also DS, DEFS, .BLKB): n bytes passed over. loc moves on and
// nothing is written there, so the object file's record ends.
std::size_t directive_reserve(assembler& a, std::uint16_t&) {
    std::uint16_t count = 0;
    const std::size_t pos = parse_size_value(a, 0, count);
    a.reserved = count_to_end(a, count);
    return pos;
}

// The fill byte after a count: ",v", or FFh (what an erased EPROM holds).
static std::size_t fill_byte(assembler& a, std::size_t pos, std::uint8_t& byte) {
    byte = 0xFF;
    if (pos >= a.stmt.operand.size() || a.stmt.operand[pos] != ',') return pos;
    pos = parse_byte_value(a, pos + 1);
    byte = static_cast<std::uint8_t>(cur_value(a) & 0xFF);
    return pos;
}

// .FILL n[,v]: n bytes of v.
std::size_t directive_fill(assembler& a, std::uint16_t&) {
    std::uint16_t count = 0;
    std::uint8_t byte = 0xFF;
    const std::size_t pos = fill_byte(a, parse_size_value(a, 0, count), byte);
    a.code_bytes.assign(count_to_end(a, count), byte);
    return pos;
}

// .ALIGN n[,v]: bytes of v up to the next multiple of n, a power of two.
std::size_t directive_align(assembler& a, std::uint16_t&) {
    std::uint16_t n = 0;
    std::uint8_t byte = 0xFF;
    const std::size_t pos = fill_byte(a, parse_size_value(a, 0, n), byte);
    if (n == 0 || (n & (n - 1)) != 0) {
        err_queue(a, msg::align_not_power);
        return pos;
    }
    a.code_bytes.assign(static_cast<std::uint16_t>(-a.loc) & (n - 1u), byte);
    return pos;
}

// NAME .SET e: a name that may be set again. Each use sees the latest value
// set above it in the same pass; the pass engine keeps one record for it.
std::size_t directive_set(assembler& a, std::uint16_t& shown) {
    const std::size_t pos = parse_value(a, 0);
    const bool known = (cur_flags(a) & SYM_DEFINED) != 0;
    const std::uint16_t value = known ? cur_value(a) : 0;
    if (symbol* s = a.label_sym) {
        sym_assign(a, s, value,
                   static_cast<std::uint16_t>((s->flags & ~SYM_DEFINED) | SYM_SET | (known ? SYM_DEFINED : 0)));
    } else {
        err_queue(a, msg::equ_need_label);
    }
    shown = value;
    return pos;
}

// END [e]: as .END, reading goes on; the operand (the start address, as
// other assemblers write it) is read as a value and has no other effect.
std::size_t directive_end_operand(assembler& a, std::uint16_t&) {
    return a.stmt.operand.empty() ? 0 : parse_value(a, 0);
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
