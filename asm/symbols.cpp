// The symbol table: every label definition of pass 1 in source order, with an
// index by upper-cased name so that a lookup does not walk the list. A name
// may have records in two name spaces: the register space (records with
// SYM_REG, names equated to a register) and the label space (all others).
#include "assembler.hpp"

#include <new>

static const std::string& folded_key(const symbol_table& t, std::string_view name) {
    t.key_buf.assign(name);
    for (char& c : t.key_buf) c = ascii_upper(c);
    return t.key_buf;
}

symbol* sym_add(assembler& a, const std::string& name) {
    symbol_table& t = a.symbols;
    try {
        auto& entry = t.index[folded_key(t, name)];
        symbol& s = t.records.emplace_back();
        s.name = name;
        s.line = a.line_no;
        s.rank = entry.recs.size();
        // A throw from here on leaves an unlinked record behind, which no one sees.
        // "None" is recs.size(): the new record is in the label space, so an
        // empty label slot now points at it and an empty register slot moves on.
        const std::size_t old_size = entry.recs.size();
        entry.recs.push_back(&s);
        if (entry.first_reg == old_size) entry.first_reg = old_size + 1;
        if (t.tail) t.tail->next = &s;
        else t.head = &s;
        t.tail = &s;
        return &s;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

symbol* sym_find(const assembler& a, std::string_view name, bool reg_space) {
    const symbol_table& t = a.symbols;
    auto it = t.index.find(folded_key(t, name));
    if (it == t.index.end()) return nullptr;
    const auto& entry = it->second;
    const std::size_t i = reg_space ? entry.first_reg : entry.first_label;
    return i < entry.recs.size() ? entry.recs[i] : nullptr;
}

void sym_add_flags(assembler& a, symbol* s, std::uint16_t flags) {
    const bool moves = (flags & SYM_REG) && !(s->flags & SYM_REG);
    s->flags |= flags;
    if (!moves) return;
    auto it = a.symbols.index.find(folded_key(a.symbols, s->name));
    if (it == a.symbols.index.end() || s->rank >= it->second.recs.size() || it->second.recs[s->rank] != s)
        return;  // not a table record (a parse result): no index to keep
    auto& entry = it->second;
    if (entry.first_reg > s->rank) entry.first_reg = s->rank;
    // Records only ever move from the label space to the register space, so
    // the first label record only moves forward: linear over the whole run.
    if (entry.first_label == s->rank) {
        std::size_t i = s->rank + 1;
        while (i < entry.recs.size() && (entry.recs[i]->flags & SYM_REG)) ++i;
        entry.first_label = i;
    }
}

void sym_list(assembler& a) {
    auto emit = [&a]() {
        if (!a.opt.opt_nolist) a.lst.put(a.list_line);
        if (a.opt.opt_console) a.console.put(a.list_line);
    };
    a.list_line.assign("\nSymbols:\n\n");
    emit();
    for (const symbol* s = a.symbols.head; s; s = s->next) {
        a.list_line.clear();
        strfmt_append(a.list_line, "%-32s|  value %04X  flag %c%c%c(%02X)  line %5u\n", s->name.c_str(),
                      static_cast<unsigned>(s->value), (s->flags & SYM_DEFINED) ? ' ' : 'U',
                      (s->flags & SYM_MULTI) ? 'M' : ' ', (s->flags & SYM_EQU) ? '=' : ' ',
                      static_cast<unsigned>(s->flags), static_cast<unsigned>(s->line));
        emit();
    }
    a.list_line.assign("\n");
    emit();
}
