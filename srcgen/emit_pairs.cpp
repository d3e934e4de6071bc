// Described images: an address loaded into a register pair by two immediate
// loads, LD r2,#08h and LD r3,#1Ah (either order, at most four instructions
// between them), is written #^HB(NAME) and #^LB(NAME) where a line of the
// source carries a label at that address. The two loads and what stands
// between them run straight on: no label, no jump, call or return, no SRP,
// and nothing between them names either register of the pair (a nibble or
// byte of its operands that could select it counts as naming it), so that
// the pair holds the address when the second load is done.
#include <unordered_map>

#include "srcgen.hpp"

namespace {

constexpr unsigned MAX_BETWEEN = 4;
constexpr std::uint8_t OP_SRP = 0x31;

// LD r,#imm (opcode rC): the working register, or -1.
int immediate_load(const insn& in) {
    return in.len == 2 && (in.op & 0x0F) == 0x0C ? in.op >> 4 : -1;
}

// Could the instruction touch working register r or r+1? Conservatively: a
// register nibble of the opcode, or any nibble of its operand bytes.
bool may_touch(const insn& in, int r) {
    auto hit = [&](unsigned nibble) { return nibble == static_cast<unsigned>(r) || nibble == static_cast<unsigned>(r + 1); };
    if ((in.op & 0x0F) >= 0x08 && (in.op & 0x0F) <= 0x0E && hit(in.op >> 4))
        return true;
    if (in.len >= 2 && (hit(in.byte2 >> 4) || hit(in.byte2 & 0x0F)))
        return true;
    return in.len == 3 && (hit(in.byte3 >> 4) || hit(in.byte3 & 0x0F));
}

}  // namespace

void find_address_pairs(gen_state& st, std::vector<address_pair_load>& found) {
    gen_described& d = *st.dsc;
    found.clear();
    const std::uint8_t rp = st.settings.rp_offset;  // a decoded SRP changes it under -r
    // Where a line stands: instruction starts, and every byte no instruction covers.
    std::vector<std::uint8_t> inside(IMAGE_SIZE, 0);
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(st.memflg[a] & FLG_CODE))
            continue;
        decode_flow_at(st, static_cast<std::uint16_t>(a));
        for (unsigned i = 1; i < st.cur.len && a + i < IMAGE_SIZE; ++i)
            inside[a + i] = 1;
    }
    // (^HB and ^LB take a name alone: an address at an offset in a named range stays a number.)
    auto carried = [&](unsigned x) {
        return d.img.loaded[x] && (st.memflg[x] & (FLG_LABEL | FLG_NAME)) && !inside[x];
    };
    std::vector<std::uint8_t> paired(IMAGE_SIZE, 0);  // the second load of a pair found
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(st.memflg[a] & FLG_CODE) || inside[a] || paired[a])
            continue;
        decode_flow_at(st, static_cast<std::uint16_t>(a));
        const insn first = st.cur;
        const int r1 = immediate_load(first);
        if (r1 < 0)
            continue;
        const int pair = r1 & ~1;  // the pair rr(pair): high byte in r(pair), low in r(pair+1)
        unsigned b = a + first.len;
        for (unsigned between = 0; between <= MAX_BETWEEN && b < IMAGE_SIZE; ++between) {
            if (!(st.memflg[b] & FLG_CODE) || (st.memflg[b] & (FLG_LABEL | FLG_NAME)))
                break;
            decode_flow_at(st, static_cast<std::uint16_t>(b));
            const insn next = st.cur;
            const int r2 = immediate_load(next);
            if (r2 >= 0 && (r2 & ~1) == pair && r2 != r1) {
                const bool high_first = r1 == pair;
                const unsigned x = high_first ? first.byte2 << 8 | next.byte2 : next.byte2 << 8 | first.byte2;
                if (carried(x)) {
                    paired[b] = 1;
                    found.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(x), high_first});
                    found.push_back({static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(x), !high_first});
                }
                break;
            }
            if (next.flow != FLOW_NEXT || next.op == OP_SRP || may_touch(next, pair))
                break;
            b += next.len;
        }
    }
    st.settings.rp_offset = rp;
}
