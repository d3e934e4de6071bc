// The analysis: one-byte micro-op addresses. An interpreter may keep the
// high byte of its next micro-op's address fixed in one register (r4 = 0
// for the whole program) and load only the low byte (LD r5,#2Ch) before a
// JP @rr4 that an interrupt routine or a dispatch loop makes, far from the
// loads. For a JP @rr or CALL @rr through a pair that nothing in its window
// loads, the high register is fixed when the traced code writes it only
// with one constant (LD r,#nn or CLR, at least once, no other write of it
// that names it), and each constant that the traced code loads into the low
// register gives a target. The targets are ENTRY lines: sure when the low
// register is written with constants only, no write through a pointer
// that may reach the high register (one that holds its address, or is
// loaded with it anywhere) writes another value than the page, and
// every target is good code at a routine start (the rule of the tables
// that nothing points at) running into no text; likely where they all
// decode but that does not hold; none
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

// Does the instruction write a register through a pointer (@r, @R, x(r),
// LDEI/LDCI into @r), which may reach any register? `constant` gets the
// value written where it is one (CLR @R, LD @R,#nn), else -1.
bool pointer_write(const insn& in, int& constant) {
    const std::uint8_t op = in.op, hi = op >> 4, lo = op & 0x0F;
    constant = -1;
    if (lo == 0x01 && hi != 0x03 && hi != 0x07) {  // DEC RLC INC DA POP COM DECW RL INCW CLR RRC SRA RR SWAP @R
        if (op == 0xB1)
            constant = 0;
        return true;
    }
    if (lo == 0x07 && (hi <= 0x05 || hi == 0x0B))  // ADD ADC SUB SBC OR AND XOR @R,#nn
        return true;
    switch (op) {
    case 0xE7:  // LD @R,#nn
        constant = in.byte3;
        return true;
    case 0xF3:  // LD @r,r
    case 0xF5:  // LD @R,R
    case 0xD7:  // LD x(r),r
    case 0x83:  // LDEI @r,@rr
    case 0xC3:  // LDCI @r,@rr
        return true;
    default:
        return false;
    }
}

// The register that holds the address of a pointer write, or -1 (an
// indexed address x(r)).
int pointer_reg(const insn& in, std::uint8_t rp) {
    switch (in.op) {
    case 0xF3:  // LD @r,r
    case 0x83:  // LDEI @r,@rr
    case 0xC3:  // LDCI @r,@rr
        return (rp & 0xF0) | (in.byte2 >> 4);
    case 0xF5:  // LD @R,R: the pointer is the second field
        return absolute_reg(in.byte3, rp);
    case 0xD7:
        return -1;
    default:  // op @R, op @R,#nn, LD @R,#nn
        return absolute_reg(in.byte2, rp);
    }
}

// A write through a pointer: the register it reaches where the pointer
// holds a constant loaded since the last join or CALL (else -1), and the
// value written where it is one (else -1).
struct pointer_store {
    std::uint16_t at = 0;
    int reaches = -1;
    int value = -1;
    int pointer = -1;  // the register that holds the address
};

}  // namespace

void find_microops(analysis& an, const walk_result& w) {
    if (w.open_jumps.empty())
        return;
    // Every named write of the traced code, the register pointer followed
    // through SRP in address order as the walk does.
    std::map<int, reg_writes> writes;
    // Writes through a pointer, and the constants that the registers hold
    // in address order (known[r] holds while known_at[r] is the generation).
    std::vector<pointer_store> stores;
    std::vector<int> known(256, -1);
    std::vector<unsigned> known_at(256, 0);
    unsigned generation = 1;
    std::vector<std::vector<int>> loaded(256);  // the constants each register is loaded with
    std::uint8_t rp = an.settings.rp_offset;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (an.covered[a] != AT_START)
            continue;
        const insn in = decode_here(an, a);
        if (in.op == 0x31) {
            rp = in.byte2;
            continue;
        }
        if (an.st.memflg[a] & FLG_LABEL)
            ++generation;  // a join: the values may come from elsewhere
        int constant = -1;
        if (pointer_write(in, constant)) {
            const int ptr = pointer_reg(in, rp);
            pointer_store ps;
            ps.at = static_cast<std::uint16_t>(a);
            ps.value = constant;
            ps.pointer = ptr;
            if (ptr >= 0 && known_at[ptr] == generation)
                ps.reaches = known[ptr];
            stores.push_back(ps);
            if (ptr >= 0 && (in.op == 0x83 || in.op == 0xC3))
                known_at[ptr] = 0;  // stepped on
            continue;
        }
        if (in.flow == FLOW_CALL)
            ++generation;  // the routine may change any register
        const int r = named_write(in, rp, constant);
        if (r >= 0) {
            if (constant >= 0)
                loaded[r].push_back(constant);
            known[r] = constant;
            known_at[r] = constant >= 0 ? generation : 0;
            if (in.op == 0x80 || in.op == 0xA0)
                known_at[(r + 1) & 0xFF] = 0;
        }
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
        // A write through a pointer may reach the high register: unless it
        // writes the page itself, the entries are likely only (and those of
        // an earlier round are taken back).
        long reaches = -1;
        // A pointer may reach the high register where it holds its address
        // there, or, where its value is not known there, where the traced
        // code loads that address into it anywhere.
        const auto may_reach = [&](const pointer_store& ps) {
            if (ps.reaches >= 0)
                return ps.reaches == j.pair;
            return ps.pointer >= 0 && std::find(loaded[ps.pointer].begin(), loaded[ps.pointer].end(),
                                                static_cast<int>(j.pair)) != loaded[ps.pointer].end();
        };
        for (const pointer_store& ps : stores)
            if (ps.value != page && may_reach(ps)) {
                reaches = ps.at;
                break;
            }
        if (reaches >= 0)
            broken(j);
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
        const bool sure = !lo->second.other && all_starts && reaches < 0 &&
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
        if (reaches >= 0) {
            rule += ", but a write through a pointer at ";
            hex4_to(rule, static_cast<unsigned>(reaches));
            rule += " may reach the high register";
        }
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
