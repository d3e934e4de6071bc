// The analysis behind -aFILE: the finders over one trace, and the rounds
// that apply the sure proposals until nothing new turns up.
//
// Each round reads the description (the given file and the sure proposals
// so far) afresh, traces the image from scratch and walks the traced
// instructions once in address order. The walk follows straight-line
// stretches of code (a stretch ends where execution does not simply go on)
// and notes what a stretch does with constants and pairs:
// - LD r,#hi and LD r+1,#lo put an address into a pair;
// - LDC/LDCI through that pair read at the address: a table or a text;
// - a JP @rr or CALL @rr after the read enters what was read: a table of
//   code addresses;
// - a routine that pops its return address into a pair and reads through
//   it takes inline bytes after its CALL.
// Everything is decided from the bytes and the trace; every check of a
// target's code walks at most a bounded number of instructions, and the
// verdicts are kept per address, so a round costs time linear in the image.
#include <algorithm>
#include <unordered_map>

#include "discover.hpp"

namespace {

constexpr unsigned MAX_ROUNDS = 16;         // the corpus needs at most four; a bound all the same
constexpr unsigned STREAM_MAX = 4096;       // instructions walked from a target before it counts as bad
constexpr unsigned TABLE_MAX = 128;         // words of a table of code addresses
constexpr unsigned TEXT_MAX = 1024;         // bytes of a text
constexpr unsigned FILL_MIN = 4;            // FFh bytes that make a stretch of fill

// What a round knows per address beyond memflg.
constexpr std::uint8_t AT_START = 1;   // a traced instruction starts here
constexpr std::uint8_t AT_INSIDE = 2;  // an operand byte of a traced instruction
constexpr std::uint8_t TAKEN_DATA = 1;  // a data range, given or proposed
constexpr std::uint8_t TAKEN_CODE = 2;  // a CODE range of the given description
constexpr std::size_t GIVEN = ~std::size_t{0};

std::uint16_t word_at(const gen_state& st, unsigned a) {
    return static_cast<std::uint16_t>(st.image[a & 0xFFFF] * 256u + st.image[(a + 1) & 0xFFFF]);
}

void hex4_to(std::string& s, unsigned v) {
    append_hex4(s, v);
    s += 'h';
}

void hex2_to(std::string& s, unsigned v) {
    append_hex2(s, v);
    s += 'h';
}

// The working register that an 8-bit register field names, through the
// E0h-EFh escape or as a register of the group that the register pointer
// `rp` selects (assemblers write working registers either way), or -1.
int working_reg(std::uint8_t r, std::uint8_t rp = 0) {
    if ((r & 0xF0) == 0xE0 || ((rp & 0x0F) == 0 && (r & 0xF0) == rp))
        return r & 0x0F;
    return -1;
}

// "rr4" for the working pair of a pair field, "RR32" for another register pair.
std::string pair_text(std::uint8_t field, std::uint8_t rp) {
    const int w = working_reg(field, rp);
    return w >= 0 ? "rr" + std::to_string(w) : "RR" + std::to_string(field);
}

// What a routine's own code shows of inline bytes after its CALL.
struct inline_rule {
    bool shown = false;  // it pops its return address, reads through it and gives it back
    bool sure = false;   // and where the bytes end is known
    bool to = false;     // INLINE a TO stop, else INLINE a count
    std::uint8_t stop = 0;
    unsigned count = 0;
    std::string evidence;
};

struct analysis {
    gen_state& st;
    gen_described& d;
    discovery& dis;
    std::vector<std::uint8_t> covered;  // AT_START / AT_INSIDE of this round's trace
    std::vector<std::int8_t> verdict;   // the code check from an address: 0 not known, 1 good, -1 bad
    std::vector<std::int8_t> fresh_verdict;  // the same without asking the trace
    std::vector<std::uint8_t> taken;    // TAKEN_DATA / TAKEN_CODE: bytes of ranges given or proposed
    // kind << 16 | address -> the proposal's place in dis.found (GIVEN: the description has it)
    std::unordered_map<std::uint32_t, std::size_t> proposed;
    decoder_settings settings;          // the run's, without SRP tracking
    std::uint8_t walk_rp = 0;           // the register pointer that the walk of the trace met last
    std::unordered_map<std::uint16_t, inline_rule> rules;  // routine_rule's, for this round
    unsigned new_sure = 0;              // sure proposals added in this round
};

insn decode_here(analysis& an, unsigned a) {
    insn in;
    in.adr = static_cast<std::uint16_t>(a);
    wrap_source src(an.st.image.get(), static_cast<std::uint16_t>(a));
    decode_flow(in, src, an.settings);
    return in;
}

bool loaded_code_room(const analysis& an, unsigned a) {
    if (a >= IMAGE_SIZE || !an.d.img.loaded[a])
        return false;
    if (an.d.attrs.vectors && a < RESET_ADR)
        return false;
    return !is_data_kind(an.d.attrs.at[a].kind);
}

// May bytes first..last become a proposed data range: loaded, outside the
// vector table, not traced as code, and not in a range already?
bool free_bytes(const analysis& an, unsigned first, unsigned last) {
    for (unsigned a = first; a <= last; ++a)
        if (!loaded_code_room(an, a) || an.covered[a] || an.taken[a])
            return false;
    return true;
}

unsigned inline_span(analysis& an, unsigned after, bool to, std::uint8_t stop, unsigned count);
const inline_rule& routine_rule(analysis& an, std::uint16_t routine);

// Does the code from `start` decode into a stream that reaches a RET, IRET,
// JP or JR without an invalid opcode, staying in loaded bytes that are not
// data, and fitting the instructions traced already? Joining a traced
// instruction start counts as reaching its end; landing inside one does not.
// With `fresh` the trace is not asked (the code after inline bytes, which
// this round's trace may have decoded from the wrong byte on).
bool good_code(analysis& an, unsigned start, bool fresh = false) {
    std::vector<std::int8_t>& verdict = fresh ? an.fresh_verdict : an.verdict;
    std::vector<unsigned> path;
    unsigned a = start;
    std::int8_t result = -1;
    for (unsigned n = 0; n < STREAM_MAX; ++n) {
        if (!loaded_code_room(an, a) || an.taken[a] == TAKEN_DATA)
            break;
        if (verdict[a] != 0) {
            result = verdict[a];
            break;
        }
        if (!fresh && an.covered[a] == AT_START) {
            result = 1;
            break;
        }
        if (!fresh && an.covered[a] == AT_INSIDE)
            break;
        path.push_back(a);
        const insn in = decode_here(an, a);
        if (in.flow == FLOW_INVALID)
            break;
        bool fits = true;
        for (unsigned i = 1; i < in.len; ++i)
            fits = fits && loaded_code_room(an, a + i) && an.taken[a + i] != TAKEN_DATA &&
                   (fresh || an.covered[a + i] != AT_START);
        if (!fits)
            break;
        if (in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN) {
            result = 1;
            break;
        }
        a += in.len;
        if (in.flow == FLOW_CALL) {
            // A routine that returns behind the inline bytes after its CALL.
            const std::int32_t spec = an.d.attrs.at[in.target].inline_spec;
            unsigned n = 0;
            if (spec != ATTR_NONE) {
                const desc_inline& di = an.d.desc.inlines[spec];
                n = inline_span(an, a, di.terminated, di.stop, di.count);
                if (n == 0)
                    break;
            } else if (const inline_rule& rule = routine_rule(an, in.target); rule.sure) {
                n = inline_span(an, a, rule.to, rule.stop, rule.count);
                if (n == 0)
                    break;
            }
            a += n;
        }
    }
    for (unsigned p : path)
        verdict[p] = result;
    return result > 0;
}

std::uint32_t key(proposal_kind k, unsigned a) {
    return static_cast<std::uint32_t>(k) << 16 | a;
}

bool is_range(proposal_kind k) {
    return k == proposal_kind::codeptr || k == proposal_kind::text || k == proposal_kind::bytes;
}

// Adds a proposal unless one of its kind stands at its address already (a
// sure one replaces a likely one that a round before found there); a sure
// range claims its bytes. Likely ranges claim nothing: a later round may
// find more and be sure of it.
void propose(analysis& an, proposal p) {
    const proposal_kind k = p.kind == proposal_kind::inline_to ? proposal_kind::inline_count : p.kind;
    auto [it, fresh] = an.proposed.emplace(key(k, p.first), an.dis.found.size());
    if (!fresh && (it->second == GIVEN || an.dis.found[it->second].sure || !p.sure))
        return;
    if (p.sure) {
        ++an.new_sure;
        if (is_range(p.kind))
            for (unsigned a = p.first; a <= p.last; ++a)
                an.taken[a] = TAKEN_DATA;
    }
    if (fresh)
        an.dis.found.push_back(std::move(p));
    else
        an.dis.found[it->second] = std::move(p);
}

// Is an INLINE for `routine` given or proposed as sure?
bool inline_settled(const analysis& an, std::uint16_t routine) {
    if (an.d.attrs.at[routine].inline_spec != ATTR_NONE)
        return true;
    auto it = an.proposed.find(key(proposal_kind::inline_count, routine));
    return it != an.proposed.end() && (it->second == GIVEN || an.dis.found[it->second].sure);
}

// ---------------------------------------------------------------------------
// Entry points: the first byte of every loaded block that is no vector
// table, the jump slots there (JP DA, or JP @rr and a NOP, every three
// bytes), and the code after them.

bool jump_slot(const analysis& an, unsigned a) {
    if (a + 2 >= IMAGE_SIZE || !an.d.img.loaded[a + 1] || !an.d.img.loaded[a + 2])
        return false;
    const std::uint8_t op = an.st.image[a];
    return op == 0x8D || (op == 0x30 && an.st.image[a + 2] == 0xFF);
}

void propose_entry(analysis& an, unsigned a, bool sure, std::string evidence) {
    if (an.d.attrs.at[a].label != ATTR_NONE && an.d.desc.labels[an.d.attrs.at[a].label].entry)
        return;  // the description names it already
    proposal p;
    p.kind = proposal_kind::entry;
    p.first = static_cast<std::uint16_t>(a);
    p.sure = sure;
    p.evidence = std::move(evidence);
    propose(an, std::move(p));
}

bool inline_text_after_call(analysis& an, unsigned call_at);
void propose_inline(analysis& an, std::uint16_t routine, bool to, std::uint8_t stop, unsigned count, bool sure,
                    std::string evidence);

void find_block_entries(analysis& an) {
    for (const addr_run& run : an.d.img.runs) {
        unsigned a = run.first;
        if (an.d.attrs.vectors && a == 0)
            continue;  // the vectors and the reset address lead into this block
        if (!loaded_code_room(an, a) || an.taken[a])
            continue;
        unsigned slots = 0;
        while (a + 2 <= run.last && jump_slot(an, a)) {
            ++slots;
            a += 3;
        }
        if (slots < 2) {
            slots = 0;
            a = run.first;
        } else {
            std::string table = "the jump slots at ";
            hex4_to(table, run.first);
            table += '-';
            hex4_to(table, a - 1);
            for (unsigned s = run.first; s < a; s += 3)
                propose_entry(an, s, true, "a JP in " + table + ", one every 3 bytes");
        }
        if (a > run.last || !loaded_code_room(an, a))
            continue;
        std::string where = slots ? "the code after the jump slots" : "the first byte of the loaded block";
        if (good_code(an, a)) {
            propose_entry(an, a, true, where + ", decodes up to a RET, JP or JR");
        } else if (an.st.image[a] == 0xD6 && inline_text_after_call(an, a)) {
            // A program that begins by printing the text after its CALL.
            const std::uint16_t routine = word_at(an.st, a + 1);
            propose_entry(an, a, true, where + ", a CALL followed by its inline text");
            propose_inline(an, routine, true, 0x00, 0, true,
                           "text ended by 00h after the CALL at the loaded block's first byte, and code after it");
        } else
            propose_entry(an, a, false, where + ", but its code does not decode cleanly");
    }
}

// A run of at least three jump slots of which the trace reached one (a
// vector's slot, a system call that the program uses): every slot is an
// entry, and so is the code after the run.
void find_slot_runs(analysis& an) {
    for (const addr_run& run : an.d.img.runs) {
        for (unsigned a = run.first; a + 2 <= run.last; ++a) {
            if (an.covered[a] != AT_START || !jump_slot(an, a))
                continue;
            unsigned first = a, end = a + 3;
            while (first >= run.first + 3 && jump_slot(an, first - 3) && !an.taken[first - 3])
                first -= 3;
            while (end + 2 <= run.last && jump_slot(an, end) && !an.taken[end])
                end += 3;
            if ((end - first) / 3 >= 3) {
                std::string table = "a JP in the jump slots at ";
                hex4_to(table, first);
                table += '-';
                hex4_to(table, end - 1);
                for (unsigned s = first; s < end; s += 3)
                    if (!(an.st.memflg[s] & FLG_LABEL))
                        propose_entry(an, s, true, table + ", one every 3 bytes");
                if (end <= run.last && !(an.st.memflg[end] & FLG_LABEL) && good_code(an, end))
                    propose_entry(an, end, true, "the code after the jump slots, decodes up to a RET, JP or JR");
            }
            a = end - 1;
        }
    }
}

// FFh fill (an erased ROM, .align) between the traced code: a likely BYTES
// line, and the code after it a likely entry.
void find_fill(analysis& an) {
    for (const addr_run& run : an.d.img.runs) {
        unsigned a = run.first;
        while (a <= run.last) {
            if (an.st.image[a] != 0xFF || !free_bytes(an, a, a)) {
                ++a;
                continue;
            }
            unsigned b = a;
            while (b < run.last && an.st.image[b + 1] == 0xFF && free_bytes(an, b + 1, b + 1))
                ++b;
            if (b - a + 1 >= FILL_MIN) {
                proposal p;
                p.kind = proposal_kind::bytes;
                p.first = static_cast<std::uint16_t>(a);
                p.last = static_cast<std::uint16_t>(b);
                p.evidence = std::to_string(b - a + 1) + " bytes of FFh fill (they also decode as NOP)";
                propose(an, std::move(p));
                const unsigned after = b + 1;
                if (after <= run.last && !an.covered[after] && good_code(an, after))
                    propose_entry(an, after, false, "the code after FFh fill, decodes up to a RET, JP or JR");
            }
            a = b + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// The walk over the traced code.

struct reg_value {
    bool known = false;
    std::uint8_t value = 0;
    std::uint16_t at = 0;  // where it was loaded
};

// A read with LDC/LDCI through a pair that holds a known address.
struct pointer_read {
    std::uint16_t table = 0;
    std::uint16_t load_at = 0;
    std::uint16_t read_at = 0;
    std::uint8_t pair = 0;
    bool ldci = false;
    bool entered = false;  // a JP @rr or CALL @rr followed in the stretch
    std::uint16_t enter_at = 0;
    std::uint8_t enter_field = 0;
    std::uint8_t enter_rp = 0;  // the register pointer there, for naming the pair
    bool enter_call = false;
    std::uint16_t via_call = 0;  // the read is in the routine called there (0: in the stretch itself)
    bool has_call = false;
};

// What a routine does at its start: reads through a pair it did not load
// (an argument), or pops its return address and reads through it.
struct routine_start {
    std::uint8_t arg_pairs = 0;  // bit p/2: pair p is read before it is loaded
    std::uint16_t arg_read_at[8] = {};
    bool arg_ldci[8] = {};
    bool entered = false;
    std::uint16_t enter_at = 0;
    std::uint8_t enter_field = 0;
    std::uint8_t enter_rp = 0;
    bool enter_call = false;
    // Inline bytes: POP r, POP r+1 first, then reads through rr.
    int popped_pair = -1;
    unsigned pops = 0;
    unsigned inline_reads = 0;  // LDCI through the pair, and INCW of it
    std::uint16_t inline_read_at = 0;
    bool inline_ldci = false;
    bool loops = false;          // a backward conditional jump after the first read
    bool compares = false;       // CP with an immediate after the first read
    std::uint8_t compare_value = 0;
    bool tests_zero = false;     // OR r,r after a read (the 00h end)
    bool gives_back = false;     // ends with RET after pushing the pair, or JP @rr
    bool valid = false;
};

struct call_site {
    std::uint16_t at = 0;
    std::uint16_t target = 0;
};

struct stretch {
    reg_value regs[16];
    std::uint16_t written = 0;  // working registers loaded in this stretch
    std::vector<pointer_read> reads;
    bool at_routine = false;   // the stretch began at a labelled address
    std::uint16_t start = 0;
    routine_start routine;
    bool pushed_pair = false;
    unsigned insns = 0;  // instructions of the stretch so far
};

void forget(stretch& s, int r) {
    if (r >= 0) {
        s.regs[r].known = false;
        s.written |= static_cast<std::uint16_t>(1u << r);
    }
}

struct walk_result {
    std::vector<pointer_read> reads;  // in the order met
    std::vector<std::pair<std::uint16_t, routine_start>> routines;  // by start, in address order
    std::vector<call_site> calls;
    std::vector<pointer_read> call_args;  // pairs loaded before a CALL (read_at unset)
    std::uint8_t rp = 0;  // the register pointer of the last SRP met, in address order
};

void end_stretch(walk_result& w, stretch& s) {
    for (const pointer_read& r : s.reads)
        w.reads.push_back(r);
    if (s.at_routine && s.routine.valid)
        w.routines.emplace_back(s.start, s.routine);
    s = stretch{};
}

void note_read(stretch& s, std::uint16_t at, unsigned pair, bool ldci) {
    if (pair % 2 != 0)
        return;
    routine_start& rs = s.routine;
    if (s.regs[pair].known && s.regs[pair + 1].known) {
        pointer_read r;
        r.table = static_cast<std::uint16_t>(s.regs[pair].value * 256u + s.regs[pair + 1].value);
        r.load_at = std::min(s.regs[pair].at, s.regs[pair + 1].at);
        r.read_at = at;
        r.pair = static_cast<std::uint8_t>(pair);
        r.ldci = ldci;
        for (const pointer_read& old : s.reads)
            if (old.table == r.table)
                return;
        s.reads.push_back(r);
        return;
    }
    if (!s.at_routine)
        return;
    if (rs.popped_pair == static_cast<int>(pair) && rs.pops == 2) {
        if (rs.inline_reads == 0) {
            rs.inline_read_at = at;
            rs.inline_ldci = ldci;
        }
        if (ldci)
            ++rs.inline_reads;
        rs.valid = true;
        return;
    }
    if (!(s.written & (3u << pair)) && !(rs.arg_pairs & (1u << (pair / 2)))) {
        rs.arg_pairs |= static_cast<std::uint8_t>(1u << (pair / 2));
        rs.arg_read_at[pair / 2] = at;
        rs.arg_ldci[pair / 2] = ldci;
        rs.valid = true;
    }
}

void note_enter(stretch& s, std::uint16_t at, std::uint8_t field, bool call, std::uint8_t rp) {
    for (pointer_read& r : s.reads) {
        if (!r.entered) {
            r.entered = true;
            r.enter_at = at;
            r.enter_field = field;
            r.enter_rp = rp;
            r.enter_call = call;
        }
    }
    routine_start& rs = s.routine;
    if (rs.arg_pairs && !rs.entered) {
        rs.entered = true;
        rs.enter_at = at;
        rs.enter_field = field;
        rs.enter_rp = rp;
        rs.enter_call = call;
    }
    if (!call && rs.inline_reads + (rs.valid ? 1 : 0) > 0 && working_reg(field, rp) == rs.popped_pair)
        rs.gives_back = true;
}

// One traced instruction of the current stretch.
void walk_insn(stretch& s, walk_result& w, const insn& in) {
    const std::uint8_t op = in.op, b2 = in.byte2, b3 = in.byte3;
    const std::uint8_t rp = w.rp;
    const unsigned hi = op >> 4, lo = op & 0x0F;
    routine_start& rs = s.routine;
    const bool after_read = rs.inline_reads > 0 || (rs.valid && rs.popped_pair >= 0);
    if (lo == 0x0C) {  // LD r,#nn
        s.regs[hi] = {true, b2, in.adr};
        s.written |= static_cast<std::uint16_t>(1u << hi);
        return;
    }
    if (lo == 0x08) {  // LD r,R
        forget(s, static_cast<int>(hi));
        return;
    }
    switch (op) {
    case 0xE6:  // LD R,#nn
        if (working_reg(b2, rp) >= 0) {
            s.regs[working_reg(b2, rp)] = {true, b3, in.adr};
            s.written |= static_cast<std::uint16_t>(1u << working_reg(b2, rp));
        }
        return;
    case 0xE4:  // LD R,R and LD R,@R: the destination is the third byte
    case 0xE5:
        forget(s, working_reg(b3, rp));
        return;
    case 0xE3:  // LD r,@r
    case 0xC7:  // LD r,(R,r)
    case 0x82:  // LDE r,@rr
        forget(s, b2 >> 4);
        return;
    case 0xB0:  // CLR R
        forget(s, working_reg(b2, rp));
        return;
    case 0x50:  // POP R
        // POP r, POP r+1 as the routine's first two instructions: its return address.
        if (s.at_routine && working_reg(b2, rp) >= 0 && s.insns == rs.pops) {
            const int r = working_reg(b2, rp);
            if (rs.pops == 0 && r % 2 == 0) {
                rs.popped_pair = r;
                rs.pops = 1;
            } else if (rs.pops == 1 && r == rs.popped_pair + 1) {
                rs.pops = 2;
            }
        }
        forget(s, working_reg(b2, rp));
        return;
    case 0x70:  // PUSH R
        if (rs.pops == 2 && working_reg(b2, rp) == rs.popped_pair)
            s.pushed_pair = true;
        return;
    case 0x31:  // SRP: another register set
        for (int r = 0; r < 16; ++r)
            forget(s, r);
        w.rp = b2;
        return;
    case 0xC2:  // LDC r,@rr
        note_read(s, in.adr, b2 & 0x0F, false);
        forget(s, b2 >> 4);
        return;
    case 0xC3:  // LDCI @r,@rr
        note_read(s, in.adr, b2 & 0x0F, true);
        return;
    case 0xA0:  // INCW RR: a pointer stepped on keeps its table
        if (rs.pops == 2 && working_reg(b2, rp) == rs.popped_pair && rs.valid)
            ++rs.inline_reads;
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
    case 0x30:  // JP @RR
        note_enter(s, in.adr, b2, false, rp);
        return;
    case 0xD4:  // CALL @RR
        note_enter(s, in.adr, b2, true, rp);
        return;
    case 0xD6:  // CALL DA: the pairs loaded now may be the routine's arguments
        w.calls.push_back({in.adr, in.target});
        for (unsigned p = 0; p < 16; p += 2) {
            if (s.regs[p].known && s.regs[p + 1].known) {
                pointer_read r;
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
        return;
    default:
        break;
    }
    if (in.flow == FLOW_BRANCH && in.target < in.adr && after_read)
        rs.loops = true;
}

walk_result walk_trace(analysis& an) {
    walk_result w;
    w.rp = an.settings.rp_offset;
    stretch s;
    long next = -1;  // where the current stretch goes on
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(an.st.memflg[a] & FLG_CODE))
            continue;
        const insn in = decode_here(an, a);
        if (static_cast<long>(a) != next) {
            end_stretch(w, s);
            s.start = static_cast<std::uint16_t>(a);
            s.at_routine = (an.st.memflg[a] & FLG_LABEL) != 0;
        }
        walk_insn(s, w, in);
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
    rule.to = rs.loops;
    rule.stop = rs.compares ? rs.compare_value : 0;
    rule.count = rs.inline_reads;
    rule.sure = !rule.to || rs.compares || rs.tests_zero;
    std::string& e = rule.evidence;
    e = "pops its return address into rr" + std::to_string(rs.popped_pair) + " at ";
    hex4_to(e, routine);
    e += rs.inline_ldci ? " and reads through it with LDCI at " : " and reads through it with LDC at ";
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
// its instructions in a row up to the first that does not go on. Kept per
// routine for the round.
const inline_rule& routine_rule(analysis& an, std::uint16_t routine) {
    auto [it, fresh] = an.rules.emplace(routine, inline_rule{});
    if (!fresh)
        return it->second;
    walk_result w;
    w.rp = an.walk_rp;
    stretch s;
    s.at_routine = true;
    s.start = routine;
    unsigned a = routine;
    for (unsigned n = 0; n < 256 && loaded_code_room(an, a); ++n) {
        const insn in = decode_here(an, a);
        if (in.flow == FLOW_INVALID)
            return it->second;
        walk_insn(s, w, in);
        ++s.insns;
        if (in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN) {
            it->second = rule_of(s.routine, routine);
            break;
        }
        a += in.len;
    }
    return it->second;
}

// ---------------------------------------------------------------------------
// Tables and texts read through a pair.

std::string read_evidence(const pointer_read& r) {
    std::string e = "address loaded into rr" + std::to_string(r.pair) + " at ";
    hex4_to(e, r.load_at);
    if (r.has_call) {
        e += " for the CALL at ";
        hex4_to(e, r.via_call);
    }
    e += r.ldci ? ", read by LDCI at " : ", read by LDC at ";
    hex4_to(e, r.read_at);
    return e;
}

// A table of code addresses at r.table: words while every target is good
// code, and the table does not run into code, data or a labelled address.
void propose_table(analysis& an, const pointer_read& r) {
    unsigned a = r.table;
    unsigned n = 0;
    while (n < TABLE_MAX && a + 1 < IMAGE_SIZE && free_bytes(an, a, a + 1)) {
        if (n > 0 && (an.st.memflg[a] & (FLG_LABEL | FLG_NAME)))
            break;  // something else begins here
        const unsigned target = word_at(an.st, a);
        if (target >= r.table && target <= a + 1)
            break;  // into the table itself
        if (an.covered[target] != AT_START && !good_code(an, target))
            break;
        ++n;
        a += 2;
    }
    if (n == 0)
        return;
    proposal p;
    p.kind = proposal_kind::codeptr;
    p.first = r.table;
    p.last = static_cast<std::uint16_t>(a - 1);
    p.count = static_cast<std::uint16_t>(n);
    p.sure = n >= 2;
    p.evidence = read_evidence(r) + ", entered by " + (r.enter_call ? "CALL @" : "JP @") + pair_text(r.enter_field, r.enter_rp) +
                 " at ";
    hex4_to(p.evidence, r.enter_at);
    p.evidence += "; " + std::to_string(n) + (n == 1 ? " target, it decodes" : " targets, all decode");
    propose(an, std::move(p));
}

bool printable(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}

// A text at `a`: printable characters ended by 00h or 0Dh, or keywords
// whose last character has bit 7 set. Gives the length of the text (the
// characters only, so that TEXT holds printable bytes alone; the end byte
// stays plain data) or of the keyword table, and 0 when the bytes are no
// such text; `keywords` tells which.
unsigned text_length(analysis& an, unsigned a, std::string& shape, bool& keywords) {
    unsigned chars = 0, words = 0;
    keywords = false;
    for (unsigned n = 0; n < TEXT_MAX; ++n) {
        const unsigned b = a + n;
        if (b >= IMAGE_SIZE || !free_bytes(an, b, b))
            return 0;
        const std::uint8_t c = an.st.image[b];
        if (printable(c)) {
            ++chars;
            continue;
        }
        if ((c == 0x00 || c == 0x0D) && words == 0) {
            if (chars < 3)
                return 0;
            shape = std::to_string(chars) + " characters ended by " + (c == 0 ? "00h" : "0Dh");
            return n;
        }
        if ((c & 0x80) && printable(c & 0x7F)) {
            ++words;
            ++chars;
            const unsigned next = b + 1;
            if (next < IMAGE_SIZE && free_bytes(an, next, next) && printable(an.st.image[next]))
                continue;
            if (words < 2)
                return 0;
            keywords = true;
            shape = std::to_string(words) + " keywords, each ended by a character with bit 7 set";
            return n + 1;
        }
        return 0;
    }
    return 0;
}

void propose_text(analysis& an, const pointer_read& r) {
    std::string shape;
    bool keywords = false;
    const unsigned len = text_length(an, r.table, shape, keywords);
    if (len == 0)
        return;
    proposal p;
    // A keyword table holds bytes with bit 7 set, which TEXT would warn about.
    p.kind = keywords ? proposal_kind::bytes : proposal_kind::text;
    p.first = r.table;
    p.last = static_cast<std::uint16_t>(r.table + len - 1);
    p.sure = true;
    p.evidence = read_evidence(r) + "; " + shape;
    propose(an, std::move(p));
}

void find_tables(analysis& an, walk_result& w) {
    // A pair loaded for a CALL and read by the routine at its start.
    std::vector<std::pair<std::uint16_t, const routine_start*>> starts;
    for (const auto& [at, rs] : w.routines)
        starts.emplace_back(at, &rs);
    for (pointer_read r : w.call_args) {
        auto it = std::lower_bound(starts.begin(), starts.end(), r.enter_at,
                                   [](const auto& e, std::uint16_t v) { return e.first < v; });
        if (it == starts.end() || it->first != r.enter_at)
            continue;
        const routine_start& rs = *it->second;
        if (!(rs.arg_pairs & (1u << (r.pair / 2))))
            continue;
        r.read_at = rs.arg_read_at[r.pair / 2];
        r.ldci = rs.arg_ldci[r.pair / 2];
        r.entered = rs.entered;
        r.enter_at = rs.enter_at;
        r.enter_field = rs.enter_field;
        r.enter_rp = rs.enter_rp;
        r.enter_call = rs.enter_call;
        w.reads.push_back(r);
    }
    std::stable_sort(w.reads.begin(), w.reads.end(),
                     [](const pointer_read& a, const pointer_read& b) { return a.table < b.table; });
    for (std::size_t i = 0; i < w.reads.size(); ++i) {
        const pointer_read& r = w.reads[i];
        if (i > 0 && w.reads[i - 1].table == r.table)
            continue;  // the first read of a table speaks for it
        // A table entered after its read, unless another read of it is not.
        bool entered = r.entered;
        for (std::size_t j = i; j < w.reads.size() && w.reads[j].table == r.table; ++j)
            entered = entered && w.reads[j].entered;
        if (entered)
            propose_table(an, r);
        else
            propose_text(an, r);
    }
}

// ---------------------------------------------------------------------------
// Inline bytes after a CALL.

// The bytes after a CALL at `after` as INLINE a TO xx or INLINE a n take them:
// their count, or 0 when they run onto code, data or unloaded bytes.
unsigned inline_span(analysis& an, unsigned after, bool to, std::uint8_t stop, unsigned count) {
    for (unsigned n = 0; n < TEXT_MAX; ++n) {
        if (!to && n == count)
            return n;
        const unsigned b = after + n;
        if (b >= IMAGE_SIZE || !an.d.img.loaded[b] || an.taken[b])
            return 0;
        const range_kind kind = an.d.attrs.at[b].kind;
        if (is_data_kind(kind) && kind != range_kind::inline_bytes)
            return 0;
        if (to && an.st.image[b] == stop)
            return n + 1;
    }
    return 0;
}

// Every traced CALL of `target` is followed by bytes of the INLINE rule;
// with `text_only` they are a text (characters, line feeds, form feeds,
// carriage returns) and good code follows them.
bool calls_agree(analysis& an, const std::vector<call_site>& calls, std::size_t from, std::size_t to_end, bool to,
                 std::uint8_t stop, unsigned count, bool text_only, unsigned& min_chars) {
    min_chars = TEXT_MAX;
    for (std::size_t i = from; i < to_end; ++i) {
        const unsigned after = calls[i].at + 3u;
        const unsigned n = inline_span(an, after, to, stop, count);
        if (n == 0 || (text_only && !good_code(an, after + n, true)))
            return false;
        unsigned chars = 0;
        for (unsigned k = 0; k < n; ++k) {
            const std::uint8_t c = an.st.image[after + k];
            chars += printable(c);
            if (text_only && k + 1 < n && !printable(c) && c != 0x0A && c != 0x0C && c != 0x0D)
                return false;
        }
        min_chars = std::min(min_chars, chars);
    }
    return true;
}

// A CALL at `call_at` followed by a text of at least 16 characters ended by
// 00h, and by good code after it.
bool inline_text_after_call(analysis& an, unsigned call_at) {
    const std::vector<call_site> one{{static_cast<std::uint16_t>(call_at), word_at(an.st, call_at + 1)}};
    unsigned chars = 0;
    return calls_agree(an, one, 0, 1, true, 0x00, 0, true, chars) && chars >= 16;
}

void propose_inline(analysis& an, std::uint16_t routine, bool to, std::uint8_t stop, unsigned count, bool sure,
                    std::string evidence) {
    proposal p;
    p.kind = to ? proposal_kind::inline_to : proposal_kind::inline_count;
    p.first = routine;
    p.stop = stop;
    p.count = static_cast<std::uint16_t>(count);
    p.sure = sure;
    p.evidence = std::move(evidence);
    propose(an, std::move(p));
}

void find_inline(analysis& an, walk_result& w) {
    std::stable_sort(w.calls.begin(), w.calls.end(),
                     [](const call_site& a, const call_site& b) { return a.target < b.target; });
    for (std::size_t i = 0; i < w.calls.size();) {
        std::size_t j = i;
        while (j < w.calls.size() && w.calls[j].target == w.calls[i].target)
            ++j;
        const std::uint16_t target = w.calls[i].target;
        const std::size_t sites = j - i;
        const std::string calls_text = sites == 1 ? "its one CALL agrees" : "all " + std::to_string(sites) + " CALLs agree";
        if (inline_settled(an, target)) {
            i = j;
            continue;
        }
        auto found = std::lower_bound(w.routines.begin(), w.routines.end(), target,
                                      [](const auto& e, std::uint16_t v) { return e.first < v; });
        unsigned chars = 0;
        inline_rule rule;
        if (found != w.routines.end() && found->first == target)
            rule = rule_of(found->second, target);
        if (rule.shown) {
            std::string e = rule.evidence;
            const bool agree = calls_agree(an, w.calls, i, j, rule.to, rule.stop, rule.count, false, chars);
            e += agree ? "; " + calls_text : "; the bytes after a CALL do not fit";
            propose_inline(an, target, rule.to, rule.stop, rule.count, rule.sure && agree, e);
        } else if (calls_agree(an, w.calls, i, j, true, 0x00, 0, true, chars) && chars >= 4) {
            // Text ended by 00h after every CALL, and code after it.
            std::string e = "text ended by 00h after the CALL and code after it; " + calls_text;
            if (sites == 1 && chars < 16)
                propose_inline(an, target, true, 0x00, 0, false, e + " (one short text only)");
            else
                propose_inline(an, target, true, 0x00, 0, true, e);
        }
        i = j;
    }
}

// ---------------------------------------------------------------------------
// The rounds.

void note_covered(analysis& an) {
    an.covered.assign(IMAGE_SIZE, 0);
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(an.st.memflg[a] & FLG_CODE))
            continue;
        const insn in = decode_here(an, a);
        an.covered[a] = AT_START;
        for (unsigned i = 1; i < in.len && a + i < IMAGE_SIZE; ++i)
            if (!an.covered[a + i])
                an.covered[a + i] = AT_INSIDE;
    }
}

// A sure range that a later trace finds a label in (a path jumps or calls
// there: code or data of its own follows) ends before it; a table left with
// fewer than two targets, or a text with fewer than three characters, is
// only likely then. True when a range changed.
bool trim_ranges(analysis& an) {
    bool changed = false;
    for (proposal& p : an.dis.found) {
        if (!p.sure || !is_range(p.kind))
            continue;
        unsigned cut = p.first + 1;
        while (cut <= p.last && !(an.st.memflg[cut] & (FLG_LABEL | FLG_NAME)))
            ++cut;
        if (cut > p.last)
            continue;
        if (p.kind == proposal_kind::codeptr)
            cut = p.first + (cut - p.first) / 2 * 2;  // whole words only
        for (unsigned a = cut; a <= p.last; ++a)
            an.taken[a] = 0;
        const unsigned kept = cut - p.first;
        p.last = static_cast<std::uint16_t>(cut - 1);
        if (p.kind == proposal_kind::codeptr) {
            p.count = static_cast<std::uint16_t>(kept / 2);
            const std::size_t semi = p.evidence.rfind("; ");
            p.evidence = p.evidence.substr(0, semi) + "; " + std::to_string(p.count) +
                         (p.count == 1 ? " target before a label, it decodes" : " targets before a label, all decode");
        } else {
            p.evidence += "; cut short before a label";
        }
        if (kept == 0 || (p.kind == proposal_kind::codeptr && p.count < 2) ||
            (p.kind == proposal_kind::text && kept < 3)) {
            p.sure = false;
            for (unsigned a = p.first; a <= p.last && kept > 0; ++a)
                an.taken[a] = 0;
            if (kept == 0)
                p.last = p.first;
        }
        changed = true;
    }
    return changed;
}

// A likely range that shares bytes with a given or sure one, or with a
// likely one before it, is left out: each commented line of the draft can
// be taken on its own.
void drop_overlapping_likely(analysis& an) {
    std::vector<std::uint8_t> held(IMAGE_SIZE, 0);
    for (const desc_range& r : an.d.desc.ranges)
        std::fill(held.begin() + r.first, held.begin() + r.last + 1, 1);
    for (const proposal& p : an.dis.found)
        if (p.sure && is_range(p.kind))
            std::fill(held.begin() + p.first, held.begin() + p.last + 1, 1);
    std::vector<proposal> kept;
    for (proposal& p : an.dis.found) {
        if (!p.sure && is_range(p.kind)) {
            if (std::find(held.begin() + p.first, held.begin() + p.last + 1, 1) != held.begin() + p.last + 1)
                continue;
            std::fill(held.begin() + p.first, held.begin() + p.last + 1, 1);
        }
        kept.push_back(std::move(p));
    }
    an.dis.found = std::move(kept);
}

// Reads the description `text` afresh for the next trace: the attribute
// table rebuilt, the flags back to the -s start points and the register
// pointer back to the command line's value.
bool take_description(gen_state& st, const std::string& text, const std::vector<std::uint8_t>& marks,
                      std::uint8_t rp, std::string& errors) {
    gen_described& d = *st.dsc;
    desc_messages msgs;
    read_description(text, st.draft_name, d.desc, msgs);
    check_description(d.desc, d.img, msgs);
    for (const std::string& m : msgs.errors)
        errors += m;
    if (!msgs.errors.empty() || !build_attributes(d.desc, d.img, d.attrs))
        return false;
    st.settings.reg_names = d.desc.regs.empty() ? nullptr : d.attrs.reg_names.data();
    d.warnings.clear();
    d.warned.assign(IMAGE_SIZE, 0);
    std::copy(marks.begin(), marks.end(), st.memflg.get());
    st.settings.rp_offset = rp;
    return true;
}

}  // namespace

bool gen_discover(gen_state& st, std::string& draft, std::string& summary, std::string& errors) {
    discovery dis;
    if (!st.inputs.desc_name.empty())
        read_text_file(st.inputs.desc_name, dis.given_text);
    dis.given_load = st.dsc->desc.has_load;
    const std::vector<std::uint8_t> marks(st.memflg.get(), st.memflg.get() + IMAGE_SIZE);  // the -s start points
    const std::uint8_t rp = st.settings.rp_offset;
    analysis an{st, *st.dsc, dis, {}, {}, {}, std::vector<std::uint8_t>(IMAGE_SIZE, 0), {}, st.settings, 0};
    an.settings.srp_track = false;
    an.settings.reg_names = nullptr;
    for (const desc_range& r : st.dsc->desc.ranges)
        for (unsigned a = r.first; a <= r.last; ++a)
            an.taken[a] = is_data_kind(r.kind) ? TAKEN_DATA : TAKEN_CODE;
    for (const desc_inline& in : st.dsc->desc.inlines)
        an.proposed.emplace(key(proposal_kind::inline_count, in.target), GIVEN);

    // The first trace is the plain one of the given description; each round
    // then adds what it is sure of and traces again.
    for (;;) {
        gen_pass1(st);
        ++dis.rounds;
        an.new_sure = 0;
        note_covered(an);
        an.verdict.assign(IMAGE_SIZE, 0);
        an.fresh_verdict.assign(IMAGE_SIZE, 0);
        an.rules.clear();
        const bool trimmed = trim_ranges(an);
        find_block_entries(an);
        find_slot_runs(an);
        walk_result w = walk_trace(an);
        an.walk_rp = w.rp;
        find_tables(an, w);
        find_inline(an, w);
        if ((an.new_sure == 0 && !trimmed) || dis.rounds >= MAX_ROUNDS)
            break;
        discovery sure_only = dis;
        sure_only.found.erase(std::remove_if(sure_only.found.begin(), sure_only.found.end(),
                                             [](const proposal& p) { return !p.sure; }),
                              sure_only.found.end());
        if (!take_description(st, draft_text(st, sure_only), marks, rp, errors))
            return false;
    }
    find_fill(an);  // likely only: it changes nothing of the trace
    drop_overlapping_likely(an);

    // The last trace reads the draft itself, so that its warnings name the
    // draft's lines (the likely proposals stand in comments and change nothing).
    draft = draft_text(st, dis);
    if (!take_description(st, draft, marks, rp, errors))
        return false;
    gen_pass1(st);
    summary = summary_line(st, dis);
    return true;
}
