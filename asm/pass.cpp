// The pass engine: one walk over the whole source. Pass 1 only sizes the
// statements and builds the symbol table; pass 2 does the same work against
// the finished table and alone reports errors, writes the listing and hands
// the bytes to the object writer. Because both passes size every statement
// the same way, pass 2 can check each label against its pass-1 address.
#include "assembler.hpp"
#include "messages.hpp"
#include "directives.hpp"
#include "listing.hpp"
#include "macros.hpp"

#include <array>
#include <new>

// ---------------------------------------------------------------------------

// Pass 1 records every label definition; pass 2 finds the first record of the
// name and checks it against the address it has now.

// Marks a name's entry in `bits`; true when `other` has it marked too.
static bool mark_name(std::vector<bool>& bits, const std::vector<bool>& other, std::uint32_t entry) {
    if (bits.size() < entry) bits.resize(entry);
    bits[entry - 1] = true;
    return other.size() >= entry && other[entry - 1];
}

// Pass 1: a new record of the label `name` at loc. A name that is already
// defined in the label space takes no new record (a source of one label
// defined a million times would otherwise cost a million records): pass 2
// finds the first record for every definition of it all the same. Only
// where the record is seen do repeats get their own: in the symbol list,
// which shows every definition; on an .EQU line, whose value may move the
// record into the register space, where lookups of registers find it; and
// on a .SET line, whose record the later ones of the name set.
//
// The label of an instruction, of a macro call or of an empty statement is
// defined before anything else of its line is done (mark_label_defined), so
// its record is made defined at once, and the mark is not made again (part
// of the symbol index's measured step: see find_hashed_slot in symbols.cpp).
static void define_label(assembler& a, std::string_view name) {
    const bool directive = a.stmt.op_class == class_directive;
    const bool equ_line = directive && a.stmt.op_code == dir_equ;
    const bool set_line = directive && a.stmt.op_code == dir_set;
    const bool defined_first = !directive || a.stmt.op_code == dir_empty;
    const std::uint16_t flags = defined_first ? SYM_DEFINED : 0;
    if (!a.opt.opt_symlist && !a.every_label_record && !equ_line && !set_line) {
        bool made = false;
        symbol* first = sym_add_unless_labelled(a, name, made, flags);
        if (!first) {
            stop_run(a, run_end::symbol_table_full);
            return;
        }
        if (!made) {
            // Pass 2 moves the first record into the register space on an
            // .EQU line of the name; the next record of it is then the one
            // lookups find, and it has to exist: pass 1 runs again.
            if (mark_name(a.label_repeated, a.label_equated, first->entry)) a.repeats_equated = true;
            sym_add_flags(a, first, SYM_MULTI);
            a.repeated_label = symbol{};
            a.repeated_label.value = a.loc;
            a.repeated_label.line = a.line_no;
            a.label_sym = &a.repeated_label;
            return;
        }
        a.label_sym = first;  // made with the value loc
        a.label_defined = defined_first;
        return;
    }
    symbol* old = nullptr;  // an earlier definition of the name, if any
    symbol* s = sym_add(a, name, &old, flags);
    if (!s) {
        stop_run(a, run_end::symbol_table_full);
        return;
    }
    if (equ_line && mark_name(a.label_equated, a.label_repeated, s->entry)) a.repeats_equated = true;
    if (old) {
        sym_add_flags(a, old, SYM_MULTI);
        sym_add_flags(a, s, SYM_MULTI);
    }
    a.label_sym = s;  // made with the value loc
    a.label_defined = defined_first;
}

// Pass 2: the record a lookup of the label finds, the first of its name in
// the label space. (Taking the line's own record instead of the lookup where
// it is its name's only one saved 1.9% of the instructions on the
// 100,000-line benchmark source but no time: 0.997 and 1.000 in two paired
// runs of 41 and 31 on the 1,000,000-line one; so the lookup is made.) The
// plan check holds the plan's record to the line. The record's value and
// flags come with the lookup: the record itself is not read.
static sym_answer first_label_record(assembler& a, const line_plan& plan, std::string_view name) {
    const sym_answer found = sym_lookup(a, name);
    if (a.check_plans) {
        symbol* own = plan.label_record ? sym_record(a, plan.label_record - 1) : nullptr;
        const bool own_is_right = !own || (own->line == a.line_no && same_name(own->name(), name));
        if (!own_is_right) stop_run(a, run_end::plan_differs);
    }
    return found;
}

// A .SET line's label: the name may be set again, so pass 1 makes a record
// for its first definition only and sets that one on every later line. A
// name that has another definition first (a label, an .EQU) gets a record
// of its own, and both are a multiple definition.
static void handle_set_label(assembler& a, line_plan& plan, std::string_view name) {
    if (a.pass == 1) {
        symbol* first = sym_find(a, name, false);
        if (first && (first->flags & SYM_SET)) {
            a.label_sym = first;
            return;
        }
        define_label(a, name);
        if (!a.label_sym) return;
        plan.label_record = sym_position(a.label_sym) + 1;
        a.set_records.push_back(a.label_sym);
        return;
    }
    symbol* own = plan.label_record ? sym_record(a, plan.label_record - 1) : sym_find(a, name, false);
    if (a.check_plans && plan.label_record && !(own->line == a.line_no && same_name(own->name(), name)))
        stop_run(a, run_end::plan_differs);
    if (!own)
        err_queue(a, strfmt(message(msg::phase_lost), static_cast<unsigned>(a.loc), std::string(name).c_str()));
    else if (own->flags & SYM_MULTI)
        err_queue(a, msg::multi_defined);
    a.label_sym = own;
}

// The name a local label (".loop") defines: its routine's name with the
// label behind it.
static std::string_view local_label_name(assembler& a, std::string_view label) {
    a.label_name.assign(routine_name(a)).append(label);
    return a.label_name;
}

// A label other than one of .SET: defined in pass 1, checked in pass 2.
// True when label_sym is the record pass 1 made from this line's label.
static bool define_or_check_label(assembler& a, line_plan& plan, std::string_view name) {
    if (a.pass == 1) {
        define_label(a, name);
        if (!a.label_sym || a.label_sym == &a.repeated_label) return false;
        plan.label_record = sym_position(a.label_sym) + 1;
        return true;
    }
    const sym_answer found = first_label_record(a, plan, name);
    symbol* s = found.record;
    if (s) {
        if (found.flags & SYM_MULTI) {
            err_queue(a, msg::multi_defined);
        } else if (!(found.flags & (SYM_ORG | SYM_EQU)) && found.value != a.loc) {
            err_queue(a, strfmt(message(msg::phase_between), static_cast<unsigned>(a.loc),
                                std::string(name).c_str(), static_cast<unsigned>(found.value)));
        }
        a.label_defined = (found.flags & SYM_DEFINED) != 0;
    } else {
        // A label equated to a register lives in the register name space; it is not compared.
        s = sym_find(a, name, true);
        if (!s)
            err_queue(a, strfmt(message(msg::phase_lost), static_cast<unsigned>(a.loc),
                                std::string(name).c_str()));
    }
    a.label_sym = s;
    return s && found.position + 1 == plan.label_record;
}

// The line's label (there is one).
static void handle_label(assembler& a, line_plan& plan) {
    const std::string_view label = a.stmt.label;
    const bool local = label[0] == '.';
    const std::string_view name = local ? local_label_name(a, label) : label;
    const bool directive = a.stmt.op_class == class_directive;
    a.label_defined = false;
    if (directive && a.stmt.op_code == dir_set) {
        handle_set_label(a, plan, name);
        return;
    }
    const bool own_record = define_or_check_label(a, plan, name);
    // A label of code or data that is not local is the routine that later
    // local labels belong to; its record keeps the name (a repeated label's
    // stand-in has none: the first record of the name does). The names are
    // compared only where the record was not made from the label's very
    // bytes: comparing every time cost 3.0% more instructions on the
    // 100,000-line benchmark source and 3.2% on the 1,000,000-line one.
    if (!local && !(directive && a.stmt.op_code == dir_equ)) {
        a.routine = a.label_sym == &a.repeated_label ? sym_find(a, label, false) : a.label_sym;
        a.routine_by_text = !a.routine || (!own_record && !same_name(a.routine->name(), label));
        if (a.routine_by_text) a.routine_text.assign(label);
    }
}

// Every label is defined when its line is performed, except one whose .ORG or
// .EQU operand had no defined value (its flag word is then exactly that bit).
// A label defined already (pass 1 made it so, or pass 2 found it so) is left
// as it is, so that its record is not read. (Out of line: most lines have no
// label to mark.)
[[gnu::noinline]] static void define_line_label(assembler& a) {
    symbol* s = a.label_sym;
    if (s->flags != SYM_ORG && s->flags != SYM_EQU) sym_add_flags(a, s, SYM_DEFINED);
}
static void mark_label_defined(assembler& a) {
    if (a.label_sym && !a.label_defined) define_line_label(a);
}

void check_left_over(assembler& a, std::size_t stopped_at) {
    if (stopped_at < a.stmt.operand.size()) err_queue(a, msg::extra_character);
}

static void put_object_bytes(assembler& a) {
    if (a.pass != 2 || a.opt.opt_noobj || a.end != run_end::done) return;
    hex_put_bytes(a.hex, a, a.loc, a.code_bytes.begin(), a.code_bytes.size());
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
    if (code != dir_set) mark_label_defined(a);  // .SET decides itself whether its name is defined
    check_left_over(a, stopped_at);
    put_object_bytes(a);
}

static void perform_instruction(assembler& a) {
    mark_label_defined(a);  // an instruction that names its own label sees it defined
    a.code_bytes.assign(1, a.stmt.op_code);
    // Pass 1 keeps nothing of an instruction but its size (its messages are
    // dropped, its operands change no state); where the form alone gives
    // the size (size_by_form), the operands are not read.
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
    if (macro_call(a)) {  // a macro's name: its lines follow this one
        a.form = listing_form::address;
        return;
    }
    a.code_bytes.assign(1, 0x00);  // the end row's code; sized but never written
    err_queue(a, msg::opcode_error);
    a.form = listing_form::address;
}

// The class and code of the statement of each plan row: those of its
// opcode-table row (the end row's class read as no_class), and for
// row_empty the empty statement; a row no plan holds reads as no opcode.
struct row_statement {
    std::int16_t op_class = no_class;
    std::uint8_t op_code = 0;
};
static constexpr std::array<row_statement, 256> row_statements = [] {
    std::array<row_statement, 256> t{};
    for (std::size_t i = 0; i < opcode_rows; ++i) {
        const opcode_entry& row = opcode_table[i];
        t[i].op_class = row.op_class == class_end ? no_class : std::int16_t{row.op_class};
        t[i].op_code = static_cast<std::uint8_t>(row.code & 0xFF);
    }
    t[row_empty] = {class_directive, dir_empty};
    return t;
}();

// The statement's fields as the plan has them, and the messages scanning
// them gave (queued in pass 2 only).
static void take_fields(assembler& a, const line_plan& p) {
    statement& st = a.stmt;
    // A plan's fields lie inside its line (the plan check holds them to
    // the text), so they are cut out without substr's range checks.
    const char* line = a.line.data();
    st.label = std::string_view(line + p.label_at, p.label_len);
    st.opcode = std::string_view(line + p.opcode_at, p.opcode_len);
    st.operand = std::string_view(line + p.operand_at, p.operand_len);
    const row_statement row = row_statements[p.row];
    st.op_class = row.op_class;
    st.op_code = row.op_code;
    a.scan_pos = p.after;
}

// A conditional directive: performed in every branch, its messages
// reported where its block's surroundings are assembled; a label on it is
// an error and defines nothing.
static void perform_conditional(assembler& a, const line_plan& plan) {
    a.quiet = !cond_reports(a, a.stmt.op_code);
    if (plan.messages) queue_scan_messages(a, plan.messages);
    if (!a.stmt.label.empty()) err_queue(a, msg::label_on_conditional);
    perform_directive(a);
    a.quiet = false;
}

// After a statement: its listing (pass 2), and loc past its bytes.
static void finish_line(assembler& a) {
    if (a.pass == 2 && a.end == run_end::done) list_statement(a);
    a.loc = static_cast<std::uint16_t>(a.loc + a.code_bytes.size() + a.reserved);
}

// Whether the lines that follow are other than ordinary: a macro definition
// or .REPT body is being collected, the reserved skip of an unlabelled .MACRO
// is on, or a branch that is not assembled. Only a line that is not an
// instruction (a directive, a macro call, a line of those states) and the
// end of a file or expansion change any of them, so the engine works it out
// again only after those, and an ordinary line pays for them with one test.
// With the plan's small form (plan.cpp), measured as one step: 3.8% fewer
// instructions on the 100,000-line benchmark source (169.4 M to 163.0 M;
// on the 1,000,000-line one 1,707 M to 1,643 M) and 2.5% fewer mispredicted
// branches (as valgrind counts them); 0.965 and 0.962 of the time in paired
// runs of 301 and 31 on it, 0.985 in 61 on the 1,000,000-line one. A test
// at its edge: the line right after each state ends (LineState in
// tests/asm/test_pass.cpp).
static void note_line_state(assembler& a) {
    a.special_lines = a.macros.what != collecting::nothing || a.macro_skip || !a.cond.active;
}

// A performed line's scanner messages, then its label where it has one;
// false when the label ended the run.
static bool take_messages_and_label(assembler& a, line_plan& plan) {
    if (plan.messages) queue_scan_messages(a, plan.messages);
    if (a.stmt.label.empty()) return true;  // most lines have none: no call for them
    handle_label(a, plan);
    return a.end == run_end::done;
}

// A line while special_lines is set, or a directive or macro call: every
// feature tested in turn. Fields taken (unless it is a comment); false when
// the line ended the run in its label.
static bool assemble_other_line(assembler& a, line_plan& plan) {
    statement& st = a.stmt;
    if (a.macros.what != collecting::nothing) {
        // A line of a macro definition or .REPT body: kept as text, listed
        // bare (a comment as it is), nothing else.
        if (plan.comment) {
            macro_collect(a, true);
        } else {
            macro_collect(a, false);
            if (st.op_code != dir_empty || st.op_class != class_directive) {
                st.op_class = class_directive;
                st.op_code = dir_skipped;
            }
            perform_directive(a);
        }
        return true;
    }
    if (plan.comment) return true;
    const bool directive = st.op_class == class_directive;
    if (a.macro_skip && !(directive && (st.op_code == dir_macro || st.op_code == dir_endm))) {
        st.op_class = class_directive;
        st.op_code = dir_skipped;
    } else if (directive && is_conditional(st.op_code)) {
        perform_conditional(a, plan);
        return true;
    } else if (directive && begins_macro(st.op_code) && !st.label.empty() && a.cond.active && !a.macro_skip) {
        // NAME .MACRO: a definition begins; the name is no label. (Inside
        // the skip of an unlabelled .MACRO it stays what it was.)
        if (plan.messages) queue_scan_messages(a, plan.messages);
        macro_begin_definition(a);
        a.form = listing_form::bare;
        return true;
    } else if (!a.cond.active) {
        // A branch that is not assembled: listed bare, nothing else.
        if (st.op_code != dir_empty || !directive) {
            st.op_class = class_directive;
            st.op_code = dir_skipped;
        }
        perform_directive(a);
        return true;
    }
    if (!take_messages_and_label(a, plan)) return false;
    if (st.op_class == no_class) perform_unknown(a);
    else perform_directive(a);
    return true;
}

void assemble_line(assembler& a, line_plan& plan) {
    statement& st = a.stmt;
    a.code_bytes.clear();
    a.reserved = 0;
    a.label_sym = nullptr;
    if (plan.comment) {  // comment line: never scanned
        st = statement{};
        a.scan_pos = 0;
        a.form = listing_form::raw;
    } else {
        take_fields(a, plan);  // sets every field of the statement and scan_pos
    }
    // The ordinary line: an instruction or a comment, no special state.
    if (!a.special_lines && (plan.comment || st.op_class > class_directive)) {
        if (!plan.comment) {
            if (!take_messages_and_label(a, plan)) return;
            perform_instruction(a);
        }
    } else {
        const bool finished = assemble_other_line(a, plan);
        note_line_state(a);
        if (!finished) return;
    }
    finish_line(a);
}

// -D: each name defined before the pass, with its value from the command
// line (a .SET in the source may give it another from its line on).
static void define_names(assembler& a) {
    for (assembler::define& d : a.defines) {
        if (a.pass == 1) {
            d.record = sym_add(a, d.name);
            if (!d.record) {
                stop_run(a, run_end::symbol_table_full);
                return;
            }
        }
        if (d.record) sym_update(a, d.record, d.value, SYM_DEFINED | SYM_SET);
    }
}

// Pass 2 with the plan check: the plan made from the text again must be the
// one pass 1 kept.
static void check_plan(assembler& a, std::string_view text, std::size_t pos, const line_plan& kept) {
    line_plan made = plan_line(text, pos);
    made.label_record = kept.label_record;  // not a matter of the text; checked with the label
    if (!(made == kept)) stop_run(a, run_end::plan_differs);
}

// Leaves the file (or expansion) on top of the source's stack, whose last
// line has been read: the lines go on in the one below it.
static void end_of_frame(assembler& a) {
    line_source& src = a.source;
    cond_end_of_frame(a);
    macro_end_of_frame(a);
    if (src.frames.back().kind != frame_kind::file) --src.expansions;
    src.frames.pop_back();
    if (!src.mark.empty()) src.mark.pop_back();
}

void run_pass(assembler& a, int pass, std::string_view text) {
    a.pass = pass;
    a.macro_skip = false;
    a.line_no = 0;
    a.loc = 0;
    a.rp_base = 0;
    a.list_off = false;
    a.list_expansions = true;
    a.list_this = a.page_after = false;
    a.routine = nullptr;
    a.routine_by_text = false;
    a.errors.clear();
    a.size_values_read = 0;
    if (pass == 1) a.size_values_known.clear();
    if (pass == 1) {
        a.set_records.clear();
    } else {
        // A name of .SET has no value above its first definition in pass 2 either.
        for (symbol* s : a.set_records) sym_assign(a, s, 0, static_cast<std::uint16_t>(s->flags & ~SYM_DEFINED));
    }
    cond_begin_pass(a);
    macro_begin_pass(a);
    define_names(a);
    plan_store& plans = a.plans;
    // Pass 2 takes pass 1's plans only when they were made from this text.
    bool planned = pass == 2 && plans.text == text.data() && plans.text_size == text.size() && text.size() > 0;
    if (pass == 1) {
        plans = plan_store{};
        plans.text = text.data();
        plans.text_size = text.size();
        // Room for about half a byte of plan per byte of text (ten bytes
        // for a statement line of twenty characters) spares most of the
        // growing; a text of short lines makes the room grow once or twice.
        plan_reserve(plans, text.size() / 2);
    }
    plan_reader reader{plans.bytes.get(), 0};
    const std::uint8_t* const plans_end = plans.bytes.get() + plans.size;
    source_begin_pass(a, text);
    line_source& src = a.source;
    // The lines of the file on top of the stack, until it ends or one of
    // them puts another file or expansion on top (or leaves an expansion).
    while (!src.frames.empty() && a.end == run_end::done) {
        note_line_state(a);
        const std::size_t level = src.frames.size();
        source_frame& top = src.frames.back();
        const std::string_view file_text = top.text ? std::string_view(*top.text) : src.files[top.file]->text;
        const std::uint32_t line_step = top.kind == frame_kind::file ? 1 : 0;  // an expansion keeps its number
        std::size_t pos = top.exited ? file_text.size() : top.pos;
        a.line_no = top.line_no;
        src.current = level - 1;
        const std::uint64_t changes = src.changes;
        while (pos < file_text.size() && a.end == run_end::done) {
            a.line_no += line_step;
            // The plans came in the order the lines did, whatever text each
            // lies in; one that would not fit its text (never, as both
            // passes read the same lines) is made again, as are all after it.
            planned = planned && reader.at < plans_end;
            line_plan plan = planned ? plan_get(reader) : plan_line(file_text, pos);
            if (planned && plan.length + plan.line_end > file_text.size() - pos) {
                planned = false;
                plan = plan_line(file_text, pos);
            }
            if (planned && a.check_plans) {
                check_plan(a, file_text, pos, plan);
                if (a.end != run_end::done) break;
            }
            a.line = std::string_view(file_text.data() + pos, plan.length);
            assemble_line(a, plan);
            if (pass == 1) plan_put(plans, plan);
            pos += plan.length + plan.line_end;
            if (src.changes != changes) break;  // an include or expansion: its lines come next
        }
        source_frame& left = src.frames[level - 1];
        left.pos = pos;
        left.line_no = a.line_no;
        if (src.frames.size() != level) {  // the new top's lines, after the line that opened them
            for (std::size_t i = level; i < src.frames.size(); ++i) {
                const bool file = src.frames[i].kind == frame_kind::file;
                src.mark.push_back(file ? '+' : '>');
                if (!file) ++src.expansions;
            }
            continue;
        }
        if (a.end != run_end::done) break;         // the run ended early
        if (left.exited) pos = file_text.size();
        if (pos < file_text.size()) continue;      // .EXITM left a frame above this one
        if (left.repeats > 0 && !left.exited) {    // .REPT: its body once more
            --left.repeats;
            left.pos = 0;
            continue;
        }
        end_of_frame(a);
    }
    if (pass == 2) plans = plan_store{};  // used up: memory back for what comes after the passes
}

run_end assemble_source(assembler& a, std::string_view source) {
    try {
        hex_init(a);
        run_pass(a, 1, source);
        if (a.end != run_end::done) return a.end;
        if (a.repeats_equated) {  // see define_label
            sym_clear(a);
            a.every_label_record = true;
            run_pass(a, 1, source);
            if (a.end != run_end::done) return a.end;
        }
        a.error_count = 0;
        run_pass(a, 2, source);
        if (a.end != run_end::done) return a.end;
        hex_end(a);
    } catch (const std::bad_alloc&) {
        // Symbols and messages report their own shortage where they are made;
        // any other allocation that fails (a statement's bytes, a plan, an
        // output buffer) ends the run as a message's text that finds no memory.
        stop_run(a, run_end::no_memory_storage);
    }
    return a.end;
}
