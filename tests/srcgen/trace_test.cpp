// Pass 1: which addresses become instruction starts and labels, in which
// order the paths are traced, and where tracing stops.
#include <gtest/gtest.h>

#include <random>

#include "gen_harness.hpp"

namespace {

constexpr std::uint8_t LC = FLG_LABEL | FLG_CODE;

// The plain form of pass 1: after every path, scan the flag table from 000Ch
// for the lowest labelled address that is not an instruction start yet.
// A start point whose byte is an invalid opcode is taken once only, and a
// path that would run past FFFFh ends there.
struct reference_result {
    std::vector<std::uint8_t> flags;
    std::uint8_t rp_offset = 0;
    std::vector<std::uint16_t> order;  // start address of each path
};

reference_result reference_pass1(const gen_setup& setup) {
    std::vector<std::uint8_t> image(IMAGE_SIZE, 0);
    std::copy(setup.bytes.begin(), setup.bytes.end(), image.begin());
    const unsigned last = find_last(image.data(), setup.bytes.size());

    reference_result r;
    r.flags.assign(IMAGE_SIZE, 0);
    for (std::uint16_t s : setup.starts)
        r.flags[s] |= FLG_LABEL;
    decoder_settings settings;
    settings.rp_offset = setup.rp_offset;
    settings.srp_track = setup.srp_track;
    for (unsigned k = 0; k < 6; ++k)
        r.flags[image[2 * k] * 256u + image[2 * k + 1]] |= FLG_LABEL;
    std::vector<bool> started(IMAGE_SIZE, false);
    bool done = false;
    for (;;) {
        unsigned adr = 0x000C;
        r.flags[adr] |= FLG_LABEL;
        while (!done) {
            if ((r.flags[adr] & LC) == FLG_LABEL && !started[adr])
                break;
            ++adr;
            if (adr > last)
                done = true;
        }
        if (done)
            break;
        started[adr] = true;
        r.order.push_back(static_cast<std::uint16_t>(adr));
        bool alive = true;
        while (!done && alive) {
            if (adr > last) {
                done = true;
                break;
            }
            r.flags[adr] |= FLG_CODE;
            insn in;
            in.adr = static_cast<std::uint16_t>(adr);
            wrap_source src(image.data(), in.adr);
            decode_insn(in, src, settings);
            if (in.flow == FLOW_BRANCH || in.flow == FLOW_CALL || in.flow == FLOW_JUMP)
                r.flags[in.target] |= FLG_LABEL;
            if (in.flow == FLOW_JUMP || in.flow == FLOW_JUMP_IND || in.flow == FLOW_RETURN)
                alive = false;
            if (in.flow == FLOW_INVALID) {
                r.flags[adr] &= static_cast<std::uint8_t>(~FLG_CODE);
                alive = false;
            }
            adr += in.len;
            if (adr > 0xFFFF)
                alive = false;
        }
    }
    r.rp_offset = settings.rp_offset;
    return r;
}

// Compares vendrik's pass 1 with the reference; reports the first difference.
void expect_same_as_reference(const gen_setup& setup, const std::string& what) {
    const reference_result want = reference_pass1(setup);
    gen_output got;
    gen_run_pass1(got, setup);
    for (std::size_t a = 0; a < IMAGE_SIZE; ++a) {
        if (got.st.memflg[a] != want.flags[a]) {
            ADD_FAILURE() << what << ": flags at " << std::hex << a << " are " << unsigned(got.st.memflg[a])
                          << ", expected " << unsigned(want.flags[a]);
            return;
        }
    }
    EXPECT_EQ(got.st.settings.rp_offset, want.rp_offset) << what;
}

// Random code rich in jumps, branches, calls, returns, SRP and invalid opcodes.
std::vector<std::uint8_t> random_image(std::mt19937& rng, std::size_t size, std::size_t base) {
    std::vector<std::uint8_t> bytes(base + size, 0);
    std::uniform_int_distribution<unsigned> any(0, 255);
    std::uniform_int_distribution<unsigned> pick(0, 15);
    std::uniform_int_distribution<unsigned> near(0, static_cast<unsigned>(size + 16));
    for (unsigned k = 0; k < 12; k += 2) {
        const unsigned target = any(rng) < 200 ? static_cast<unsigned>(base + near(rng)) : any(rng) * 256 + any(rng);
        bytes[k] = static_cast<std::uint8_t>(target >> 8);
        bytes[k + 1] = static_cast<std::uint8_t>(target);
    }
    std::size_t a = base < 12 ? 12 : base;
    while (a < bytes.size()) {
        const unsigned kind = pick(rng);
        const unsigned cc = any(rng) >> 4;
        const unsigned target = static_cast<unsigned>(base + near(rng));
        switch (kind) {
        case 0:  // JR cc / JR / DJNZ, short reach either way
            bytes[a++] = static_cast<std::uint8_t>((cc << 4) | (any(rng) & 1 ? 0x0B : 0x0A));
            if (a < bytes.size())
                bytes[a++] = static_cast<std::uint8_t>(any(rng) % 40 - 20);
            break;
        case 1:  // JP cc / JP
        case 2:  // CALL
            bytes[a++] = kind == 1 ? static_cast<std::uint8_t>((cc << 4) | 0x0D) : 0xD6;
            if (a < bytes.size())
                bytes[a++] = static_cast<std::uint8_t>(target >> 8);
            if (a < bytes.size())
                bytes[a++] = static_cast<std::uint8_t>(target);
            break;
        case 3:
            bytes[a++] = any(rng) & 1 ? 0xAF : 0xBF;
            break;
        case 4:
            bytes[a++] = 0x31;
            if (a < bytes.size())
                bytes[a++] = static_cast<std::uint8_t>(any(rng) & 0xF0);
            break;
        case 5:
            bytes[a++] = any(rng) & 1 ? 0x0F : 0xF7;  // invalid
            break;
        case 6:
            bytes[a++] = any(rng) & 1 ? 0x30 : 0xD4;  // JP @RR / CALL @RR
            break;
        case 7:
            break;  // leaves a 00h: DEC, or the end of the image
        default:
            bytes[a++] = static_cast<std::uint8_t>(any(rng));
            break;
        }
    }
    bytes.resize(base + size);
    return bytes;
}

TEST(VendrikPass1, AgreesWithThePlainScanOnRandomImages) {
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<unsigned> any(0, 255);
    for (int round = 0; round < 400; ++round) {
        gen_setup setup;
        const std::size_t base = round % 3 == 0 ? 0x100 : 0;
        setup.bytes = random_image(rng, 40 + any(rng) * 2, base);
        const unsigned nstarts = any(rng) % 4;
        for (unsigned i = 0; i < nstarts; ++i)
            setup.starts.push_back(static_cast<std::uint16_t>(any(rng) + base));
        setup.srp_track = any(rng) & 1;
        setup.rp_offset = static_cast<std::uint8_t>(any(rng) & 0x30);
        expect_same_as_reference(setup, "round " + std::to_string(round));
    }
}

TEST(VendrikPass1, AgreesWithThePlainScanAtTheTopOfTheAddressSpace) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        gen_setup setup;
        const std::vector<std::uint8_t> top = random_image(rng, 256, 0);
        setup.bytes.assign(IMAGE_SIZE - (round % 2), 0);  // full, and one byte short
        std::copy(top.begin() + 12, top.end(), setup.bytes.end() - 244);
        // 000Ch jumps to the top, where paths run into FFFFh.
        setup.bytes[0x0C] = 0x8D;
        setup.bytes[0x0D] = 0xFF;
        setup.bytes[0x0E] = 0x10;
        setup.starts = {0xFFFD, 0xFFFE, 0xFFFF};
        expect_same_as_reference(setup, "top round " + std::to_string(round));
    }
}

// Paths that mark start points below the one being traced: the next path
// always begins at the lowest pending start point, also one that the last
// path marked below itself. Each path begins with its own SRP, so with -r the
// value left behind tells which path came last; the path at 0050h runs past
// the end of the image, which ends pass 1, so any start point still pending
// when it is taken stays untraced.
TEST(VendrikPass1, TakesTheLowestPendingStartPointNext) {
    std::vector<std::uint8_t> bytes(0x54, 0x00);
    for (int k = 0; k < 12; k += 2)
        bytes[k + 1] = 0x0C;
    const auto put = [&](std::size_t at, std::vector<std::uint8_t> code) {
        std::copy(code.begin(), code.end(), bytes.begin() + at);
    };
    put(0x0C, {0xD6, 0x00, 0x50, 0x8D, 0x00, 0x30});  // CALL 0050h; JP 0030h
    put(0x30, {0x31, 0x30, 0x8B, 0xEC});               // SRP #30h; JR 0020h (below 0030h)
    put(0x20, {0x31, 0x20, 0xD6, 0x00, 0x40, 0xAF});   // SRP #20h; CALL 0040h; RET
    put(0x40, {0x31, 0x40, 0xAF});                     // SRP #40h; RET
    put(0x50, {0x31, 0x50, 0x31, 0x51});               // SRP #50h; SRP #51h; then past the end
    gen_setup setup{bytes, {}, 0, true};

    const reference_result want = reference_pass1(setup);
    EXPECT_EQ(want.order, (std::vector<std::uint16_t>{0x0C, 0x30, 0x20, 0x40, 0x50}));
    gen_output got;
    gen_run_pass1(got, setup);
    EXPECT_EQ(got.st.settings.rp_offset, 0x51);
    for (unsigned a : {0x0Cu, 0x20u, 0x30u, 0x40u, 0x50u})
        EXPECT_EQ(got.st.memflg[a], LC) << std::hex << a;
    EXPECT_EQ(got.st.memflg[0x32], FLG_CODE);  // the JR
    EXPECT_EQ(got.st.memflg[0x52], FLG_CODE);
    expect_same_as_reference(setup, "order image");
}

// The cases each give the code from 000Ch (all vectors 000Ch), the start
// points, and the flags expected at some addresses afterwards.
struct flag_case {
    const char* name;
    std::vector<std::uint8_t> code;
    std::vector<std::uint16_t> starts;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> expect;
};

// A failing case is shown by its description.
void PrintTo(const flag_case& c, std::ostream* os) { *os << c.name; }

class VendrikPass1Flags : public testing::TestWithParam<flag_case> {};

TEST_P(VendrikPass1Flags, MarksAsTraced) {
    const flag_case& c = GetParam();
    gen_setup setup{reset_image(c.code), c.starts, 0, false};
    gen_output got;
    gen_run_pass1(got, setup);
    for (const auto& [a, f] : c.expect)
        EXPECT_EQ(got.st.memflg[a], f) << c.name << " at " << std::hex << a;
    expect_same_as_reference(setup, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VendrikPass1Flags,
    testing::Values(
        flag_case{"bytes behind a RET stay untraced", {0xFF, 0xAF, 0xFF, 0x5C}, {}, {{0x0C, LC}, {0x0D, FLG_CODE}, {0x0E, 0}, {0x0F, 0}}},
        flag_case{"JR NZ,+0 labels the next instruction", {0xEB, 0x00, 0xAF}, {}, {{0x0C, LC}, {0x0E, LC}}},
        flag_case{"JR to itself", {0x8B, 0xFE, 0x5C}, {}, {{0x0C, LC}, {0x0E, 0}}},
        flag_case{"CALL, then the called routine", {0xD6, 0x00, 0x14, 0xAF, 0x00, 0x00, 0x00, 0x00, 0xAF},
                  {}, {{0x0C, LC}, {0x0F, FLG_CODE}, {0x10, 0}, {0x14, LC}}},
        flag_case{"JP @RR ends the path and marks nothing", {0x30, 0x04, 0xAF}, {}, {{0x0C, LC}, {0x0E, 0}}},
        flag_case{"an invalid opcode on a path is data", {0xFF, 0x0F, 0xAF}, {}, {{0x0D, 0}, {0x0E, 0}}},
        flag_case{"an invalid opcode at a start point is tried once", {0xAF, 0xF7, 0xFF, 0xAF}, {0x0D},
                  {{0x0D, FLG_LABEL}, {0x0E, 0}}},
        flag_case{"a start point inside an instruction is traced too", {0xE6, 0xAF, 0xAF, 0xAF}, {0x0D},
                  {{0x0C, LC}, {0x0D, LC}, {0x0F, FLG_CODE}}},
        flag_case{"JR F (never taken) still marks its target", {0x0B, 0x02, 0xAF, 0xFF, 0xAF}, {},
                  {{0x0E, FLG_CODE}, {0x10, LC}}},
        flag_case{"-s points below 000Ch and above last are not traced", {0xAF}, {0x0004, 0x0100},
                  {{0x0004, FLG_LABEL}, {0x0100, FLG_LABEL}}},
        flag_case{"a path running past last ends pass 1", {0xD6, 0x00, 0x0F, 0xFF, 0x5C, 0x01}, {0x11},
                  {{0x0C, LC}, {0x0F, LC}, {0x10, FLG_CODE}, {0x11, FLG_LABEL}, {0x12, 0}}}),
    case_test_name());

TEST(VendrikPass1, WithNoCodeOnlyTheVectorsAndTheResetAddressAreLabelled) {
    gen_setup setup{{0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00}, {}, 0, false};  // last is 0001h
    gen_output got;
    gen_run_pass1(got, setup);
    EXPECT_EQ(got.st.last, 0x0001);
    EXPECT_EQ(got.st.memflg[0x1234], FLG_LABEL);
    EXPECT_EQ(got.st.memflg[0xFFFF], FLG_LABEL);
    EXPECT_EQ(got.st.memflg[0x0000], FLG_LABEL);
    EXPECT_EQ(got.st.memflg[0x000C], FLG_LABEL);
    for (std::size_t a = 0; a < IMAGE_SIZE; ++a)
        ASSERT_EQ(got.st.memflg[a] & FLG_CODE, 0) << a;
}

// With -r the value of the SRP decoded last in pass 1 is the value pass 2
// starts with: here the later path's.
TEST(VendrikPass1, SrpOfTheLastPathStays) {
    gen_setup setup{reset_image({0xD6, 0x00, 0x14, 0x31, 0x20, 0xAF, 0x00, 0x00, 0x31, 0x30, 0xAF}), {}, 0, true};
    gen_output got;
    gen_run_pass1(got, setup);
    EXPECT_EQ(got.st.settings.rp_offset, 0x30);
}

}  // namespace

namespace {

// A later path that runs into code traced before takes, with -r, the last
// SRP of that code as the register-pointer value, as if it decoded it again.
TEST(VendrikPass1, APathJoiningTracedCodeEndsWithItsLastSrp) {
    std::vector<std::uint8_t> code(0x20, 0x00);
    const std::vector<std::uint8_t> head{0xD6, 0x00, 0x20, 0xAF};  // 000Ch: CALL 0020h; RET
    std::copy(head.begin(), head.end(), code.begin());
    code[0x1C - 0x0C] = 0x31;  // 001Ch: SRP #40h; NOP; NOP; then into 0020h
    code[0x1D - 0x0C] = 0x40;
    code[0x1E - 0x0C] = 0xFF;
    code[0x1F - 0x0C] = 0xFF;
    code.resize(0x14);
    // 0020h: SRP #50h; JR Z,001Ch; SRP #60h; RET
    const std::vector<std::uint8_t> tail{0x31, 0x50, 0x6B, 0xF8, 0x31, 0x60, 0xAF};
    code.insert(code.end(), tail.begin(), tail.end());
    gen_setup setup{reset_image(code), {}, 0, true};
    const reference_result want = reference_pass1(setup);
    EXPECT_EQ(want.order, (std::vector<std::uint16_t>{0x0C, 0x20, 0x1C}));
    EXPECT_EQ(want.rp_offset, 0x60);
    expect_same_as_reference(setup, "join");
}

}  // namespace
