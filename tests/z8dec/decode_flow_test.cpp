// decode_flow must give everything but the text exactly as decode_insn does:
// vendrik's tracing relies on it for the length, the flow kind, the target and
// the register pointer that an SRP leaves under -r.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decode_helpers.hpp"
#include "z8dec.hpp"

namespace {

// What one decode yields for comparison. The last two fields lie outside the record: how far the
// decoder read its source, and the register pointer it left in the settings.
struct decoded {
    insn in;
    std::size_t fetched = 0;
    std::uint8_t rp_after = 0;
};

// Takes either decoder as a function pointer and gives it a fresh record, settings and source, so
// that nothing one decoder leaves can reach the other.
decoded run(void (*decode)(insn&, byte_source&, decoder_settings&), const std::vector<std::uint8_t>& bytes,
            std::uint16_t adr, bool srp_track) {
    decoded d;
    decoder_settings settings;
    // No operand used below is 40h, so an SRP that moves the pointer shows as a change of
    // rp_after.
    settings.rp_offset = 0x40;
    settings.srp_track = srp_track;
    list_source src(bytes);
    d.in.adr = adr;
    decode(d.in, src, settings);
    d.fetched = src.fetched();
    d.rp_after = settings.rp_offset;
    return d;
}

TEST(DecodeFlow, AgreesWithDecodeInsnOnEveryOpcode) {
    // Operand bytes that give forward, backward and wrapping targets.
    const std::uint8_t operands[][2] = {{0x00, 0x00}, {0x7F, 0x10}, {0x80, 0xFF}, {0xFE, 0x34}, {0x12, 0xEF}};
    // With operand 7Fh a two-byte relative branch at FFF0h reaches FFF2h + 7Fh, which wraps to
    // 0071h; with 80h one at 000Ch goes back past zero to FF8Eh.
    const std::uint16_t addresses[] = {0x000C, 0x1234, 0xFFF0};
    for (unsigned op = 0; op < 256; ++op) {
        for (const auto& operand : operands) {
            for (std::uint16_t adr : addresses) {
                for (bool track : {false, true}) {
                    const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(op), operand[0], operand[1]};
                    const decoded full = run(decode_insn, bytes, adr, track);
                    const decoded flow = run(decode_flow, bytes, adr, track);
                    SCOPED_TRACE(testing::Message() << "opcode " << op << " at " << adr << " operands "
                                                    << int(operand[0]) << "," << int(operand[1]));
                    EXPECT_EQ(flow.in.op, full.in.op);
                    EXPECT_EQ(flow.in.len, full.in.len);
                    // The record could hold the right length though the decoder read too many
                    // bytes, so the count kept by the source is compared too.
                    EXPECT_EQ(flow.fetched, full.fetched);
                    EXPECT_EQ(flow.in.byte2, full.in.byte2);
                    EXPECT_EQ(flow.in.byte3, full.in.byte3);
                    EXPECT_EQ(flow.in.flow, full.in.flow);
                    EXPECT_EQ(flow.in.target, full.in.target);
                    EXPECT_EQ(flow.rp_after, full.rp_after);
                    EXPECT_TRUE(flow.in.text.empty());
                    EXPECT_TRUE(flow.in.note.empty());
                }
            }
        }
    }
}

// Starts from a record filled by a CALL to 1234h: text and target must both be cleared, since NOP
// has no target of its own.
TEST(DecodeFlow, LeavesNoTextOfAnEarlierDecode) {
    decoder_settings settings;
    insn in;
    list_source first({0xD6, 0x12, 0x34});
    decode_insn(in, first, settings);  // CALL with its text
    ASSERT_FALSE(in.text.empty());
    list_source second({0xFF});
    decode_flow(in, second, settings);  // NOP
    EXPECT_TRUE(in.text.empty());
    EXPECT_EQ(in.flow, FLOW_NEXT);
    EXPECT_EQ(in.target, 0);
    EXPECT_EQ(in.len, 1);
}

}  // namespace
