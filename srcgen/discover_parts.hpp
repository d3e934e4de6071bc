// The parts of the analysis behind -aFILE (discover.cpp runs the rounds):
// the record of one round, the code check and the proposals
// (discover_code.cpp), the entry points and fill (discover_entries.cpp),
// the walk over the traced code (discover_walk.cpp), the tables and texts
// read through a pair (discover_tables.cpp) and the inline bytes after a
// CALL (discover_inline.cpp).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discover.hpp"
#include "source_lines.hpp"

namespace discover_parts {

constexpr unsigned STREAM_MAX = 4096;       // instructions walked from a target before it counts as bad
constexpr unsigned TABLE_MAX = 128;         // words of a table of code addresses
constexpr unsigned TEXT_MAX = 1024;         // bytes of a text
constexpr unsigned FILL_MIN = 4;            // FFh bytes that make a stretch of fill
constexpr unsigned TEXT_RUN_MIN = 8;        // printable bytes before a 00h or 0Dh that call a run text

// What a round knows per address beyond memflg.
constexpr std::uint8_t AT_START = 1;   // a traced instruction starts here
constexpr std::uint8_t AT_INSIDE = 2;  // an operand byte of a traced instruction
constexpr std::uint8_t TAKEN_DATA = 1;  // a data range, given or proposed
constexpr std::uint8_t TAKEN_CODE = 2;  // a CODE range of the given description
constexpr std::size_t GIVEN = ~std::size_t{0};

inline std::uint16_t word_at(const gen_state& st, unsigned a) {
    return static_cast<std::uint16_t>(st.image[a & 0xFFFF] * 256u + st.image[(a + 1) & 0xFFFF]);
}

inline void hex4_to(std::string& s, unsigned v) {
    append_hex4(s, v);
    s += 'h';
}

inline void hex2_to(std::string& s, unsigned v) {
    append_hex2(s, v);
    s += 'h';
}

// The working register that an 8-bit register field names, through the
// E0h-EFh escape or as a register of the group that the register pointer
// `rp` selects (assemblers write working registers either way), or -1.
inline int working_reg(std::uint8_t r, std::uint8_t rp = 0) {
    if ((r & 0xF0) == 0xE0 || ((rp & 0x0F) == 0 && (r & 0xF0) == rp))
        return r & 0x0F;
    return -1;
}

// The register an 8-bit field names, working registers (E0h-EFh) through
// the register pointer `rp`: the return address of an inline routine may be
// popped into registers by number and read after an SRP as a working pair.
inline int absolute_reg(std::uint8_t field, std::uint8_t rp) {
    return (field & 0xF0) == 0xE0 ? (rp & 0xF0) | (field & 0x0F) : field;
}

// "rr4" for the working pair of a pair field, "RR32" for another register pair.
inline std::string pair_text(std::uint8_t field, std::uint8_t rp) {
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
    analysis(gen_state& s, gen_described& described, discovery& found) : st(s), d(described), dis(found) {}
    gen_state& st;
    gen_described& d;
    discovery& dis;
    std::vector<std::uint8_t> covered;  // AT_START / AT_INSIDE of this round's trace
    std::vector<std::int8_t> verdict;   // the code check from an address: 0 not known, 1 good, -1 bad
    std::vector<std::int8_t> fresh_verdict;  // the same without asking the trace
    std::vector<std::uint8_t> taken;    // TAKEN_DATA / TAKEN_CODE: bytes of ranges given or proposed
    std::vector<std::uint8_t> text_run;  // 1: a byte of a text run (note_text_runs)
    std::vector<std::int32_t> text_seen; // text_in_stream from an address: 0 not known, -1 none, else text + 1
    std::vector<std::uint32_t> range_at;  // 1 + the place in dis.found of the first range proposed over a byte, or 0
    // kind << 16 | address -> the proposal's place in dis.found (GIVEN: the description has it)
    std::unordered_map<std::uint32_t, std::size_t> proposed;
    decoder_settings settings;          // the run's, without SRP tracking
    std::uint8_t walk_rp = 0;           // the register pointer that the walk of the trace met last
    std::unordered_map<std::uint16_t, inline_rule> rules;  // routine_rule's, for this round
    unsigned new_sure = 0;              // sure proposals added (or taken back) in this round
    // The micro-op entries of each open jump (by its address), and the jumps
    // whose rule a later round broke: their entries stay likely.
    std::unordered_map<std::uint16_t, std::vector<std::uint16_t>> micro_entries;
    std::vector<std::uint16_t> micro_broken;
    // kind << 16 | address of the proposals that two finders disagreed on:
    // likely for the rest of the analysis.
    std::unordered_set<std::uint32_t> disputed;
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
    bool enter_ret = false;  // entered by RET after the pair was pushed, low byte first
    bool lde = false;        // read with LDE/LDEI (the image seen in data memory)
    bool indexed = false;    // an index was added to the address before the read
    std::uint16_t via_call = 0;  // the read is in the routine called there (0: in the stretch itself)
    bool has_call = false;
};

// A JP @rr or CALL @rr through a pair that holds a constant address.
struct constant_jump {
    std::uint16_t at = 0;
    std::uint16_t target = 0;
    std::uint16_t load_at = 0;
    std::uint8_t pair = 0;
    bool call = false;
    std::uint8_t field = 0;  // the instruction's pair field and the register pointer there, for its name
    std::uint8_t rp = 0;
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
    int popped_pair = -1;     // the register (by number) that took the high byte
    int popped_working = -1;  // the same as a working register of the routine's first POP, or -1
    bool skips = false;       // INCW of the pair before any read: bytes stepped over unread
    unsigned pops = 0;
    unsigned inline_reads = 0;  // LDCI through the pair, and INCW of it
    std::uint16_t inline_read_at = 0;
    bool inline_ldci = false;
    bool inline_lde = false;     // the reads are LDE/LDEI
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

struct walk_result {
    std::vector<pointer_read> reads;  // in the order met
    std::vector<std::pair<std::uint16_t, routine_start>> routines;  // by start, in address order
    std::vector<call_site> calls;
    std::vector<pointer_read> call_args;  // pairs loaded before a CALL (read_at unset)
    std::vector<constant_jump> constant_jumps;
    std::vector<constant_jump> open_jumps;  // JP/CALL @rr through a pair not known there (pair: its register)
    std::uint8_t rp = 0;  // the register pointer of the last SRP met, in address order
};

// discover_code.cpp
insn decode_here(analysis& an, unsigned a);
bool loaded_code_room(const analysis& an, unsigned a);
bool free_bytes(const analysis& an, unsigned first, unsigned last);
bool good_code(analysis& an, unsigned start, bool fresh = false);
std::uint32_t key(proposal_kind k, unsigned a);
bool is_range(proposal_kind k);
void propose(analysis& an, proposal p);
bool inline_settled(const analysis& an, std::uint16_t routine);
// Moves `a` past the instruction `in` that begins there and past the inline
// bytes its call target takes; false where those bytes cannot be walked.
bool step_past(analysis& an, const insn& in, unsigned& a);

// discover_microops.cpp
void find_microops(analysis& an, const walk_result& w);

// discover_orphans.cpp
void find_orphan_tables(analysis& an);
// A label of the trace, or code right after the end of a stream (RET,
// IRET, JR, JP @rr, JP) or after FFh fill.
bool routine_start_at(const analysis& an, unsigned t);

// discover_mirror.cpp
void find_mirror(analysis& an);

// discover_evidence.cpp
void note_text_runs(analysis& an);
void cross_check(analysis& an);
long text_in_stream(analysis& an, unsigned start);
std::string text_reason(const analysis& an, unsigned at);

// discover_entries.cpp
void propose_entry(analysis& an, unsigned a, bool sure, std::string evidence);
void find_block_entries(analysis& an);
void find_slot_runs(analysis& an);
void find_fill(analysis& an);

// discover_walk.cpp
walk_result walk_trace(analysis& an);
const inline_rule& routine_rule(analysis& an, std::uint16_t routine, unsigned slots = 0);
inline_rule rule_of(const routine_start& rs, std::uint16_t routine);

// discover_tables.cpp
void find_tables(analysis& an, walk_result& w);
void extend_tables(analysis& an, const walk_result& w);

// discover_inline.cpp
// The bytes after a CALL at `after` as INLINE a TO xx or INLINE a n take
// them (with `text_only`, only text before the end byte): their count, or
// 0 when they run onto code, data or unloaded bytes.
unsigned inline_span(analysis& an, unsigned after, bool to, std::uint8_t stop, unsigned count,
                     bool text_only = false);
bool inline_text_after_call(analysis& an, unsigned call_at);
void propose_inline(analysis& an, std::uint16_t routine, bool to, std::uint8_t stop, unsigned count, bool sure,
                    std::string evidence);
void find_inline(analysis& an, walk_result& w);

}  // namespace discover_parts
