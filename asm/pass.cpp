// The pass engine: one walk over the whole source. Pass 1 only sizes the
// statements and builds the symbol table; pass 2 does the same work against
// the finished table and alone reports errors, writes the listing and hands
// the bytes to the object writer. Because both passes size every statement
// the same way, pass 2 can check each label against its pass-1 address.
#include "assembler.hpp"
#include "directives.hpp"

#include <array>
#include <cstring>

// ---------------------------------------------------------------------------
// Listing lines. Hand-made rather than printf'ed: they are the bulk of the
// output, and no text (whatever bytes it holds) is ever cut by a format.
// Every line of a statement has the same frame: the line number ("%05u"),
// 15 columns for the address and bytes (or the value, or blanks), then the
// fields, or the raw line. The line is sized once and each piece copied into
// its place.

static constexpr char hex_digits[] = "0123456789ABCDEF";

// The 15 columns after the line number.
struct middle_columns {
    char text[15];
};

static middle_columns blank_middle() {
    middle_columns m;
    std::memset(m.text, ' ', sizeof m.text);
    return m;
}

// The two hex digits of every byte value, so a byte is one two-character copy.
static constexpr auto hex_pairs = [] {
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
        t[2 * b] = hex_digits[b >> 4];
        t[2 * b + 1] = hex_digits[b & 0xF];
    }
    return t;
}();

static void put_hex2(char* at, unsigned byte) { std::memcpy(at, &hex_pairs[2 * (byte & 0xFF)], 2); }
static void put_hex4(char* at, unsigned word) {
    put_hex2(at, word >> 8);
    put_hex2(at + 2, word);
}

// "%05u": at least five digits with leading zeros, more when needed.
// Returns the number of digits written to `at` (room for ten).
static std::size_t format_number(char* at, std::uint32_t n) {
    char digits[10];
    std::size_t len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    std::size_t out = 0;
    for (std::size_t i = len; i < 5; ++i) at[out++] = '0';
    while (len) at[out++] = digits[--len];
    return out;
}

// The line number as the listing shows it. Pass 2 lists the lines in order,
// so the text of the previous number is kept and counted up by one digit
// (rarely more), instead of being formed anew for every line.
static std::size_t format_line_no(assembler& a, char* at) {
    line_number_text& t = a.line_text;
    if (t.size == 0 || a.line_no != t.value + 1) {
        t.size = format_number(t.digits, a.line_no);
    } else {
        std::size_t i = t.size;
        while (i > 0 && t.digits[i - 1] == '9') t.digits[--i] = '0';
        if (i > 0) {
            ++t.digits[i - 1];
        } else {  // 99999 to 100000: one digit more
            t.size = format_number(t.digits, a.line_no);
        }
    }
    t.value = a.line_no;
    std::memcpy(at, t.digits, sizeof t.digits);
    return t.size;
}

// Starts the statement's listing line (in a.stmt_line) with the line number
// and the middle columns, then `tail_size` bytes for the caller to fill;
// returns where they begin.
static char* start_line(assembler& a, const middle_columns& middle, std::size_t tail_size) {
    char* at = a.stmt_line.text;
    const std::size_t number_size = format_line_no(a, at);
    std::memcpy(at + number_size, middle.text, sizeof middle.text);
    a.stmt_line.size = number_size + sizeof middle.text + tail_size;
    return at + number_size + sizeof middle.text;
}

// The three fields, each left-justified in its columns ("%-8s %-8s %-11s ";
// a longer text is never cut), then what follows them: normally the comment
// and the line end.
static void format_fields(assembler& a, const middle_columns& middle) {
    const std::string_view label = a.stmt.label;
    const std::string_view opcode = a.stmt.opcode;
    const std::string_view operand = a.stmt.operand;
    const std::size_t rest = a.scan_pos < a.line.size() ? a.line.size() - a.scan_pos : 0;
    const std::size_t label_w = label.size() > 8 ? label.size() : 8;
    const std::size_t opcode_w = opcode.size() > 8 ? opcode.size() : 8;
    const std::size_t operand_w = operand.size() > 11 ? operand.size() : 11;
    const std::size_t fields_w = label_w + 1 + opcode_w + 1 + operand_w + 1;
    char* at = start_line(a, middle, fields_w + rest);
    std::memset(at, ' ', fields_w);
    // An empty field may have no text at all (a blank line inside .MACRO).
    auto put = [](char* to, std::string_view field) {
        if (!field.empty()) std::memcpy(to, field.data(), field.size());
    };
    put(at, label);
    put(at + label_w + 1, opcode);
    put(at + label_w + 1 + opcode_w + 1, operand);
    if (rest) std::memcpy(at + fields_w, a.line.data() + a.scan_pos, rest);
}

// Raw-line form: the line number and the whole line from column 21.
static void format_raw(assembler& a) {
    char* at = start_line(a, blank_middle(), a.line.size());
    std::memcpy(at, a.line.data(), a.line.size());
}

// Value form (.EQU): the value stands where the address would.
static void format_value(assembler& a, std::uint16_t value) {
    middle_columns m = blank_middle();
    put_hex4(m.text + 6, value);
    format_fields(a, m);
}

// Bare form: no address, no bytes.
static void format_bare(assembler& a) { format_fields(a, blank_middle()); }

// Address form and the byte forms: `loc` and up to four of the statement's bytes.
static void format_bytes(assembler& a) {
    middle_columns m = blank_middle();
    put_hex4(m.text + 1, a.loc);
    const std::size_t shown = a.code_bytes.size() < 4 ? a.code_bytes.size() : 4;
    for (std::size_t i = 0; i < shown; ++i) put_hex2(m.text + 6 + 2 * i, a.code_bytes[i]);
    format_fields(a, m);
}

// Bytes from the fifth on, four to a line, under the statement's line.
static void write_continuations(assembler& a) {
    const std::size_t count = a.code_bytes.size();
    for (std::size_t first = 4; first < count; first += 4) {
        std::string& out = a.list_line;
        const std::size_t shown = count - first < 4 ? count - first : 4;
        out.assign(6 + 4 + 1 + 2 * shown + 1, ' ');
        put_hex4(out.data() + 6, static_cast<std::uint16_t>(a.loc + first));
        for (std::size_t i = 0; i < shown; ++i) put_hex2(out.data() + 11 + 2 * i, a.code_bytes[first + i]);
        out.back() = '\n';
        if (!a.opt.opt_nolist) a.lst.put(out);
        if (a.opt.opt_console) a.console.put(out);
    }
}

// ---------------------------------------------------------------------------

// Pass 1 records every label definition; pass 2 finds the first record of the
// name and checks it against the address it has now.
// Pass 1: a new record of the label `name` at loc.
static void define_label(assembler& a, std::string_view name) {
    symbol* old = nullptr;  // an earlier definition of the name, if any
    symbol* s = sym_add(a, name, &old);
    if (!s) throw symbol_table_full{};  // reported by the run
    if (old) {
        old->flags |= SYM_MULTI;
        s->flags |= SYM_MULTI;
    }
    s->value = a.loc;
    a.label_sym = s;
}

// Pass 2 meets the labels in the order pass 1 made their records, so the
// next record in creation order is this label's own. When it is its name's
// only record in the label space, it is what a lookup of the name would
// find, and no lookup is made: a record without SYM_MULTI has no other
// label-space record of its name (the second definition marks both), and
// one without SYM_REG is in the label space. Otherwise nullptr: the caller
// looks the name up.
static symbol* pass1_record(assembler& a) {
    symbol* r = a.next_record;
    if (!r || r->line != a.line_no) return nullptr;  // not a run of both passes over one text
    a.next_record = r->next;
    return (r->flags & (SYM_MULTI | SYM_REG)) ? nullptr : r;
}

static void handle_label(assembler& a) {
    a.label_sym = nullptr;
    const std::string_view name = a.stmt.label;
    if (name.empty()) return;
    if (a.pass == 1) {
        define_label(a, name);
        return;
    }
    symbol* s = pass1_record(a);
    if (!s) s = sym_find(a, name, false);
    if (s) {
        if (s->flags & SYM_MULTI) {
            err_queue(a, "Multi defined label\n");
        } else if (!(s->flags & (SYM_ORG | SYM_EQU)) && s->value != a.loc) {
            err_queue(a, strfmt("Phase error between phases at %04X (%s:%04X)\n", static_cast<unsigned>(a.loc),
                                std::string(name).c_str(), static_cast<unsigned>(s->value)));
        }
    } else {
        // A label equated to a register lives in the register name space; it is not compared.
        s = sym_find(a, name, true);
        if (!s)
            err_queue(a, strfmt("Phase error (symbol lost in table) at %04X (%s)\n", static_cast<unsigned>(a.loc),
                                std::string(name).c_str()));
    }
    a.label_sym = s;
}

// Every label is defined when its line is performed, except one whose .ORG or
// .EQU operand had no defined value (its flag word is then exactly that bit).
static void mark_label_defined(assembler& a) {
    symbol* s = a.label_sym;
    if (s && s->flags != SYM_ORG && s->flags != SYM_EQU) sym_add_flags(a, s, SYM_DEFINED);
}

void check_left_over(assembler& a, std::size_t stopped_at) {
    if (stopped_at < a.stmt.operand.size()) err_queue(a, "extra character after statement\n");
}

static void put_object_bytes(assembler& a) {
    if (a.pass != 2 || a.opt.opt_noobj) return;
    for (std::size_t k = 0; k < a.code_bytes.size(); ++k)
        hex_put(a, static_cast<std::uint16_t>(a.loc + k), a.code_bytes[k]);
}

static void perform_directive(assembler& a) {
    const std::uint8_t code = a.stmt.op_code;
    if (code == dir_empty) {  // empty statement: the raw line is listed
        mark_label_defined(a);
        if (a.pass == 2) format_raw(a);
        return;
    }
    std::uint16_t equ_value = 0;
    std::size_t stopped_at = run_directive(a, equ_value);
    if (a.pass == 2) {
        const directive_row* row = directive_of(code);
        switch (row ? row->form : listing_form::address) {
        case listing_form::value: format_value(a, equ_value); break;
        case listing_form::bare: format_bare(a); break;
        case listing_form::address: format_bytes(a); break;  // the address, and the bytes of a data directive
        }
    }
    mark_label_defined(a);
    check_left_over(a, stopped_at);
    put_object_bytes(a);
}

static void perform_instruction(assembler& a) {
    mark_label_defined(a);  // an instruction that names its own label sees it defined
    a.code_bytes.assign(1, a.stmt.op_code);
    std::size_t stopped_at = encode_insn(a);
    check_left_over(a, stopped_at);
    if (a.pass == 2) format_bytes(a);
    put_object_bytes(a);
}

static void perform_unknown(assembler& a) {
    mark_label_defined(a);
    a.code_bytes.assign(1, 0x00);  // the end row's code; sized but never written
    err_queue(a, "opcode error\n");
    if (a.pass == 2) format_bytes(a);
}

static void write_listing_line(assembler& a) {
    std::size_t size = a.stmt_line.size;
    // Option t: cut at 79 columns, the 80th character becoming the line end.
    if (a.opt.opt_trunc && size > 79) {
        size = 80;
        a.stmt_line.text[79] = '\n';
    }
    const std::string_view line(a.stmt_line.text, size);
    if (!a.opt.opt_nolist) a.lst.put(line);
    if (a.opt.opt_console) a.console.put(line);
}

void assemble_line(assembler& a) {
    statement& st = a.stmt;
    a.code_bytes.clear();
    a.pair_ok = false;
    a.label_sym = nullptr;
    st.label = {};
    st.opcode = {};
    st.operand = {};
    a.scan_pos = 0;

    if (a.line[0] == ';') {  // comment line: never scanned
        if (a.pass == 2) format_raw(a);
    } else {
        scan_label(a);
        scan_opcode(a);
        char next = a.scan_pos < a.line.size() ? a.line[a.scan_pos] : '\0';
        if (st.opcode.empty() && (next == ';' || next == '\n')) {
            st.op_class = class_directive;  // empty statement
            st.op_code = dir_empty;
        }
        const bool directive = st.op_class == class_directive;
        if (!(directive && st.op_code == dir_empty)) scan_operand(a);
        if (a.macro_skip && !(directive && (st.op_code == dir_macro || st.op_code == dir_endm))) {
            st.op_class = class_directive;
            st.op_code = dir_skipped;
        }
        handle_label(a);
        if (st.op_class < 0) perform_unknown(a);
        else if (st.op_class == class_directive) perform_directive(a);
        else perform_instruction(a);
    }

    if (a.pass == 2) {
        write_listing_line(a);
        err_flush(a);
        write_continuations(a);
    }
    a.loc = static_cast<std::uint16_t>(a.loc + a.code_bytes.size());
}

void run_pass(assembler& a, int pass, source_reader& src) {
    a.pass = pass;
    a.macro_skip = false;
    a.line_no = 0;
    a.loc = 0;
    a.rp_base = 0;
    a.errors.clear();
    a.next_record = pass == 2 ? a.symbols.head : nullptr;
    src.rewind();
    while (read_line(a, src)) assemble_line(a);
}

void assemble_source(assembler& a, std::string_view source) {
    source_reader src{source};
    hex_init(a);
    run_pass(a, 1, src);
    a.error_count = 0;
    run_pass(a, 2, src);
    hex_end(a);
}
