// The benchmark source: a seeded, realistic talma source of exactly N lines.
//
// The source looks like firmware that grew over years: modules that start
// with a comment header and an .ORG, a label every few lines (with and
// without colon, sometimes alone on its line), every instruction class in
// every operand form, data tables (.BYTE, .WORD, .ASCII), register names and
// constants given by .EQU, .SETRP and SRP, backward and forward references
// (relative branches to nearby labels, jumps and calls far ahead and behind),
// and comments on whole lines and behind statements.
//
// It assembles without a single message: the generator tracks the address of
// every statement, so each relative branch stays within -128..+127 bytes, every
// referenced label is defined exactly once, and every register name is equated
// before its first use (so that both passes size each statement alike).
// .MACRO, .ENDM and .INCLUDE are left out because the assembler reports each of
// them as an error by design.
#include "inputs.hpp"
#include "prng.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* label_prefixes[] = {"loop", "next", "skip", "done", "read", "send", "wait",
                                          "tab",  "msg",  "init", "calc", "chk",  "put",  "get"};
constexpr const char* cond_names[] = {"F",  "C",  "NC", "Z",  "NZ", "PL", "MI",  "OV",  "NOV", "EQ",
                                      "NE", "GE", "LT", "GT", "LE", "UGE", "ULT", "UGT", "ULE"};
constexpr const char* arith_ops[] = {"ADD", "ADC", "SUB", "SBC", "OR", "AND", "TCM", "TM", "CP", "XOR"};
constexpr const char* unary_ops[] = {"DEC", "RLC", "INC", "DA",  "POP", "COM", "PUSH",
                                     "RL",  "CLR", "RRC", "SRA", "RR",  "SWAP"};
constexpr const char* no_operand_ops[] = {"DI", "EI", "RET", "IRET", "RCF", "SCF", "CCF", "NOP"};
constexpr const char* named_regs[] = {"SPL", "SPH", "FLAGS", "P01M", "P2M", "IMR", "IRQ", "IPR",
                                      "TMR", "T0",  "T1",    "PRE0", "PRE1", "SIO", "P3M", "RP"};
constexpr const char* words[] = {"count", "byte", "next", "table", "entry", "flag",  "port", "timer",
                                 "reset", "send", "read", "check", "value", "index", "carry", "buffer",
                                 "clear", "wait", "loop", "digit", "low",   "high",  "save",  "restore"};
// Registers equated at the top of the source: working ones (usable in 4-bit
// fields) and 8-bit ones.
constexpr const char* working_equates[][2] = {{"count", "R5"}, {"index", "R6"}, {"acc", "R7"}, {"ptr_lo", "R9"}};
constexpr const char* reg8_equates[][2] = {{"temp", "R20"}, {"status", "R48"}, {"shadow", "R100"}};
// Constants equated at the top of the source, in the number forms the assembler reads.
constexpr const char* value_equates[][2] = {{"BUFSZ", "20H"}, {"MASK", "0FH"}, {"BITS", "10100101B"},
                                            {"CHAR_A", "'A'"}, {"LIMIT", "100"}, {"TOPBIT", "80h"}};

// Joins pieces in the order written: the elements of a braced list are
// evaluated left to right, so the random draws inside them happen in a fixed
// order on every compiler (the operands of + are not sequenced).
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string s;
    for (std::string_view p : pieces) s += p;
    return s;
}

template <typename T, std::size_t n>
constexpr std::size_t count_of(const T (&)[n]) {
    return n;
}

struct label_ref {
    std::uint32_t id;
    std::uint16_t addr;
};

struct generator {
    prng rng;
    std::uint64_t target_lines;
    std::uint64_t lines = 0;
    std::uint16_t loc = 0;
    std::uint32_t next_id = 0;       // number of the next label to be defined
    std::uint32_t max_ref_id = 0;    // highest label number referenced so far (+1; 0: none)
    int label_due = 3;               // body lines until the next label
    bool forward_branch_open = false;  // a relative branch waits for the next label
    std::deque<label_ref> recent;    // labels since the last .ORG, newest last
    std::uint32_t const_count = 0;   // constants equated in the body
    std::uint32_t module = 0;
    std::uint64_t next_module_at = 0;
    std::string out;

    generator(std::uint64_t n, std::uint64_t seed) : rng(seed), target_lines(n) {}

    template <typename T, std::size_t n>
    const char* pick(const T (&table)[n]) {
        return table[rng.below(static_cast<std::uint32_t>(n))];
    }

    std::string label_name(std::uint32_t id) const {
        // The prefix follows from the number, so a forward reference can name
        // a label before it is written.
        return std::string(label_prefixes[(id * 7u + id / 13u) % count_of(label_prefixes)]) + std::to_string(id);
    }

    // Lines still owed to labels that were referenced but not yet defined.
    std::uint64_t owed_lines() const { return max_ref_id > next_id ? max_ref_id - next_id : 0; }
    std::uint64_t lines_left() const { return target_lines - lines; }

    void line(const std::string& text) {
        out += text;
        out += '\n';
        ++lines;
    }

    std::string comment_text() {
        std::string c;
        int n = rng.between(1, 4);
        for (int i = 0; i < n; ++i) {
            if (i) c += ' ';
            c += pick(words);
        }
        return c;
    }

    // --- operands -------------------------------------------------------

    std::string wreg() { return cat({"R", std::to_string(rng.below(16))}); }
    std::string wreg_or_name() {
        if (rng.chance(15)) return working_equates[rng.below(count_of(working_equates))][0];
        return wreg();
    }
    std::string reg8() {
        int k = rng.below(10);
        if (k < 5) return cat({"R", std::to_string(rng.between(16, 239))});
        if (k < 8) return pick(named_regs);
        return reg8_equates[rng.below(count_of(reg8_equates))][0];
    }
    std::string pair() { return cat({"RR", std::to_string(2 * rng.below(8))}); }

    std::string hex_byte(unsigned v) {
        static const char* digits = "0123456789ABCDEF";
        std::string s;
        if (v >= 0xA0) s += '0';  // a hexadecimal number starts with a digit
        s += digits[v >> 4];
        s += digits[v & 15];
        s += rng.chance(50) ? 'H' : 'h';
        return s;
    }

    std::string any_label_ref() {
        if (next_id == 0) return "$";
        std::uint32_t id;
        if (rng.chance(60) || next_id < 100) id = rng.below(next_id);
        else id = next_id - 1 - rng.below(100);
        return label_name(id);
    }

    // A label for an absolute reference (JP, CALL, .WORD): behind or far ahead.
    std::string far_label_ref() {
        if (rng.chance(40)) {
            std::uint32_t id = next_id + 1 + rng.below(1000);
            if (lines_left() > owed_lines() + (id - next_id) + 50) {
                if (id + 1 > max_ref_id) max_ref_id = id + 1;
                return label_name(id);
            }
        }
        return any_label_ref();
    }

    // An immediate value term of at most 8 bits.
    std::string byte_value() {
        switch (rng.below(9)) {
            case 0: return std::to_string(rng.below(256));
            case 1: case 2: return hex_byte(rng.below(256));
            case 3: {
                std::string b;
                unsigned v = rng.below(256);
                for (int i = 7; i >= 0; --i) b += (v >> i & 1) ? '1' : '0';
                return b + (rng.chance(50) ? "B" : "b");
            }
            case 4: {
                char c = static_cast<char>('A' + rng.below(26));
                return std::string("'") + c + "'";
            }
            case 5: return value_equates[rng.below(count_of(value_equates))][0];
            case 6: return next_id ? cat({"^LB(", any_label_ref(), ")"}) : "0";
            case 7: return next_id ? cat({"^hb(", any_label_ref(), ")"}) : "1";
            default:
                if (const_count) return cat({"K", std::to_string(rng.below(const_count))});
                return std::to_string(rng.below(100));
        }
    }

    // --- statements ------------------------------------------------------
    // Each returns the opcode and operand fields and sets `size`.

    struct stmt {
        std::string opcode, operand;
        unsigned size = 0;
    };

    stmt load() {
        stmt s{"LD", "", 0};
        switch (rng.below(16)) {
            case 0: case 1: s.operand = cat({wreg_or_name(), ",#", byte_value()}); s.size = 2; break;
            case 2: s.operand = cat({reg8(), ",#", byte_value()}); s.size = 3; break;
            case 3: s.operand = cat({"@", wreg(), ",#", byte_value()}); s.size = 3; break;
            case 4: s.operand = cat({"@", wreg(), ",", wreg()}); s.size = 2; break;
            case 5: s.operand = cat({"@", reg8(), ",", wreg()}); s.size = 3; break;
            case 6: s.operand = cat({"(", reg8(), ",", wreg(), "),", wreg()}); s.size = 3; break;
            case 7: s.operand = cat({wreg(), ",@", wreg()}); s.size = 2; break;
            case 8: s.operand = cat({reg8(), ",@", wreg()}); s.size = 3; break;
            case 9: s.operand = cat({wreg(), ",(", reg8(), ",", wreg(), ")"}); s.size = 3; break;
            case 10: case 11: s.operand = cat({wreg_or_name(), ",", wreg()}); s.size = 2; break;
            case 12: s.operand = cat({wreg(), ",", reg8()}); s.size = 2; break;
            case 13: s.operand = cat({reg8(), ",", wreg()}); s.size = 2; break;
            case 14: s.operand = cat({reg8(), ",", reg8()}); s.size = 3; break;
            default: s.operand = cat({wreg(), ",#", rng.chance(50) ? "^LB(" : "^HB(", far_label_ref(), ")"}); s.size = 2; break;
        }
        return s;
    }

    stmt arith() {
        stmt s{pick(arith_ops), "", 0};
        switch (rng.below(9)) {
            case 0: case 1: s.operand = cat({wreg_or_name(), ",", wreg()}); s.size = 2; break;
            case 2: s.operand = cat({wreg(), ",@", wreg()}); s.size = 2; break;
            case 3: s.operand = cat({reg8(), ",", wreg()}); s.size = 3; break;
            case 4: s.operand = cat({wreg(), ",", reg8()}); s.size = 3; break;
            case 5: s.operand = cat({reg8(), ",@", wreg()}); s.size = 3; break;
            case 6: s.operand = cat({wreg(), ",#", byte_value()}); s.size = 3; break;
            case 7: s.operand = cat({reg8(), ",#", byte_value()}); s.size = 3; break;
            default: s.operand = cat({"@", wreg(), ",#", byte_value()}); s.size = 3; break;
        }
        return s;
    }

    stmt unary() {
        stmt s{pick(unary_ops), "", 0};
        int k = rng.below(4);
        if (k == 0) {
            s.operand = cat({"@", wreg()});
            s.size = 2;
        } else if (k == 1) {
            s.operand = reg8();
            s.size = 2;
        } else {
            s.operand = wreg_or_name();
            s.size = s.opcode == std::string("INC") ? 1 : 2;
        }
        return s;
    }

    stmt word_op() {
        stmt s{rng.chance(50) ? "INCW" : "DECW", "", 2};
        s.operand = rng.chance(70) ? pair() : cat({"@", wreg()});
        return s;
    }

    stmt jump() {
        int k = rng.below(10);
        if (k == 0) return {"JP", cat({"@", pair()}), 2};
        if (k < 5) return {"JP", far_label_ref(), 3};
        return {"JP", cat({pick(cond_names), ",", far_label_ref()}), 3};
    }

    stmt call() {
        if (rng.chance(10)) return {"CALL", cat({"@", pair()}), 2};
        return {"CALL", far_label_ref(), 3};
    }

    // A label within reach of a relative branch at `loc`, behind it; or "".
    std::string near_label_behind() {
        for (int tries = 0; tries < 3 && !recent.empty(); ++tries) {
            const label_ref& r = recent[recent.size() - 1 - rng.below(static_cast<std::uint32_t>(recent.size()))];
            std::uint16_t d = static_cast<std::uint16_t>(r.addr - static_cast<std::uint16_t>(loc + 2));
            if (static_cast<std::int16_t>(d) >= -128 && static_cast<std::int16_t>(d) <= 0) return label_name(r.id);
        }
        return "";
    }

    // The target of a relative branch: a nearby label behind, the next label
    // ahead (which is then placed within a few lines), or "$".
    std::string near_target() {
        bool can_forward = !forward_branch_open && lines_left() > owed_lines() + 20;
        if (can_forward && rng.chance(45)) {
            forward_branch_open = true;
            if (label_due > 3) label_due = 3;
            if (next_id + 1 > max_ref_id) max_ref_id = next_id + 1;
            return label_name(next_id);
        }
        std::string back = near_label_behind();
        if (!back.empty()) return back;
        return "$";
    }

    stmt relative() {
        if (rng.chance(30)) return {"DJNZ", cat({wreg_or_name(), ",", near_target()}), 2};
        std::string t = near_target();
        if (rng.chance(30)) return {"JR", t, 2};
        return {"JR", cat({pick(cond_names), ",", t}), 2};
    }

    stmt external() {
        switch (rng.below(4)) {
            case 0: return {rng.chance(50) ? "LDE" : "LDC", cat({wreg(), ",@", pair()}), 2};
            case 1: return {rng.chance(50) ? "LDE" : "LDC", cat({"@", pair(), ",", wreg()}), 2};
            case 2: return {rng.chance(50) ? "LDEI" : "LDCI", cat({"@", wreg(), ",@", pair()}), 2};
            default: return {rng.chance(50) ? "LDEI" : "LDCI", cat({"@", pair(), ",@", wreg()}), 2};
        }
    }

    stmt data() {
        int k = rng.below(3);
        if (k == 0) {
            int n = rng.between(1, 5);
            stmt s{".BYTE", "", static_cast<unsigned>(n)};
            for (int i = 0; i < n; ++i) {
                if (i) s.operand += ',';
                s.operand += byte_value();
            }
            return s;
        }
        if (k == 1) {
            int n = rng.between(1, 4);
            stmt s{".WORD", "", static_cast<unsigned>(2 * n)};
            for (int i = 0; i < n; ++i) {
                s.operand += i ? "," : "";
                s.operand += rng.chance(70) ? far_label_ref() : hex_byte(rng.below(256)) ;
            }
            return s;
        }
        // A message with blanks, and now and then a quote written twice.
        stmt s{".ASCII", "'", 0};
        int n = rng.between(1, 3);
        for (int i = 0; i < n; ++i) {
            if (i) {
                s.operand += ' ';
                ++s.size;
            }
            std::string w = pick(words);
            s.operand += w;
            s.size += static_cast<unsigned>(w.size());
        }
        if (rng.chance(20)) {
            s.operand += "''s";
            s.size += 2;
        }
        s.operand += "'";
        return s;
    }

    stmt statement() {
        int k = rng.below(1000);
        if (k < 290) return load();
        if (k < 440) return arith();
        if (k < 560) return unary();
        if (k < 590) return word_op();
        if (k < 650) return jump();
        if (k < 710) return call();
        if (k < 800) return relative();
        if (k < 830) return external();
        if (k < 880) return {pick(no_operand_ops), "", 1};
        if (k < 885) return {"SRP", cat({"#", hex_byte(16 * rng.below(16))}), 2};
        if (k < 888) return {".SETRP", hex_byte(16 * rng.below(16)), 0};
        return data();
    }

    // --- lines -----------------------------------------------------------

    void define_label_here() {
        recent.push_back({next_id, loc});
        if (recent.size() > 24) recent.pop_front();
        ++next_id;
        forward_branch_open = false;
    }

    void statement_line(const std::string& label) {
        stmt s = statement();
        std::string text = label;
        text += '\t';
        text += s.opcode;
        if (!s.operand.empty()) {
            text += '\t';
            text += s.operand;
        }
        if (rng.chance(30)) {
            std::string c = comment_text();
            // Lines stay well below the assembler's 127-character pieces.
            if (text.size() + c.size() < 100) {
                text += "\t; ";
                text += c;
            }
        }
        line(text);
        loc = static_cast<std::uint16_t>(loc + s.size);
    }

    void module_header() {
        ++module;
        line(";");
        line(cat({"; module ", std::to_string(module), ": ", comment_text()}));
        line(";");
        std::uint16_t base = static_cast<std::uint16_t>((0x0100 + (module * 0x0A40u) % 0xE000u) & 0xFF00u);
        char org[32];
        std::snprintf(org, sizeof org, "\t.ORG\t0%04XH", static_cast<unsigned>(base));
        if (rng.chance(50)) {
            // A label on an .ORG line takes the new address.
            line(cat({label_name(next_id), ":", org}));
            loc = base;
            recent.clear();
            define_label_here();
        } else {
            line(org);
            loc = base;
            recent.clear();
        }
        next_module_at = lines + rng.between(1500, 4000);
    }

    void constant_line() {
        line(cat({"K", std::to_string(const_count), "\t.EQU\t", byte_value()}));
        ++const_count;
    }

    void preamble() {
        line("; Generated benchmark source for the talma assembler.");
        line("; Register names and constants first, so that both passes see them.");
        line(";");
        for (const auto& e : working_equates) line(cat({e[0], "\t.EQU\t", e[1], "\t; working register"}));
        for (const auto& e : reg8_equates) line(cat({e[0], "\t.EQU\t", e[1]}));
        for (const auto& e : value_equates) line(cat({e[0], "\t.EQU\t", e[1]}));
        line("");
        line("\t.ORG\t0");
        // Vector table: six interrupt entries, all naming labels ahead.
        std::string vec = "\t.WORD\t";
        for (int i = 0; i < 6; ++i) {
            std::uint32_t id = static_cast<std::uint32_t>(i * 5);
            if (id + 1 > max_ref_id) max_ref_id = id + 1;
            if (i) vec += ',';
            vec += label_name(id);
        }
        line(vec);
        line("\t.ORG\t0CH\t; reset start");
        loc = 0x0C;
        line("\t.SETRP\t10H");
        next_module_at = lines + 2000;
    }

    void body_line() {
        if (!forward_branch_open && lines >= next_module_at && lines_left() > owed_lines() + 40) {
            module_header();
            return;
        }
        if (--label_due <= 0) {
            label_due = rng.between(3, 7);
            std::string name = label_name(next_id);
            define_label_here();
            int k = rng.below(10);
            if (k == 0) {
                line(name + ":");
            } else if (k == 1) {
                line(cat({name, ":\t; ", comment_text()}));
            } else {
                statement_line(k < 8 ? name + ":" : name);
            }
            return;
        }
        int k = rng.below(100);
        if (k < 4) {
            line(cat({";", rng.chance(50) ? " " : "", comment_text()}));
        } else if (k < 6) {
            line(rng.chance(50) ? std::string() : cat({"\t; ", comment_text()}));
        } else if (k < 7 && !forward_branch_open) {
            constant_line();
        } else {
            statement_line("");
        }
    }

    void run() {
        preamble();
        // Leave room for the labels still owed and the final .END line.
        while (lines + owed_lines() + 1 < target_lines) body_line();
        while (next_id < max_ref_id && lines + 1 < target_lines) {
            line(label_name(next_id) + ":\tNOP");
            define_label_here();
        }
        while (lines + 1 < target_lines) line("");
        line("\t.END");
    }
};

}  // namespace

std::string generate_source(std::uint64_t lines, std::uint64_t seed) {
    if (lines < 40) lines = 40;
    generator g(lines, seed);
    g.run();
    return std::move(g.out);
}

std::string generate_sparse_program() {
    // One block: a label, then 49 statements of one to three bytes in a
    // fixed rotation (about 100 bytes a block), blocks while one more fits.
    // The branches stay inside the block, the calls go to the next block's
    // label (a forward reference) or back to the first one.
    constexpr const char* shapes[] = {"LD\tR%u,#0%02XH", "ADD\tR%u,R%u", "INC\tR%u", "LD\tR%u,@R%u",
                                      "CP\tR%u,#0%02XH", "CALL\tL%04u", "LD\tR%u,R%u", "JR\tNZ,L%04u",
                                      "NOP", "DJNZ\tR%u,L%04u"};
    constexpr unsigned shape_bytes[] = {2, 2, 1, 2, 3, 3, 2, 2, 1, 2};
    constexpr unsigned per_block = 50;
    std::string out = "; A 64 KiB program with a label every 50 lines.\n\t.ORG\t0CH\n";
    char buf[64];
    unsigned loc = 0x0C;
    const unsigned blocks = (0xFFFF - loc) / 102;  // no block takes more than 102 bytes
    for (unsigned b = 0; b < blocks; ++b) {
        std::snprintf(buf, sizeof buf, "L%04u:\tNOP\n", b);
        out += buf;
        loc += 1;
        for (unsigned k = 1; k < per_block; ++k) {
            const unsigned shape = (b + k) % 10;
            const unsigned r = (b * 7 + k) % 16, r2 = (b + 3 * k) % 16;
            const unsigned target = shape == 5 ? (b + 1 < blocks ? b + 1 : 0) : b;
            out += '\t';
            switch (shape) {
            case 0: case 4: std::snprintf(buf, sizeof buf, shapes[shape], r, (b + k) & 0xFF); break;
            case 1: case 3: case 6: std::snprintf(buf, sizeof buf, shapes[shape], r, r2); break;
            case 2: std::snprintf(buf, sizeof buf, shapes[shape], r); break;
            case 5: case 7: std::snprintf(buf, sizeof buf, shapes[shape], target); break;
            case 9: std::snprintf(buf, sizeof buf, shapes[shape], r, target); break;
            default: std::snprintf(buf, sizeof buf, "%s", shapes[shape]); break;
            }
            out += buf;
            out += '\n';
            loc += shape_bytes[shape];
        }
    }
    std::snprintf(buf, sizeof buf, "\tRET\t; ends at %04XH\n\t.END\n", loc);
    out += buf;
    return out;
}
