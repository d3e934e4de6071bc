#include "synthetic_image.hpp"

#include "roundtrip_util.hpp"

namespace rt {

namespace {

// splitmix64: the same numbers on every platform and library.
struct prng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }
    bool chance(unsigned percent) { return below(100) < percent; }
};

enum class ref_kind { none, block, local };

// One instruction of a block before layout: its bytes, and where its target
// points (another block's start, or an instruction of the same block).
struct proto_insn {
    std::vector<std::uint8_t> bytes;
    ref_kind ref = ref_kind::none;
    std::size_t ref_index = 0;  // a block number, or the id of an instruction of the block
    bool relative = false;
    std::size_t id = 0;
};

struct block {
    std::vector<proto_insn> body;
    std::vector<std::uint8_t> data_after;
    std::uint16_t start = 0;
    std::vector<std::uint16_t> insn_adr;
};

bool pair_operand(std::uint8_t op) { return op == 0x30 || op == 0x80 || op == 0xA0 || op == 0xD4; }

bool safe_for_reassembly(const std::vector<std::uint8_t>& bytes) {
    if (names_working_register(bytes)) return false;
    if (pair_operand(bytes[0]) && bytes[1] < 0x10) return false;
    return true;
}

// Opcodes after which execution goes on and that name no target.
std::vector<std::uint8_t> plain_opcodes() {
    std::vector<std::uint8_t> ops;
    for (unsigned op = 0; op < 256; ++op) {
        insn in = decode_bytes({static_cast<std::uint8_t>(op), 0x20, 0x20}, 0x100);
        if (in.flow == FLOW_NEXT || in.flow == FLOW_CALL_IND) ops.push_back(static_cast<std::uint8_t>(op));
    }
    return ops;
}

proto_insn plain_insn(prng& r, const std::vector<std::uint8_t>& ops) {
    for (;;) {
        std::uint8_t op = ops[r.below(static_cast<unsigned>(ops.size()))];
        std::vector<std::uint8_t> bytes{op, r.byte(), r.byte()};
        if (pair_operand(op)) bytes[1] &= 0xFE;  // pairs are even
        bytes.resize(decode_bytes(bytes, 0x100).len);
        if (safe_for_reassembly(bytes)) return {bytes};
    }
}

std::uint8_t some_condition(prng& r) {
    unsigned cc;
    do cc = r.below(16);
    while (cc == 8);
    return static_cast<std::uint8_t>(cc << 4);
}

std::vector<std::uint8_t> data_stretch(prng& r) {
    std::vector<std::uint8_t> d;
    unsigned pieces = r.below(4);
    for (unsigned p = 0; p < pieces; ++p) {
        switch (r.below(5)) {
        case 0: {  // text with apostrophes
            unsigned n = 1 + r.below(30);
            for (unsigned i = 0; i < n; ++i)
                d.push_back(r.chance(20) ? '\'' : static_cast<std::uint8_t>(0x20 + r.below(0x5F)));
            break;
        }
        case 1: {  // a printable run longer than one .ASCII line
            unsigned n = 41 + r.below(60);
            for (unsigned i = 0; i < n; ++i) d.push_back(static_cast<std::uint8_t>(0x20 + r.below(0x5F)));
            break;
        }
        case 2: {  // bytes that are not printable
            unsigned n = 1 + r.below(8);
            for (unsigned i = 0; i < n; ++i) {
                std::uint8_t b = r.byte();
                if (b >= 0x20 && b <= 0x7E) b = static_cast<std::uint8_t>(b + 0x80);
                d.push_back(b);
            }
            break;
        }
        case 3: {  // runs of 00h and FFh
            unsigned n = 1 + r.below(20);
            std::uint8_t b = r.chance(50) ? 0x00 : 0xFF;
            d.insert(d.end(), n, b);
            break;
        }
        default:
            d.push_back(0x7F);
            d.push_back(static_cast<std::uint8_t>(r.below(0x20)));
            break;
        }
    }
    return d;
}

}  // namespace

synthetic_image make_synthetic_image(std::uint64_t seed) {
    prng r{seed * 0x100000001B3ull + 12345};
    const std::vector<std::uint8_t> ops = plain_opcodes();
    const std::size_t nblocks = 3 + r.below(12);
    std::vector<block> blocks(nblocks);

    for (std::size_t b = 0; b < nblocks; ++b) {
        unsigned n = 1 + r.below(15);
        for (unsigned i = 0; i < n; ++i) blocks[b].body.push_back(plain_insn(r, ops));
    }
    // Every block after the first is reached from an earlier one, by a call,
    // a conditional jump or (sometimes) a conditional jump that never jumps.
    for (std::size_t b = 1; b < nblocks; ++b) {
        block& parent = blocks[r.below(static_cast<unsigned>(b))];
        proto_insn ref;
        ref.bytes = r.chance(50) ? std::vector<std::uint8_t>{0xD6, 0, 0}
                                 : std::vector<std::uint8_t>{static_cast<std::uint8_t>(some_condition(r) | 0x0D), 0, 0};
        ref.ref = ref_kind::block;
        ref.ref_index = b;
        parent.body.insert(parent.body.begin() + r.below(static_cast<unsigned>(parent.body.size() + 1)), ref);
    }
    // Local branches: conditional relative jumps forward, DJNZ loops back.
    // Their targets are named by instruction id until the layout is known.
    for (auto& blk : blocks) {
        for (std::size_t i = 0; i < blk.body.size(); ++i) blk.body[i].id = i;
        std::size_t next_id = blk.body.size();
        unsigned n = r.below(4);
        for (unsigned k = 0; k < n; ++k) {
            std::size_t at = r.below(static_cast<unsigned>(blk.body.size()));
            proto_insn br;
            br.id = next_id++;
            br.ref = ref_kind::local;
            br.relative = true;
            if (r.chance(50)) {
                br.bytes = {static_cast<std::uint8_t>(some_condition(r) | 0x0B), 0};
                br.ref_index = blk.body[at + r.below(static_cast<unsigned>(blk.body.size() - at))].id;  // forward
            } else {
                br.bytes = {static_cast<std::uint8_t>((r.below(16) << 4) | 0x0A), 0};
                br.ref_index = r.chance(20) ? br.id : blk.body[r.below(static_cast<unsigned>(at + 1))].id;  // back
                if (br.ref_index != br.id) ++at;  // the loop body comes before the DJNZ
            }
            blk.body.insert(blk.body.begin() + static_cast<std::ptrdiff_t>(at), br);
        }
        // The end of the path.
        proto_insn end;
        switch (r.below(5)) {
        case 0: end.bytes = {0xAF}; break;  // RET
        case 1: end.bytes = {0xBF}; break;  // IRET
        case 2:
            end.bytes = {0x8D, 0, 0};  // JP to a block
            end.ref = ref_kind::block;
            end.ref_index = r.below(static_cast<unsigned>(nblocks));
            break;
        case 3:
            end.bytes = {0x8B, 0};  // JR back into the block
            end.ref = ref_kind::local;
            end.relative = true;
            end.ref_index = blk.body[r.below(static_cast<unsigned>(blk.body.size()))].id;
            break;
        default: end.bytes = {0x30, static_cast<std::uint8_t>(0x10 + (r.below(0x70) & 0xFE))}; break;  // JP @RR
        }
        blk.body.push_back(end);
        if (r.chance(75)) blk.data_after = data_stretch(r);
    }
    // The data behind the last block must end in a significant byte.
    blocks.back().data_after.push_back(static_cast<std::uint8_t>(0x21 + r.below(0x5E)));

    // Layout: vectors, then the blocks with their data from 000Ch on.
    synthetic_image img;
    std::uint32_t a = 0x000C;
    for (auto& blk : blocks) {
        blk.start = static_cast<std::uint16_t>(a);
        img.code_starts.push_back(blk.start);
        for (const auto& in : blk.body) {
            blk.insn_adr.push_back(static_cast<std::uint16_t>(a));
            a += static_cast<std::uint32_t>(in.bytes.size());
        }
        blk.insn_adr.push_back(static_cast<std::uint16_t>(a));  // where the data behind the block starts
        a += static_cast<std::uint32_t>(blk.data_after.size());
    }
    img.bytes.assign(a, 0);
    for (unsigned k = 0; k < 6; ++k) {
        std::uint16_t v = blocks[r.below(static_cast<unsigned>(nblocks))].start;
        img.bytes[2 * k] = static_cast<std::uint8_t>(v >> 8);
        img.bytes[2 * k + 1] = static_cast<std::uint8_t>(v);
    }
    for (auto& blk : blocks) {
        for (std::size_t i = 0; i < blk.body.size(); ++i) {
            proto_insn in = blk.body[i];
            std::uint16_t at = blk.insn_adr[i];
            if (in.ref != ref_kind::none) {
                std::uint16_t target = 0;
                if (in.ref == ref_kind::block) target = blocks[in.ref_index].start;
                else
                    for (std::size_t j = 0; j < blk.body.size(); ++j)
                        if (blk.body[j].id == in.ref_index) target = blk.insn_adr[j];
                if (in.relative) {
                    in.bytes[1] = static_cast<std::uint8_t>(target - (at + 2));
                } else {
                    in.bytes[1] = static_cast<std::uint8_t>(target >> 8);
                    in.bytes[2] = static_cast<std::uint8_t>(target);
                }
            }
            for (std::size_t k = 0; k < in.bytes.size(); ++k) img.bytes[at + k] = in.bytes[k];
            ++img.instructions;
        }
        std::uint16_t d = blk.insn_adr.back();
        for (std::size_t k = 0; k < blk.data_after.size(); ++k) img.bytes[d + k] = blk.data_after[k];
        img.data_bytes += blk.data_after.size();
    }
    return img;
}

}  // namespace rt
