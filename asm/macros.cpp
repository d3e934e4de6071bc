// Macro definitions, calls and .REPT bodies.
#include "macros.hpp"

#include "assembler.hpp"
#include "directives.hpp"
#include "fields.hpp"
#include "listing.hpp"
#include "messages.hpp"
#include "values.hpp"

namespace {

std::string upper_name(std::string_view name) {
    std::string up(name);
    for (char& c : up) c = ascii_upper(c);
    return up;
}

// Whether `word` is `upper` (upper case) in any case. The macros' own
// comparison: same_name, which the symbol table calls for every lookup, then
// keeps that one caller and is built into it.
bool is_upper_of(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_upper(word[i]) != upper[i]) return false;
    return true;
}

// Whether a row of the opcode table, or a directive's other name, is this name. A walk over the rows,
// not opcode_row: this is seldom asked, and the scanner's lookup stays the
// only caller of opcode_row, which the compiler then builds into the scanner.
bool is_opcode_name(std::string_view name) {
    for (const opcode_entry& row : opcode_table)
        if (row.name[0] != '\0' && is_upper_of(name, row.name)) return true;
    for (const directive_alias& alias : directive_aliases)
        if (is_upper_of(name, alias.name)) return true;
    return false;
}

bool is_name(std::string_view text) {
    if (text.empty() || !(is_letter(text[0]) || text[0] == '_')) return false;
    for (const char c : text)
        if (!is_name_char(c)) return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The operand split at its commas, except those inside quotes or
// parentheses; each piece without the blanks around it. Nothing for an
// empty operand.
std::vector<std::string_view> split_arguments(std::string_view text) {
    std::vector<std::string_view> parts;
    if (trimmed(text).empty()) return parts;
    std::size_t start = 0, depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\' && quote == '"' && i + 1 < text.size()) ++i;
            else if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trimmed(text.substr(start)));
    return parts;
}

// One body line with its parameters replaced by the arguments (a missing
// one by nothing) where they stand as whole words, also inside strings, and
// \@ by the expansion's number; the comment is left as written.
void substitute(std::string& out, std::string_view line, const macro_def& def,
                const std::vector<std::string_view>& args, std::uint32_t serial) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (!quote && c == ';') {  // the comment
            out.append(line.substr(i));
            return;
        }
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '@') {
            out += std::to_string(serial);
            i += 2;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        }
        if ((is_letter(c) || c == '_') && (i == 0 || !is_name_char(line[i - 1]))) {
            std::size_t end = i + 1;
            while (end < line.size() && is_name_char(line[end])) ++end;
            const std::string_view word = line.substr(i, end - i);
            std::size_t p = 0;
            while (p < def.params.size() && !is_upper_of(word, def.params[p])) ++p;
            if (p < def.params.size()) {
                if (p < args.size()) out.append(args[p]);
            } else {
                out.append(word);
            }
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
}

}  // namespace

bool expansion_room(assembler& a, std::uint64_t lines) {
    macro_state& m = a.macros;
    if (lines > m.line_limit - m.expanded) {
        // Refused, and every expansion around this line ends here: a .REPT
        // that repeats this one stops too, so the message comes once.
        err_queue(a, msg::expansion_limit);
        m.expanded = m.line_limit;
        for (source_frame& f : a.source.frames)
            if (f.kind != frame_kind::file) f.exited = true;
        ++a.source.changes;
        return false;
    }
    m.expanded += lines;
    return true;
}

namespace {

bool inside_macro(const assembler& a) {
    for (const source_frame& f : a.source.frames)
        if (f.kind == frame_kind::macro) return true;
    return false;
}

// Reported under the frame's last line, with the number of the line that
// began the collection.
void report_at(assembler& a, msg m, std::uint32_t line) {
    if (a.pass != 2) return;
    err_queue(a, m);
    const std::uint32_t line_no = a.line_no;
    a.line_no = line;
    err_flush(a);
    a.line_no = line_no;
}

void end_collection(assembler& a) {
    macro_state& m = a.macros;
    if (m.what == collecting::macro) {
        if (m.keep) {
            m.by_name.emplace(upper_name(m.pending.name), static_cast<std::uint32_t>(m.defs.size()));
            m.defs.push_back(std::move(m.pending));
        }
    } else if (m.keep && m.count > 0 && expansion_room(a, std::uint64_t{m.count} * m.pending.lines)) {
        // The body as written, read `count` times; the lines have the number of the .REPT line.
        std::string body = std::move(m.pending.body);
        const std::uint32_t line_no = a.line_no;
        a.line_no = m.line;
        source_expand(a, frame_kind::repeat, std::move(body), m.count);
        a.line_no = line_no;
    }
    m.pending = macro_def{};
    m.what = collecting::nothing;
}

}  // namespace

void macro_begin_pass(assembler& a) {
    macro_state& m = a.macros;
    m.defs.clear();
    m.by_name.clear();
    m.what = collecting::nothing;
    m.pending = macro_def{};
    m.expanded = 0;
    m.serial = 0;
    m.replayed = 0;
    if (a.pass == 1) m.counts.clear();
}

void macro_begin_definition(assembler& a) {
    macro_state& m = a.macros;
    m.what = collecting::macro;
    m.frame = a.source.frames.size();
    m.line = a.line_no;
    m.nested = 0;
    m.pending = macro_def{};
    m.pending.name = std::string(a.stmt.label);
    m.keep = true;
    const std::string_view name = a.stmt.label;
    if (inside_macro(a)) {
        err_queue(a, msg::macro_inside_macro);
        m.keep = false;
    } else if (is_opcode_name(name) || is_register_or_condition(name)) {
        err_queue(a, msg::macro_reserved);
        m.keep = false;
    } else if (m.by_name.count(upper_name(name))) {
        err_queue(a, msg::macro_twice);
        m.keep = false;
    }
    for (const std::string_view p : split_arguments(a.stmt.operand)) {
        if (!is_name(p)) {
            if (m.keep) err_queue(a, msg::invalid_character);
            m.keep = false;
            break;
        }
        m.pending.params.push_back(upper_name(p));  // upper case, as words are compared
    }
}

void macro_collect(assembler& a, bool comment) {
    macro_state& m = a.macros;
    const statement& st = a.stmt;
    if (!comment && st.op_class == class_directive) {
        const std::uint8_t code = st.op_code;
        if (m.what == collecting::macro && ends_macro(code)) return end_collection(a);
        if (m.what == collecting::macro && begins_macro(code) && !st.label.empty())
            err_queue(a, msg::macro_inside_macro);
        if (m.what == collecting::repeat) {
            if (begins_repeat(code)) {
                ++m.nested;
            } else if (ends_repeat(code)) {
                if (m.nested == 0) return end_collection(a);
                --m.nested;
            }
        }
    }
    m.pending.body.append(a.line);
    m.pending.body += '\n';
    ++m.pending.lines;
}

bool macro_call(assembler& a) {
    macro_state& m = a.macros;
    if (m.defs.empty()) return false;
    const auto found = m.by_name.find(upper_name(a.stmt.opcode));
    if (found == m.by_name.end()) return false;
    const macro_def& def = m.defs[found->second];
    const std::vector<std::string_view> args = split_arguments(a.stmt.operand);
    if (args.size() > def.params.size()) {
        err_queue(a, msg::macro_arguments);
        return true;
    }
    if (a.source.expansions >= max_expansion_depth) {
        err_queue(a, msg::macro_too_deep);
        return true;
    }
    if (!expansion_room(a, def.lines)) return true;
    const std::uint32_t serial = ++m.serial;
    std::string text;
    text.reserve(def.body.size() + def.body.size() / 2);
    for (std::size_t pos = 0; pos < def.body.size();) {
        const std::size_t nl = def.body.find('\n', pos);
        substitute(text, std::string_view(def.body).substr(pos, nl - pos), def, args, serial);
        text += '\n';
        pos = nl + 1;
    }
    source_expand(a, frame_kind::macro, std::move(text), 1);
    return true;
}

void macro_end_of_frame(assembler& a) {
    macro_state& m = a.macros;
    if (m.what == collecting::nothing || m.frame != a.source.frames.size()) return;
    report_at(a, m.what == collecting::macro ? msg::missing_endm : msg::missing_endr, m.line);
    m.pending = macro_def{};
    m.what = collecting::nothing;
}

// .REPT n: the lines up to the matching .ENDR, n times. The count must be
// known in pass 1, and pass 2 takes pass 1's.
std::size_t directive_rept(assembler& a, std::uint16_t&) {
    macro_state& m = a.macros;
    const std::size_t pos = parse_value(a, 0);
    std::uint32_t count = (cur_flags(a) & SYM_DEFINED) ? cur_value(a) : unknown_count;
    if (a.pass == 1) {
        m.counts.push_back(count);
    } else if (m.replayed < m.counts.size()) {
        count = m.counts[m.replayed++];
    }
    if (count == unknown_count) err_queue(a, msg::repeat_unknown);
    if (a.source.expansions >= max_expansion_depth) err_queue(a, msg::macro_too_deep);
    m.what = collecting::repeat;
    m.keep = count != unknown_count && a.source.expansions < max_expansion_depth;
    m.count = count == unknown_count ? 0 : count;
    m.frame = a.source.frames.size();
    m.line = a.line_no;
    m.nested = 0;
    m.pending = macro_def{};
    return pos;
}

std::size_t directive_endr(assembler& a, std::uint16_t&) {
    err_queue(a, msg::endr_without_rept);
    return 0;
}

std::size_t directive_exitm(assembler& a, std::uint16_t&) {
    if (!source_exit_expansion(a)) err_queue(a, msg::exitm_outside);
    return 0;
}
