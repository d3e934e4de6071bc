// The analysis: one-byte micro-op addresses. An interpreter may keep the
// high byte of its next micro-op's address fixed in one register (r4 = 0
// for the whole program) and load only the low byte (LD r5,#2Ch) before a
// JP @rr4 that an interrupt routine or a dispatch loop makes, far from the
// loads. For a JP @rr or CALL @rr through a pair that nothing in its window
// loads, the high register is fixed when the traced code writes it only
// with one constant (LD r,#nn or CLR, at least once, no other write of it
// that names it), and each constant that the traced code loads into the low
// register gives a target. The targets are ENTRY lines: sure when the low
// register is written with constants only and every target is good code at
// a routine start (the rule of the tables that nothing points at) running
// into no text; likely where they all decode but that does not hold; none
// where one does not decode. Each round adds the loads that the micro-ops
// found in the round before make; a round in which the rule no longer holds
// takes the sure entries of the jump back (likely, for good).
#include <algorithm>
#include <map>

#include "discover_parts.hpp"

namespace discover_parts {

namespace {

// What the traced code writes into one register.
struct reg_writes {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> constants;  // (at, value)
    bool other = false;  // written some other way
};

// The register an instruction writes by naming it (not through a pointer),
// and the constant it writes where it is one: -1 when none is named.
int named_write(const insn& in, std::uint8_t rp, int& constant) {
    const std::uint8_t op = in.op, hi = op >> 4, lo = op & 0x0F;
    const auto working = [&](unsigned n) { return static_cast<int>((rp & 0xF0) | n); };
    constant = -1;
    if (lo == 0x0C) {  // LD r,#nn
        constant = in.byte2;
        return working(hi);
    }
    if (lo == 0x08 || lo == 0x0E || lo == 0x0A)  // LD r,R; INC r; DJNZ r
        return working(hi);
    if (lo == 0x09)  // LD R,r
        return absolute_reg(in.byte2, rp);
    const bool alu = hi <= 0x05 || hi == 0x0B;  // ADD ADC SUB SBC OR AND XOR (not TCM TM CP)
    if (alu && (lo == 0x02 || lo == 0x03))
        return working(in.byte2 >> 4);
    if (alu && (lo == 0x04 || lo == 0x05))
        return absolute_reg(in.byte3, rp);
    if (alu && lo == 0x06)
        return absolute_reg(in.byte2, rp);
    switch (op) {
    case 0xE6:  // LD R,#nn
        constant = in.byte3;
        return absolute_reg(in.byte2, rp);
    case 0xB0:  // CLR R
        constant = 0;
        return absolute_reg(in.byte2, rp);
    case 0xE4:
    case 0xE5:
        return absolute_reg(in.byte3, rp);
    case 0x82:  // LDE r,@rr; LDC r,@rr; LD r,@r; LD r,x(r)
    case 0xC2:
    case 0xE3:
    case 0xC7:
        return working(in.byte2 >> 4);
    case 0x00: case 0x10: case 0x20: case 0x40: case 0x50: case 0x60:  // DEC RLC INC DA POP COM
    case 0x90: case 0xC0: case 0xD0: case 0xE0: case 0xF0:              // RL RRC SRA RR SWAP
        return absolute_reg(in.byte2, rp);
    default:
        return -1;
    }
}

}  // namespace

void find_microops(analysis& an, const walk_result& w) {
    if (w.open_jumps.empty())
        return;
    // Every named write of the traced code, the register pointer followed
    // through SRP in address order as the walk does.
    std::map<int, reg_writes> writes;
    std::uint8_t rp = an.settings.rp_offset;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (an.covered[a] != AT_START)
            continue;
        const insn in = decode_here(an, a);
        if (in.op == 0x31) {
            rp = in.byte2;
            continue;
        }
        int constant = -1;
        const int r = named_write(in, rp, constant);
        if (r < 0)
            continue;
        if (in.op == 0x80 || in.op == 0xA0)  // DECW, INCW: the pair
            writes[r + 1].other = true;
        reg_writes& rw = writes[r];
        if (constant >= 0)
            rw.constants.emplace_back(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(constant));
        else
            rw.other = true;
    }
    // A rule that held in an earlier round and fails now (more code traced
    // shows another load of the page register, or a target that does not
    // decode) takes its sure entries back: likely, with the reason, and for
    // the rest of the analysis.
    const auto broken = [&](const constant_jump& j) {
        const auto it = an.micro_entries.find(j.at);
        if (it == an.micro_entries.end() ||
            std::find(an.micro_broken.begin(), an.micro_broken.end(), j.at) != an.micro_broken.end())
            return;
        an.micro_broken.push_back(j.at);
        for (std::uint16_t target : it->second) {
            const auto p = an.proposed.find(key(proposal_kind::entry, target));
            if (p == an.proposed.end() || p->second == GIVEN || !an.dis.found[p->second].sure)
                continue;
            proposal& e = an.dis.found[p->second];
            e.sure = false;
            e.evidence += "; but more of the traced code breaks the rule";
            ++an.new_sure;  // a change: the trace runs again without it
        }
    };
    for (const constant_jump& j : w.open_jumps) {
        const auto hi = writes.find(j.pair), lo = writes.find(j.pair + 1);
        if (hi == writes.end() || lo == writes.end() || hi->second.other || hi->second.constants.empty()) {
            broken(j);
            continue;
        }
        const std::uint8_t page = hi->second.constants.front().second;
        if (std::any_of(hi->second.constants.begin(), hi->second.constants.end(),
                        [&](const auto& c) { return c.second != page; })) {
            broken(j);  // the high byte changes
            continue;
        }
        std::vector<std::pair<std::uint16_t, std::uint16_t>> targets;  // (target, where its low byte is loaded)
        for (const auto& [at, value] : lo->second.constants)
            targets.emplace_back(static_cast<std::uint16_t>(page * 256u + value), at);
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end(),
                                  [](const auto& x, const auto& y) { return x.first == y.first; }),
                      targets.end());
        bool all_good = true, all_starts = true;
        for (const auto& t : targets) {
            const unsigned target = t.first;
            const bool traced = an.covered[target] == AT_START;
            all_good = all_good && (traced || (!an.covered[target] && loaded_code_room(an, target) &&
                                               !an.taken[target] && good_code(an, target) &&
                                               text_in_stream(an, target) < 0));
            all_starts = all_starts && (traced || routine_start_at(an, target));
        }
        if (!all_good) {
            broken(j);
            continue;
        }
        const bool sure = !lo->second.other && all_starts &&
                          std::find(an.micro_broken.begin(), an.micro_broken.end(), j.at) == an.micro_broken.end();
        std::string rule = std::string(j.call ? "CALL @" : "JP @") + pair_text(j.field, j.rp) + " at ";
        hex4_to(rule, j.at);
        rule += ", the high register only ever loaded with ";
        hex2_to(rule, page);
        // Short pieces: a long literal copied in chunks would leave cut words
        // in the program's strings.
        rule += ": " + std::to_string(targets.size());
        rule += " micro-op ";
        rule += targets.size() == 1 ? "address" : "addresses";
        rule += targets.size() == 1 ? ", it decodes" : ", all decode";
        if (lo->second.other)
            rule += ", but the low register is also written otherwise";
        for (const auto& [target, at] : targets) {
            if (an.covered[target] == AT_START || (an.st.memflg[target] & FLG_LABEL))
                continue;
            std::string e = "its low byte loaded at ";
            hex4_to(e, at);
            propose_entry(an, target, sure, e + " for the " + rule);
            an.micro_entries[j.at].push_back(target);
        }
    }
}

}  // namespace discover_parts
