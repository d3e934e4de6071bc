// The pass engine: one walk over the whole source. Pass 1 only sizes the
// statements and builds the symbol table; pass 2 does the same work against
// the finished table and alone reports errors, writes the listing and hands
// the bytes to the object writer. Because both passes size every statement
// the same way, pass 2 can check each label against its pass-1 address.
#include "assembler.hpp"
#include "directives.hpp"
#include "large_pages.hpp"
#include "listing.hpp"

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
    a.next_record = sym_next(a, r);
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
    hex_put_bytes(a, a.loc, a.code_bytes.begin(), a.code_bytes.size());
}

static void perform_directive(assembler& a) {
    const std::uint8_t code = a.stmt.op_code;
    if (code == dir_empty) {  // empty statement: the raw line is listed
        mark_label_defined(a);
        a.form = listing_form::raw;
        return;
    }
    std::uint16_t equ_value = 0;
    std::size_t stopped_at = run_directive(a, equ_value);
    const directive_row* row = directive_of(code);
    a.form = row ? row->form : listing_form::address;
    a.form_value = equ_value;
    mark_label_defined(a);
    check_left_over(a, stopped_at);
    put_object_bytes(a);
}

static void perform_instruction(assembler& a) {
    mark_label_defined(a);  // an instruction that names its own label sees it defined
    a.code_bytes.assign(1, a.stmt.op_code);
    // Pass 1 keeps nothing of an instruction but its size (its messages are
    // dropped, its operands change no state); where the form alone gives
    // the size, the operands are not read.
    if (a.pass == 1) {
        if (const std::size_t size = size_by_form(a)) {
            a.code_bytes.assign(size, a.stmt.op_code);
            return;
        }
    }
    std::size_t stopped_at = encode_insn(a);
    check_left_over(a, stopped_at);
    a.form = listing_form::address;
    put_object_bytes(a);
}

static void perform_unknown(assembler& a) {
    mark_label_defined(a);
    a.code_bytes.assign(1, 0x00);  // the end row's code; sized but never written
    err_queue(a, "opcode error\n");
    a.form = listing_form::address;
}

// The label, opcode and operand fields of a.line, with the messages of a
// label that is no name and of text after the operand.
static void scan_fields(assembler& a) {
    statement& st = a.stmt;
    scan_label(a);
    scan_opcode(a);
    const char next = a.scan_pos < a.line.size() ? a.line[a.scan_pos] : '\0';
    if (st.opcode.empty() && (next == ';' || next == '\n')) {
        st.op_class = class_directive;  // empty statement
        st.op_code = dir_empty;
    }
    if (!(st.op_class == class_directive && st.op_code == dir_empty)) scan_operand(a);
}

// The fields depend on the line's text alone, so pass 1 keeps where they
// are for pass 2, which takes them instead of scanning the line again.
static line_fields fields_of(const assembler& a) {
    const statement& st = a.stmt;
    auto at = [&a](std::string_view field) {
        return static_cast<std::uint8_t>(field.empty() ? 0 : field.data() - a.line.data());
    };
    return {a.plain_len,      static_cast<std::uint8_t>(st.label.size()),
            at(st.opcode),    static_cast<std::uint8_t>(st.opcode.size()),
            at(st.operand), static_cast<std::uint8_t>(st.operand.size()), static_cast<std::uint8_t>(a.scan_pos),
            static_cast<std::int8_t>(st.op_class), st.op_code};
}

// Pass 2: the fields pass 1 found in this line, and the messages scanning
// them gives (pass 1 queues none).
static void take_fields(assembler& a, const line_fields& f) {
    statement& st = a.stmt;
    const std::string_view line = a.line;
    st.label = line.substr(0, f.label_len);
    st.opcode = line.substr(f.opcode_at, f.opcode_len);
    st.operand = line.substr(f.operand_at, f.operand_len);
    st.op_class = f.op_class;
    st.op_code = f.op_code;
    a.scan_pos = f.after;
    if (!st.label.empty() && !is_letter(st.label[0]) && st.label[0] != '_') err_queue(a, "invalid label\n");
    const bool operand_scanned = !(st.op_class == class_directive && st.op_code == dir_empty);
    if (operand_scanned && f.after < line.size() && line[f.after] != ';' && line[f.after] != '\n')
        err_queue(a, "extra character after statement\n");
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
        a.form = listing_form::raw;
        if (a.pass == 1) {
            line_fields f;
            f.line_len = a.plain_len;
            a.fields.push_back(f);
        }
    } else {
        if (a.pass == 2 && a.line_no <= a.fields.size()) {
            take_fields(a, a.fields[a.line_no - 1]);
        } else {
            scan_fields(a);
            if (a.pass == 1) a.fields.push_back(fields_of(a));
        }
        const bool directive = st.op_class == class_directive;
        if (a.macro_skip && !(directive && (st.op_code == dir_macro || st.op_code == dir_endm))) {
            st.op_class = class_directive;
            st.op_code = dir_skipped;
        }
        handle_label(a);
        if (st.op_class == no_class) perform_unknown(a);
        else if (st.op_class == class_directive) perform_directive(a);
        else perform_instruction(a);
    }

    if (a.pass == 2) list_statement(a);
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
    if (pass == 1) {
        // One record of fields per line: about one per newline, and one per
        // further 127-character piece of a long line.
        a.fields.clear();
        a.fields_text = src.text.data();
        const std::size_t newlines = src.newlines != source_reader::uncounted
                                         ? src.newlines
                                         : count_newlines(src.text.data(), src.text.size());
        a.fields.reserve(src.text.size() / 127 + 1 + newlines);
        // Made once and filled line by line: large pages spare the page faults.
        advise_large_pages(a.fields.data(), a.fields.capacity() * sizeof(line_fields));
    } else if (a.fields_text != src.text.data()) {
        a.fields.clear();  // not the text pass 1 read: pass 2 scans every line
    }
    while (read_line(a, src)) assemble_line(a);
    if (pass == 2) {  // used up: a line handled after the run is scanned as it is
        std::vector<line_fields>().swap(a.fields);
        a.fields_text = nullptr;
    }
}

void assemble_source(assembler& a, std::string_view source) {
    source_reader src{source};
    hex_init(a);
    run_pass(a, 1, src);
    a.error_count = 0;
    run_pass(a, 2, src);
    hex_end(a);
}
