// The blocks of conditional assembly and their decisions.
#include "conditional.hpp"

#include "assembler.hpp"
#include "directives.hpp"
#include "listing.hpp"
#include "messages.hpp"
#include "values.hpp"

namespace {

enum : std::uint8_t { DECIDED_FALSE = 0, DECIDED_TRUE = 1, NOT_KNOWN = 2 };

// Pass 1 decides and keeps the decision; pass 2 takes pass 1's.
bool decide(assembler& a, bool known, bool value) {
    cond_state& c = a.cond;
    if (a.pass == 1) {
        c.decisions.push_back(known ? (value ? DECIDED_TRUE : DECIDED_FALSE) : NOT_KNOWN);
        return known && value;
    }
    if (c.replayed >= c.decisions.size()) return known && value;  // never: both passes meet the same lines
    const std::uint8_t d = c.decisions[c.replayed++];
    if (d == NOT_KNOWN) err_queue(a, msg::condition_unknown);
    return d == DECIDED_TRUE;
}

// The value of the operand as a condition: true when not 0.
std::size_t value_condition(assembler& a, bool& holds) {
    const std::size_t pos = parse_value(a, 0);
    holds = decide(a, (cur_flags(a) & SYM_DEFINED) != 0, cur_value(a) != 0);
    return pos;
}

// Whether a name is defined so far in this pass (or by -D): in pass 1 every
// record of the table is a definition met above; pass 2 takes pass 1's word.
std::size_t defined_condition(assembler& a, bool& holds) {
    const std::string_view text = a.stmt.operand;
    // The name's characters (read here, not by collect_name, which the
    // operand parsers keep to themselves); compared on its first 32.
    std::size_t pos = 0;
    if (!text.empty() && (is_letter(text[0]) || text[0] == '_'))
        while (pos < text.size() && is_name_char(text[pos])) ++pos;
    const std::string_view name = text.substr(0, pos < max_name_len ? pos : max_name_len);
    if (name.empty()) {
        err_queue(a, msg::invalid_character);
        holds = decide(a, true, false);
        return text.size();
    }
    const bool defined = a.pass == 1 && (sym_find(a, name, false) || sym_find(a, name, true));
    holds = decide(a, true, defined);
    return pos;
}

bool open_here(const assembler& a) {
    const cond_state& c = a.cond;
    return !c.levels.empty() && c.levels.back().frame == a.source.frames.size();
}

// Opens a block: its first branch is assembled when `holds`.
void open_block(assembler& a, bool holds) {
    cond_state& c = a.cond;
    cond_level level;
    level.line = a.line_no;
    level.frame = a.source.frames.size();
    level.outer_active = c.active;
    level.taken = holds || !c.active;  // inside a branch not assembled, none of it is
    c.levels.push_back(level);
    c.active = c.active && holds;
}

// .IF and its kin inside a branch that is not assembled: only nesting counts.
bool opens_quietly(assembler& a) {
    if (a.cond.active) return false;
    open_block(a, false);
    return true;
}

}  // namespace

void cond_begin_pass(assembler& a) {
    cond_state& c = a.cond;
    c.levels.clear();
    c.active = true;
    c.replayed = 0;
    if (a.pass == 1) c.decisions.clear();
}

bool cond_reports(const assembler& a, std::uint8_t code) {
    const cond_state& c = a.cond;
    if (code <= dir_if_opens_last || !open_here(a)) return c.active;
    return c.levels.back().outer_active;
}

std::size_t directive_if(assembler& a, std::uint16_t&) {
    if (opens_quietly(a)) return a.stmt.operand.size();
    bool holds = false;
    const std::size_t pos = value_condition(a, holds);
    open_block(a, holds);
    return pos;
}

// .IFDEF (`wanted` true) and .IFNDEF.
static std::size_t open_on_definition(assembler& a, bool wanted) {
    if (opens_quietly(a)) return a.stmt.operand.size();
    bool holds = false;
    const std::size_t pos = defined_condition(a, holds);
    open_block(a, holds == wanted);
    return pos;
}
std::size_t directive_ifdef(assembler& a, std::uint16_t&) { return open_on_definition(a, true); }
std::size_t directive_ifndef(assembler& a, std::uint16_t&) { return open_on_definition(a, false); }

std::size_t directive_elseif(assembler& a, std::uint16_t&) {
    cond_state& c = a.cond;
    if (!open_here(a)) {
        err_queue(a, msg::elseif_without_if);
        return a.stmt.operand.size();
    }
    cond_level& level = c.levels.back();
    if (level.in_else) err_queue(a, msg::else_after_else);
    if (level.taken) {  // an earlier branch was assembled: this one is not, nor is its condition read
        c.active = false;
        return a.stmt.operand.size();
    }
    bool holds = false;
    const std::size_t pos = value_condition(a, holds);
    level.taken = holds;
    c.active = holds;
    return pos;
}

std::size_t directive_else(assembler& a, std::uint16_t&) {
    cond_state& c = a.cond;
    if (!open_here(a)) {
        err_queue(a, msg::else_without_if);
        return 0;
    }
    cond_level& level = c.levels.back();
    if (level.in_else) err_queue(a, msg::else_after_else);
    level.in_else = true;
    c.active = !level.taken;
    level.taken = true;
    return 0;
}

std::size_t directive_endif(assembler& a, std::uint16_t&) {
    cond_state& c = a.cond;
    if (!open_here(a)) {
        err_queue(a, msg::endif_without_if);
        return 0;
    }
    c.active = c.levels.back().outer_active;
    c.levels.pop_back();
    return 0;
}

void cond_end_of_frame(assembler& a) {
    cond_state& c = a.cond;
    while (open_here(a)) {
        const cond_level level = c.levels.back();
        c.levels.pop_back();
        c.active = level.outer_active;
        // .EXITM left the expansion inside its block: no error.
        if (!level.outer_active || a.pass != 2 || a.source.frames.back().exited) continue;
        // Reported under the file's last line, with the number of the line
        // that opened the block.
        err_queue(a, msg::missing_endif);
        const std::uint32_t line_no = a.line_no;
        a.line_no = level.line;
        err_flush(a);
        a.line_no = line_no;
    }
}
