// The analysis: the walk over the traced code. It follows straight-line
// stretches (a stretch ends where execution does not simply go on) and
// notes what each does with constants and register pairs: LD r,#hi and
// LD r+1,#lo put an address into a pair; LDC/LDCI read through it; a
// JP @rr or CALL @rr after the read enters what was read; a routine that
// pops its return address into a pair and reads through it takes inline
// bytes after its CALL.
#include <algorithm>
#include <unordered_map>

#include "discover_parts.hpp"

namespace discover_parts {

namespace {

// What the walk knows of a working register: a constant, or a constant
// with an unknown index added (a table's base, the index in another
// register), set at instruction `insn` of the stretch.
struct reg_value {
    bool known = false;
    std::uint8_t value = 0;
    std::uint16_t at = 0;  // where it was loaded
    bool indexed = false;
    unsigned insn = 0;
};

constexpr unsigned FLOW_WINDOW = 16;  // instructions from a pair's load to its use


struct stretch {
    reg_value regs[16];
    std::uint16_t written = 0;  // working registers loaded in this stretch
    std::vector<pointer_read> reads;
    std::size_t reads_entered = 0;  // reads before this one have met their transfer
    bool at_routine = false;   // the stretch began at a labelled address
    std::uint16_t start = 0;
    routine_start routine;
    bool pushed_pair = false;
    unsigned insns = 0;  // instructions of the stretch so far
    int pushed[2] = {-1, -1};  // the working registers of the last two PUSHes, the last first
    std::vector<unsigned> read_from;  // per read: where its pair's load lies in the stretch's count
    // Reads of earlier stretches that a branch led here (in w.reads), each
    // with the last instruction of its window (counted on along the branch).
    std::vector<std::pair<std::size_t, unsigned>> carried;
};

// What a conditional jump forward (JR cc, JP cc) takes to its target: the
// registers as they were at the jump, and the reads not yet entered, so
// that a stretch that begins there goes on with them (a search loop that
// jumps out to the code that reads the rest of the row and enters it).
struct branch_state {
    reg_value regs[16];
    unsigned insns = 0;  // the jump's place in its stretch, plus one
    std::vector<std::pair<std::size_t, unsigned>> reads;  // in w.reads once the jump's stretch ends; window's end
};
using branch_map = std::unordered_map<std::uint16_t, branch_state>;

// A pair both of whose registers hold what the walk knows, loaded within
// the window of instructions before the current one.
bool pair_known(const stretch& s, unsigned pair) {
    const reg_value &hi = s.regs[pair], &lo = s.regs[pair + 1];
    return hi.known && lo.known && s.insns - std::min(hi.insn, lo.insn) <= FLOW_WINDOW;
}

void forget(stretch& s, int r) {
    if (r >= 0) {
        s.regs[r].known = false;
        s.written |= static_cast<std::uint16_t>(1u << r);
    }
}

void end_stretch(walk_result& w, stretch& s) {
    for (const pointer_read& r : s.reads)
        w.reads.push_back(r);
    if (s.at_routine && s.routine.valid)
        w.routines.emplace_back(s.start, s.routine);
    s = stretch{};
}

void note_read(stretch& s, std::uint16_t at, unsigned pair, bool ldci, std::uint8_t rp, bool lde = false) {
    if (pair % 2 != 0)
        return;
    routine_start& rs = s.routine;
    if (pair_known(s, pair)) {
        pointer_read r;
        r.table = static_cast<std::uint16_t>(s.regs[pair].value * 256u + s.regs[pair + 1].value);
        r.load_at = std::min(s.regs[pair].at, s.regs[pair + 1].at);
        r.read_at = at;
        r.pair = static_cast<std::uint8_t>(pair);
        r.ldci = ldci;
        r.lde = lde;
        r.indexed = s.regs[pair].indexed || s.regs[pair + 1].indexed;
        s.reads.push_back(r);  // find_tables takes the first read of each table
        s.read_from.push_back(std::min(s.regs[pair].insn, s.regs[pair + 1].insn));
        return;
    }
    if (!s.at_routine)
        return;
    if (rs.popped_pair == ((rp & 0xF0) | static_cast<int>(pair)) && rs.pops == 2) {
        if (rs.inline_reads == 0) {
            rs.inline_read_at = at;
            rs.inline_ldci = ldci;
            rs.inline_lde = lde;
        }
        if (ldci)
            ++rs.inline_reads;
        rs.valid = true;
        return;
    }
    if (lde)
        return;  // external memory: no arguments in the image
    if (!(s.written & (3u << pair)) && !(rs.arg_pairs & (1u << (pair / 2)))) {
        rs.arg_pairs |= static_cast<std::uint8_t>(1u << (pair / 2));
        rs.arg_read_at[pair / 2] = at;
        rs.arg_ldci[pair / 2] = ldci;
        rs.valid = true;
    }
}

void enter_read(pointer_read& r, std::uint16_t at, std::uint8_t field, bool call, std::uint8_t rp, bool ret) {
    r.entered = true;
    r.enter_at = at;
    r.enter_field = field;
    r.enter_rp = rp;
    r.enter_call = call;
    r.enter_ret = ret;
}

void note_enter(stretch& s, walk_result& w, std::uint16_t at, std::uint8_t field, bool call, std::uint8_t rp,
                bool ret = false) {
    // The reads that a branch led here, entered on this path.
    for (const auto& [i, until] : s.carried)
        if (!w.reads[i].entered && s.insns <= until)
            enter_read(w.reads[i], at, field, call, rp, ret);
    s.carried.clear();
    // The reads since the last transfer; each read is entered once.
    for (; s.reads_entered < s.reads.size(); ++s.reads_entered) {
        enter_read(s.reads[s.reads_entered], at, field, call, rp, ret);
    }
    if (ret)
        return;
    routine_start& rs = s.routine;
    if (rs.arg_pairs && !rs.entered) {
        rs.entered = true;
        rs.enter_at = at;
        rs.enter_field = field;
        rs.enter_rp = rp;
        rs.enter_call = call;
    }
    if (!call && rs.inline_reads + (rs.valid ? 1 : 0) > 0 && rs.pops == 2 && absolute_reg(field, rp) == rs.popped_pair)
        rs.gives_back = true;
}

void copy_reg(stretch& s, int dst, int src) {
    if (dst < 0)
        return;
    if (src < 0) {
        forget(s, dst);
        return;
    }
    s.regs[dst] = s.regs[src];
    s.written |= static_cast<std::uint16_t>(1u << dst);
}

// dst += src (or with the carry): where one of the two is known, the sum is
// the known one's value with an index added, the destination's first; an
// index is never followed further.
void add_reg(stretch& s, int dst, int src, std::uint16_t at) {
    if (dst < 0)
        return;
    reg_value& d = s.regs[dst];
    if (d.known) {
        d.indexed = true;
    } else if (src >= 0 && s.regs[src].known) {
        d = s.regs[src];
        d.indexed = true;
        d.at = std::min(d.at, at);
    }
    s.written |= static_cast<std::uint16_t>(1u << dst);
}

// dst += nn: a known value keeps its base (an index into its table); an
// unknown one becomes the index added to nn (ADD r11,#92h after AND r11,#1Eh).
void add_constant(stretch& s, int dst, std::uint8_t nn, bool carry, std::uint16_t at) {
    reg_value& d = s.regs[dst];
    if (d.known) {
        d.indexed = true;
    } else if (!carry) {
        d = {true, nn, at, true, s.insns};
    }
    s.written |= static_cast<std::uint16_t>(1u << dst);
}

// JP @rr or CALL @rr through a pair that holds a constant address (no
// index) loaded in the window.
void note_constant_jump(stretch& s, walk_result& w, const insn& in, std::uint8_t rp, bool call) {
    const int p = working_reg(in.byte2, rp);
    if (s.reads_entered < s.reads.size())
        return;  // it enters what a read gave
    if (p < 0 || p % 2 != 0 || !pair_known(s, static_cast<unsigned>(p)) || s.regs[p].indexed ||
        s.regs[p + 1].indexed) {
        // Nothing in the window says what the pair holds.
        // (An odd field's pair, R15 with what lies past it, is never known.)
        if (p < 0 || !(s.regs[p].known || (p + 1 < 16 && s.regs[p + 1].known))) {
            constant_jump j;
            j.at = in.adr;
            j.pair = static_cast<std::uint8_t>(absolute_reg(in.byte2, rp));
            j.call = call;
            j.field = in.byte2;
            j.rp = rp;
            if (j.pair % 2 == 0)
                w.open_jumps.push_back(j);
        }
        return;
    }
    constant_jump j;
    j.at = in.adr;
    j.target = static_cast<std::uint16_t>(s.regs[p].value * 256u + s.regs[p + 1].value);
    j.load_at = std::min(s.regs[p].at, s.regs[p + 1].at);
    j.pair = static_cast<std::uint8_t>(p);
    j.call = call;
    w.constant_jumps.push_back(j);
}

// One traced instruction of the current stretch.
void walk_insn(stretch& s, walk_result& w, const insn& in) {
    const std::uint8_t op = in.op, b2 = in.byte2, b3 = in.byte3;
    const std::uint8_t rp = w.rp;
    const unsigned hi = op >> 4, lo = op & 0x0F;
    routine_start& rs = s.routine;
    const bool after_read = rs.inline_reads > 0 || (rs.valid && rs.popped_pair >= 0);
    if (lo == 0x0C) {  // LD r,#nn
        s.regs[hi] = {true, b2, in.adr, false, s.insns};
        s.written |= static_cast<std::uint16_t>(1u << hi);
        return;
    }
    if (lo == 0x08) {  // LD r,R: a copy of a working register
        copy_reg(s, static_cast<int>(hi), working_reg(b2, rp));
        return;
    }
    if (lo == 0x09) {  // LD R,r
        if (const int d = working_reg(b2, rp); d >= 0)
            copy_reg(s, d, static_cast<int>(hi));
        return;
    }
    switch (op) {
    case 0x02:  // ADD r,r and ADC r,r: the second an index, or the base
    case 0x12:
        add_reg(s, b2 >> 4, b2 & 0x0F, in.adr);
        return;
    case 0x04:  // ADD R,R and ADC R,R: the destination is the third byte
    case 0x14:
        if (const int d = working_reg(b3, rp); d >= 0)
            add_reg(s, d, working_reg(b2, rp), in.adr);
        return;
    case 0x06:  // ADD R,#nn and ADC R,#nn: a constant added to an index
    case 0x16:
        if (const int d = working_reg(b2, rp); d >= 0)
            add_constant(s, d, b3, op == 0x16, in.adr);
        return;
    case 0xE6:  // LD R,#nn
        if (const int r = working_reg(b2, rp); r >= 0 && r < 16) {
            s.regs[r] = {true, b3, in.adr, false, s.insns};
            s.written |= static_cast<std::uint16_t>(1u << r);
        }
        return;
    case 0xE4:  // LD R,R: the destination is the third byte
        if (const int d = working_reg(b3, rp); d >= 0)
            copy_reg(s, d, working_reg(b2, rp));
        return;
    case 0xE5:  // LD R,@R
        forget(s, working_reg(b3, rp));
        return;
    case 0xE3:  // LD r,@r
    case 0xC7:  // LD r,(R,r)
        forget(s, b2 >> 4);
        return;
    case 0x82:  // LDE r,@rr: a read of the image where data memory shows it
        note_read(s, in.adr, b2 & 0x0F, false, rp, true);
        forget(s, b2 >> 4);
        return;
    case 0x83:  // LDEI @r,@rr
        note_read(s, in.adr, b2 & 0x0F, true, rp, true);
        return;
    case 0xB0:  // CLR R
        forget(s, working_reg(b2, rp));
        return;
    case 0x50:  // POP R
        // POP r, POP r+1 (working or by number) as the routine's first two
        // instructions: its return address.
        if (s.at_routine && s.insns == rs.pops) {
            const int r = absolute_reg(b2, rp);
            if (rs.pops == 0 && r % 2 == 0) {
                rs.popped_pair = r;
                rs.popped_working = working_reg(b2);  // else named by number
                rs.pops = 1;
            } else if (rs.pops == 1 && r == rs.popped_pair + 1) {
                rs.pops = 2;
            }
        }
        forget(s, working_reg(b2, rp));
        return;
    case 0x70:  // PUSH R
        if (rs.pops == 2 && absolute_reg(b2, rp) == rs.popped_pair)
            s.pushed_pair = true;
        s.pushed[1] = s.pushed[0];
        s.pushed[0] = working_reg(b2, rp);
        return;
    case 0x31:  // SRP: another register set
        for (int r = 0; r < 16; ++r)
            forget(s, r);
        w.rp = b2;
        return;
    case 0xC2:  // LDC r,@rr
        note_read(s, in.adr, b2 & 0x0F, false, rp);
        forget(s, b2 >> 4);
        return;
    case 0xC3:  // LDCI @r,@rr
        note_read(s, in.adr, b2 & 0x0F, true, rp);
        return;
    case 0xA0:  // INCW RR: a pointer stepped on keeps its table
        // Stepping the return address on: over a byte read, or over a token
        // byte that the routine skips unread.
        if (rs.pops == 2 && absolute_reg(b2, rp) == rs.popped_pair) {
            ++rs.inline_reads;
            if (!rs.valid)
                rs.skips = true;
        }
        return;
    case 0xA6:  // CP R,#nn
        if (after_read && !rs.compares) {
            rs.compares = true;
            rs.compare_value = b3;
        }
        return;
    case 0x42:  // OR r,r: a test for zero
        if (after_read && (b2 >> 4) == (b2 & 0x0F))
            rs.tests_zero = true;
        return;
    case 0x44:  // OR R,R
        if (after_read && b2 == b3)
            rs.tests_zero = true;
        return;
    case 0x30:  // JP @RR
        note_constant_jump(s, w, in, rp, false);
        note_enter(s, w, in.adr, b2, false, rp);
        return;
    case 0xD4:  // CALL @RR
        note_constant_jump(s, w, in, rp, true);
        note_enter(s, w, in.adr, b2, true, rp);
        return;
    case 0xD6:  // CALL DA: the pairs loaded now may be the routine's arguments
        w.calls.push_back({in.adr, in.target});
        for (unsigned p = 0; p < 16; p += 2) {
            if (pair_known(s, p)) {
                pointer_read r;
                r.indexed = s.regs[p].indexed || s.regs[p + 1].indexed;
                r.table = static_cast<std::uint16_t>(s.regs[p].value * 256u + s.regs[p + 1].value);
                r.load_at = std::min(s.regs[p].at, s.regs[p + 1].at);
                r.pair = static_cast<std::uint8_t>(p);
                r.via_call = in.adr;
                r.has_call = true;
                r.enter_at = in.target;  // the routine, until the read is found
                w.call_args.push_back(r);
            }
        }
        for (int r = 0; r < 16; ++r)
            s.regs[r].known = false;  // the routine may leave anything in them
        return;
    case 0xAF:  // RET
        if (s.pushed_pair)
            rs.gives_back = true;
        // PUSH r+1, PUSH r, RET: a jump to the address in rr (the low byte
        // goes first, so that RET takes the high byte first).
        if (s.pushed[0] >= 0 && s.pushed[0] % 2 == 0 && s.pushed[1] == s.pushed[0] + 1)
            note_enter(s, w, in.adr, static_cast<std::uint8_t>(0xE0 | s.pushed[0]), false, rp, true);
        return;
    default:
        break;
    }
    if (in.flow == FLOW_BRANCH && in.target < in.adr && after_read)
        rs.loops = true;
}

}  // namespace

namespace {

// A conditional jump forward: what it takes to its target. Where several
// jumps lead to one target, only what they agree on.
void note_branch(const stretch& s, const walk_result& w, branch_map& branches, const insn& in) {
    if (in.flow != FLOW_BRANCH || in.target <= in.adr || (in.op & 0x0F) == 0x0A)
        return;  // DJNZ counts; only JR cc and JP cc forward
    branch_state b;
    bool any = false;
    for (int r = 0; r < 16; ++r) {
        b.regs[r] = s.regs[r];
        any = any || s.regs[r].known;
    }
    b.insns = s.insns + 1;
    // The reads whose window (from their pair's load) reaches past the jump.
    for (std::size_t i = s.reads_entered; i < s.reads.size(); ++i)
        if (s.read_from[i] + FLOW_WINDOW >= b.insns)
            b.reads.emplace_back(w.reads.size() + i, s.read_from[i] + FLOW_WINDOW);
    for (const auto& c : s.carried)
        if (c.second >= b.insns)
            b.reads.push_back(c);
    if (!any && b.reads.empty())
        return;
    auto [it, fresh] = branches.emplace(in.target, b);
    if (fresh)
        return;
    branch_state& old = it->second;
    for (int r = 0; r < 16; ++r) {
        const reg_value &x = old.regs[r], &y = b.regs[r];
        if (x.known != y.known || x.value != y.value || x.indexed != y.indexed ||
            old.insns - x.insn != b.insns - y.insn)
            old.regs[r].known = false;
    }
    // This jump's count of instructions shifted to the first one's.
    for (const auto& [i, until] : b.reads)
        if (until + old.insns >= b.insns)
            old.reads.emplace_back(i, until + old.insns - b.insns);
}

}  // namespace

walk_result walk_trace(analysis& an) {
    walk_result w;
    w.rp = an.settings.rp_offset;
    stretch s;
    branch_map branches;
    long next = -1;       // where the current stretch goes on
    unsigned covered = 0;  // the end of the instruction walked last
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        // An instruction start inside the one walked last belongs to another
        // path that overlaps it: it would only cut the stretch in two.
        if (!(an.st.memflg[a] & FLG_CODE) || a < covered)
            continue;
        const insn in = decode_here(an, a);
        covered = a + in.len;
        if (static_cast<long>(a) != next) {
            end_stretch(w, s);
            s.start = static_cast<std::uint16_t>(a);
            s.at_routine = (an.st.memflg[a] & FLG_LABEL) != 0;
            if (const auto it = branches.find(static_cast<std::uint16_t>(a)); it != branches.end()) {
                const branch_state& b = it->second;
                for (int r = 0; r < 16; ++r)
                    s.regs[r] = b.regs[r];
                s.insns = b.insns;
                s.carried = b.reads;
                branches.erase(it);
            }
        }
        walk_insn(s, w, in);
        note_branch(s, w, branches, in);
        ++s.insns;
        const bool goes_on = in.flow == FLOW_NEXT || in.flow == FLOW_BRANCH || in.flow == FLOW_CALL ||
                             in.flow == FLOW_CALL_IND;
        next = goes_on ? static_cast<long>(a + in.len) : -1;
    }
    end_stretch(w, s);
    return w;
}

inline_rule rule_of(const routine_start& rs, std::uint16_t routine) {
    inline_rule rule;
    if (rs.pops != 2 || rs.inline_reads == 0 || !rs.gives_back)
        return rule;
    rule.shown = true;
    rule.to = rs.loops && !rs.skips;
    rule.stop = rs.compares ? rs.compare_value : 0;
    rule.count = rs.inline_reads;
    rule.sure = !rule.to || rs.compares || rs.tests_zero;
    std::string& e = rule.evidence;
    e = "pops its return address into " +
        (rs.popped_working >= 0 ? "rr" + std::to_string(rs.popped_working) : "RR" + std::to_string(rs.popped_pair)) +
        " at ";
    hex4_to(e, routine);
    if (rs.skips) {
        e += " and steps it on unread, " + std::to_string(rule.count) + (rule.count == 1 ? " byte" : " bytes");
        return rule;
    }
    e += " and reads through it with ";
    e += rs.inline_lde ? (rs.inline_ldci ? "LDEI at " : "LDE at ") : (rs.inline_ldci ? "LDCI at " : "LDC at ");
    hex4_to(e, rs.inline_read_at);
    if (rule.to) {
        e += ", up to ";
        hex2_to(e, rule.stop);
    } else {
        e += ", " + std::to_string(rule.count) + (rule.count == 1 ? " byte" : " bytes");
    }
    return rule;
}

// The rule of the routine at `routine` from its code alone, traced or not:
// its instructions in a row up to the first that does not go on, a jump
// back into the routine counting as its loop. A routine that is only a JP
// (a jump slot) has the rule of the routine it jumps to. Kept per routine
// for the round.
const inline_rule& routine_rule(analysis& an, std::uint16_t routine, unsigned slots) {
    auto [it, fresh] = an.rules.emplace(routine, inline_rule{});
    inline_rule& rule = it->second;  // stays in place while the map grows
    if (!fresh || !loaded_code_room(an, routine))
        return rule;
    const insn first = decode_here(an, routine);
    if (first.op == 0x8D && slots < 4) {
        inline_rule via = routine_rule(an, first.target, slots + 1);
        if (via.shown) {
            std::string e = "its JP at ";
            hex4_to(e, routine);
            e += " leads to a routine that " + via.evidence;
            via.evidence = std::move(e);
            rule = std::move(via);
        }
        return rule;
    }
    walk_result w;
    w.rp = an.walk_rp;
    stretch s;
    s.at_routine = true;
    s.start = routine;
    unsigned a = routine;
    for (unsigned n = 0; n < 256 && loaded_code_room(an, a); ++n) {
        const insn in = decode_here(an, a);
        if (in.flow == FLOW_INVALID)
            return rule;
        walk_insn(s, w, in);
        ++s.insns;
        if (s.insns == 2 && s.routine.pops != 2)
            return rule;  // no POP r, POP r+1 first: no return address taken
        const routine_start& rs = s.routine;
        if (in.flow == FLOW_JUMP && in.target >= routine && in.target < in.adr) {
            s.routine.loops = s.routine.loops || rs.inline_reads > 0 || rs.valid;  // the loop's way back
            a += in.len;
            continue;
        }
        if (in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN) {
            rule = rule_of(s.routine, routine);
            break;
        }
        a += in.len;
    }
    return rule;
}

}  // namespace discover_parts
