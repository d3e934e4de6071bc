#include "program_gen.hpp"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "prng.hpp"

namespace {

constexpr const char* words[] = {"LIST", "RUN", "NEW", "LOAD", "SAVE", "PRINT", "GOTO", "INPUT",
                                 "PEEK", "POKE", "CALL", "END", "STOP", "CONT", "DUMP", "FILL"};
constexpr const char* branch_conds[] = {"Z", "NZ", "C", "NC", "MI", "PL", "EQ", "NE", "GT", "LE"};

// Joins pieces in the order written: the elements of a braced list are
// evaluated left to right, so the random draws inside them happen in one
// order on every compiler (the operands of + are not sequenced).
std::string cat(std::initializer_list<std::string> pieces) {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
}

struct fixed_insn {
    const char* text;
    unsigned size;
};
// The return address into rr10, one byte through it into r12, and the
// address in rr10 back as the return address.
constexpr fixed_insn pop_return[] = {{"POP\tR10", 2}, {"POP\tR11", 2}};
constexpr fixed_insn read_one[] = {{"LD\tR2,#12", 2}, {"LDCI\t@R2,@RR10", 2}};
constexpr fixed_insn push_return[] = {{"PUSH\tR11", 2}, {"PUSH\tR10", 2}, {"RET", 1}};

struct emitter {
    prng rng;
    std::string out;
    code_map truth;
    std::uint32_t loc = 0;
    unsigned next_skip = 0;

    void line(const std::string& text) { out += text + "\n"; }
    void label(const std::string& name) { line(name + ":"); }
    // A statement of `size` bytes that the generator knows to be code or data.
    void stmt(const std::string& text, unsigned size, map_kind kind) {
        line("\t" + text);
        map_mark(truth, static_cast<std::uint16_t>(loc), size, kind);
        loc += size;
    }
    void code(const std::string& text, unsigned size) { stmt(text, size, MAP_CODE); }
    void data(const std::string& text, unsigned size) { stmt(text, size, MAP_DATA); }
    template <std::size_t n>
    void code_lines(const fixed_insn (&lines)[n]) {
        for (const fixed_insn& l : lines) code(l.text, l.size);
    }

    static std::string hex(unsigned v) {
        char b[8];
        std::snprintf(b, sizeof b, "0%02XH", v & 0xFF);
        return b;
    }
    std::string reg(int lo, int hi) { return "R" + std::to_string(rng.between(lo, hi)); }

    // A few instructions of ordinary work, with a short forward branch now and then.
    void body(int n) {
        for (int i = 0; i < n; ++i) {
            switch (rng.below(8)) {
            case 0: code(cat({"LD\t", reg(0, 3), ",#", hex(rng.below(256))}), 2); break;
            case 1: code(cat({"ADD\t", reg(0, 3), ",", reg(8, 9)}), 2); break;
            case 2: code("INC\t" + reg(0, 3), 1); break;
            case 3: code(cat({"CP\t", reg(0, 3), ",#", hex(rng.below(256))}), 3); break;
            case 4: code(cat({"ADC\t", reg(0, 3), ",#", hex(rng.below(256))}), 3); break;
            case 5: code(cat({"LD\t", reg(0, 3), ",", reg(8, 9)}), 2); break;
            case 6: {
                std::string skip = "skip_" + std::to_string(next_skip++);
                code(std::string("JR\t") + branch_conds[rng.below(10)] + "," + skip, 2);
                code("INC\t" + reg(0, 3), 1);
                label(skip);
                break;
            }
            default: code("NOP", 1); break;
            }
        }
    }
};

struct routine_plan {
    std::string name;
    int kind;  // 0 plain, 1 dispatch through a table, 2 uses inline text, 3 uses inline bytes, 4 reads a keyword table
    std::vector<std::string> callees;  // called directly
    std::vector<std::string> table;    // dispatch targets
    int table_no = 0;
};

}  // namespace

generated_program generate_program(std::uint64_t seed) {
    emitter e{prng(seed ^ 0x5A8C0DE5ull), {}, {}, 0, 0};
    prng& rng = e.rng;
    const int routines = rng.between(6, 24);
    std::vector<routine_plan> plan(static_cast<std::size_t>(routines));
    for (int i = 0; i < routines; ++i) plan[static_cast<std::size_t>(i)].name = "sub_" + std::to_string(i);
    // Each routine but the first is reached from one routine before it:
    // directly, or only as a target in a dispatch table of an earlier one.
    int tables = 0;
    for (int i = 1; i < routines; ++i) {
        routine_plan& from = plan[static_cast<std::size_t>(rng.below(static_cast<std::uint32_t>(i)))];
        if (from.kind == 0 && rng.chance(30)) {
            from.kind = 1;
            from.table_no = tables++;
        }
        if (from.kind == 1 && from.table.size() < 8) from.table.push_back(plan[static_cast<std::size_t>(i)].name);
        else from.callees.push_back(plan[static_cast<std::size_t>(i)].name);
    }
    for (routine_plan& r : plan) {
        if (r.kind == 1 && r.table.size() < 2) {  // a table of one is turned into a call
            r.kind = 0;
            r.callees.insert(r.callees.end(), r.table.begin(), r.table.end());
            r.table.clear();
        }
        if (r.kind == 0 && rng.chance(35)) r.kind = static_cast<int>(rng.between(2, 4));
    }

    e.line("; generated Z8 program, seed " + std::to_string(seed));
    // The vector table: every interrupt enters the one handler.
    for (int v = 0; v < 6; ++v) e.data(".WORD\tirq", 2);
    e.label("reset");
    e.code("SRP\t#010H", 2);
    e.code("LD\tR15,#0FFH", 2);
    e.code("CALL\tsub_0", 3);
    e.label("idle");
    e.code("JR\tidle", 2);
    e.label("irq");
    e.code("IRET", 1);

    // The helpers that take data after their CALL: text up to 00h, and two bytes.
    // The return address is popped, the data read through it with LDCI, and
    // the address after the data pushed back.
    e.label("pstr");
    e.code_lines(pop_return);
    e.label("pstr_next");
    e.code_lines(read_one);
    e.code("CP\tR12,#0", 3);
    e.code("JR\tNZ,pstr_next", 2);
    e.code_lines(push_return);
    e.label("pbytes");
    e.code_lines(pop_return);
    e.code_lines(read_one);
    e.code("LDCI\t@R2,@RR10", 2);
    e.code_lines(push_return);

    int texts = 0, keywords = 0;
    auto padding = [&] {
        if (!rng.chance(30)) return;
        unsigned n = static_cast<unsigned>(rng.between(1, 8));
        std::string items;
        for (unsigned k = 0; k < n; ++k) items += (k ? ",0FFH" : "0FFH");
        e.data(".BYTE\t" + items, n);
    };
    auto text_items = [&](int words_n, unsigned& size) {
        std::string t;
        for (int k = 0; k < words_n; ++k) t += std::string(k ? " " : "") + words[rng.below(16)];
        size = static_cast<unsigned>(t.size());
        return "'" + t + "'";
    };

    for (routine_plan& r : plan) {
        padding();
        e.label(r.name);
        e.body(rng.between(1, 5));
        for (const std::string& c : r.callees) {
            e.code("CALL\t" + c, 3);
            e.body(rng.between(0, 2));
        }
        std::string tab = "tab_" + std::to_string(r.table_no);
        std::string data_name;
        switch (r.kind) {
        case 1:
            // r3 holds an even index; the pair r4/r5 is loaded with the table's address.
            e.code("LD\tR3,#" + e.hex(2 * rng.below(static_cast<std::uint32_t>(r.table.size()))), 2);
            e.code("LD\tR4,#^HB(" + tab + ")", 2);
            e.code("LD\tR5,#^LB(" + tab + ")", 2);
            e.code("ADD\tR5,R3", 2);
            e.code("ADC\tR4,#0", 3);
            if (rng.chance(50)) {
                e.code("LDC\tR6,@RR4", 2);
                e.code("INCW\tRR4", 2);
                e.code("LDC\tR7,@RR4", 2);
            } else {
                e.code("LD\tR2,#6", 2);
                e.code("LDCI\t@R2,@RR4", 2);
                e.code("LDCI\t@R2,@RR4", 2);
            }
            if (rng.chance(50)) {
                e.code("CALL\t@RR6", 2);
                e.code("RET", 1);
            } else {
                e.code("JP\t@RR6", 2);
            }
            padding();
            e.label(tab);
            for (std::size_t k = 0; k < r.table.size(); k += 4) {
                std::string items;
                for (std::size_t j = k; j < r.table.size() && j < k + 4; ++j) items += (j > k ? "," : "") + r.table[j];
                e.data(".WORD\t" + items, static_cast<unsigned>(2 * std::min<std::size_t>(4, r.table.size() - k)));
            }
            break;
        case 2:
            for (int k = rng.between(1, 3); k > 0; --k) {
                unsigned size = 0;
                e.code("CALL\tpstr", 3);
                std::string text = text_items(rng.between(1, 4), size);
                e.data(".ASCII\t" + text, size);
                e.data(".BYTE\t0", 1);
                e.body(rng.between(0, 2));
            }
            e.code("RET", 1);
            break;
        case 3:
            for (int k = rng.between(1, 3); k > 0; --k) {
                e.code("CALL\tpbytes", 3);
                e.data(cat({".BYTE\t", e.hex(rng.below(256)), ",", e.hex(rng.below(256))}), 2);
                e.body(rng.between(0, 2));
            }
            e.code("RET", 1);
            break;
        case 4: {
            // A keyword table (each word's last letter with bit 7 set) or a
            // message ended by 0Dh or 00h, read through a pair.
            bool keyword = rng.chance(50);
            data_name = (keyword ? "kw_" : "msg_") + std::to_string(keyword ? keywords++ : texts++);
            e.code("LD\tR4,#^HB(" + data_name + ")", 2);
            e.code("LD\tR5,#^LB(" + data_name + ")", 2);
            e.label(r.name + "_scan");
            e.code("LDC\tR6,@RR4", 2);
            e.code("INCW\tRR4", 2);
            e.code(keyword ? "TM\tR6,#080H" : "CP\tR6,#0", 3);
            e.code(std::string("JR\t") + (keyword ? "Z," : "NZ,") + r.name + "_scan", 2);
            e.code("RET", 1);
            padding();
            e.label(data_name);
            if (keyword) {
                for (int k = rng.between(2, 6); k > 0; --k) {
                    std::string w = words[rng.below(16)];
                    if (w.size() > 1) e.data(".ASCII\t'" + w.substr(0, w.size() - 1) + "'", static_cast<unsigned>(w.size() - 1));
                    e.data(".BYTE\t" + e.hex(static_cast<unsigned char>(w.back()) | 0x80), 1);
                }
            } else {
                unsigned size = 0;
                std::string text = text_items(rng.between(1, 6), size);
                e.data(".ASCII\t" + text, size);
                e.data(rng.chance(50) ? ".BYTE\t00DH" : ".BYTE\t0", 1);
            }
            break;
        }
        default: e.code("RET", 1); break;
        }
    }
    e.line("\t.END");
    return {e.out, e.truth, e.loc};
}
