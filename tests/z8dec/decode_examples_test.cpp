// The worked examples of the decoder: texts, notes, lengths, flows and
// targets of single instructions, in the label and the plain target style.
#include <gtest/gtest.h>

#include "decode_helpers.hpp"

namespace {

// One row of the table: the first four fields are the input of a decode, the rest is what the
// record must hold afterwards. The bytes are exactly those of the instruction, so their number
// equals len.
struct example {
    std::vector<std::uint8_t> bytes;
    std::uint16_t adr;
    std::uint8_t rp_offset;
    target_style style;
    const char* text;
    const char* note;
    unsigned len;
    flow_kind flow;
    std::uint16_t target;  // checked for the flows that have one
};

// Short names keep each table row on one line; label style writes a target as L0100, plain style
// as 0100.
constexpr auto L = target_style::label;
constexpr auto P = target_style::plain;

// Relative targets count from the next instruction and wrap at 16 bits: 8Bh FEh at 0100h gives
// 0102h - 2 = 0100h, and 0Ah FDh at 0000h gives 0002h - 3 = FFFFh. With the pointer at 10h,
// register 14h is shown as 4 and 20h stays 32. With 15h, 1Fh stays R31. In the three-byte register
// forms the source byte comes first, though the text shows the destination first. Where both
// operands have a note, ADD shows the source's and LD the destination's.
const example examples[] = {
    {{0x0F}, 0, 0, L, "???", "", 1, FLOW_INVALID, 0},
    {{0xFF}, 0, 0, L, "NOP", "", 1, FLOW_NEXT, 0},
    {{0xEE}, 0, 0, L, "INC\tR14", "", 1, FLOW_NEXT, 0},
    {{0x2C, 0x7F}, 0, 0, L, "LD\tR2,#07Fh", "", 2, FLOW_NEXT, 0},
    {{0x00, 0x02}, 0, 0, L, "DEC\tP2", "", 2, FLOW_NEXT, 0},
    {{0x82, 0x5A}, 0, 0, L, "LDE\tR5,@RR10", "", 2, FLOW_NEXT, 0},
    {{0x92, 0x5A}, 0, 0, L, "LDE\t@RR10,R5", "", 2, FLOW_NEXT, 0},
    {{0xE4, 0x07, 0x05}, 0, 0, L, "LD\tR5,R7", "", 3, FLOW_NEXT, 0},
    {{0x99, 0x40}, 0, 0, L, "LD\tR64,R9", "", 2, FLOW_NEXT, 0},
    {{0x80, 0x20}, 0, 0, L, "DECW\tRR32", "", 2, FLOW_NEXT, 0},
    {{0x81, 0xFE}, 0, 0, L, "DECW\t@SPH", "\t;stack |sp15-8|", 2, FLOW_NEXT, 0},
    {{0xE6, 0xFC, 0x01}, 0, 0, L, "LD\tFLAGS,#001h", "\t;flag  |C|Z|S|V|D|H|F2|F1", 3, FLOW_NEXT, 0},
    {{0x08, 0xFD}, 0, 0, L, "LD\tR0,RP", "\t;RP    |r7|r6|r5|r4|don't care..", 2, FLOW_NEXT, 0},
    {{0x04, 0xFE, 0xFF}, 0, 0, L, "ADD\tSPL,SPH", "\t;stack |sp15-8|", 3, FLOW_NEXT, 0},
    {{0xE4, 0xFE, 0xFF}, 0, 0, L, "LD\tSPL,SPH", "\t;stack |sp 7-0|", 3, FLOW_NEXT, 0},
    {{0x8B, 0xFE}, 0x0100, 0, L, "JR\tL0100", "", 2, FLOW_JUMP, 0x0100},
    {{0x6B, 0x02}, 0x0100, 0, L, "JR\tZ,L0104", "", 2, FLOW_BRANCH, 0x0104},
    {{0x0B, 0x00}, 0x0010, 0, L, "JR\tF,L0012", "", 2, FLOW_BRANCH, 0x0012},
    {{0x0A, 0xFD}, 0x0000, 0, L, "DJNZ\tR0,LFFFF", "", 2, FLOW_BRANCH, 0xFFFF},
    {{0x3D, 0x12, 0x34}, 0, 0, L, "JP\tULE,L1234", "", 3, FLOW_BRANCH, 0x1234},
    {{0xD6, 0x12, 0x34}, 0, 0, L, "CALL\tL1234", "", 3, FLOW_CALL, 0x1234},
    {{0x30, 0x14}, 0, 0, L, "JP\t@RR20", "", 2, FLOW_JUMP_IND, 0},
    {{0x30, 0x14}, 0, 0x10, L, "JP\t@RR4", "", 2, FLOW_JUMP_IND, 0},
    {{0xD4, 0x14}, 0, 0x10, L, "CALL\t@RR4", "", 2, FLOW_CALL_IND, 0},
    {{0x04, 0x10, 0x20}, 0, 0x10, L, "ADD\tR32,R0", "", 3, FLOW_NEXT, 0},
    {{0xE4, 0x12, 0x15}, 0, 0x10, L, "LD\tR5,R2", "", 3, FLOW_NEXT, 0},
    {{0x18, 0x1F}, 0, 0x10, L, "LD\tR1,R15", "", 2, FLOW_NEXT, 0},
    {{0xC7, 0x51, 0x12}, 0, 0x10, L, "LD\tR5,(R18,R1)", "", 3, FLOW_NEXT, 0},
    {{0xC7, 0x51, 0xF0}, 0, 0, L, "LD\tR5,(SIO,R1)", "\t;serial I/O", 3, FLOW_NEXT, 0},
    {{0xD7, 0x31, 0x20}, 0, 0, L, "LD\t(R32,R1),R3", "", 3, FLOW_NEXT, 0},
    {{0x31, 0x10}, 0, 0, L, "SRP\t#010h", "", 2, FLOW_NEXT, 0},
    {{0x18, 0x1F}, 0, 0x15, L, "LD\tR1,R31", "", 2, FLOW_NEXT, 0},
    {{0xAF}, 0, 0, L, "RET", "", 1, FLOW_RETURN, 0},
    {{0xBF}, 0, 0, L, "IRET", "", 1, FLOW_RETURN, 0},
    // Plain style: the same texts without the "L".
    {{0x8D, 0x00, 0x0C}, 0, 0, P, "JP\t000C", "", 3, FLOW_JUMP, 0x000C},
    {{0x0A, 0xFD}, 0x0000, 0, P, "DJNZ\tR0,FFFF", "", 2, FLOW_BRANCH, 0xFFFF},
    {{0x8B, 0xFE}, 0x0010, 0, P, "JR\t0010", "", 2, FLOW_JUMP, 0x0010},
    {{0x6B, 0x02}, 0x0010, 0, P, "JR\tZ,0014", "", 2, FLOW_BRANCH, 0x0014},
    {{0x3D, 0x12, 0x34}, 0, 0, P, "JP\tULE,1234", "", 3, FLOW_BRANCH, 0x1234},
    {{0xD6, 0x12, 0x34}, 0, 0, P, "CALL\t1234", "", 3, FLOW_CALL, 0x1234},
    {{0x30, 0x14}, 0, 0x10, P, "JP\t@RR4", "", 2, FLOW_JUMP_IND, 0},
    {{0x80, 0x14}, 0, 0x10, P, "DECW\tRR4", "", 2, FLOW_NEXT, 0},
};

// The checks in the loop do not abort, so one wrong row does not hide the others; the trace adds
// the expected text to each failure.
TEST(DecodeExamples, TextNoteLengthFlowAndTarget) {
    for (const example& e : examples) {
        const insn in = decode_bytes(e.bytes, e.adr, e.style, e.rp_offset);
        SCOPED_TRACE(e.text);
        EXPECT_EQ(in.text, e.text);
        EXPECT_EQ(in.note, e.note);
        EXPECT_EQ(in.len, e.len);
        EXPECT_EQ(in.flow, e.flow);
        // The indirect jumps and calls take their address from a register pair at run time, so the
        // 0 in those rows is a filler and is not compared.
        if (e.flow == FLOW_BRANCH || e.flow == FLOW_JUMP || e.flow == FLOW_CALL) {
            EXPECT_EQ(in.target, e.target);
        }
        // The bytes stay as read, whatever the text shows for them.
        EXPECT_EQ(in.op, e.bytes[0]);
        // For E4h 12h 15h with the pointer at 10h the text says R5,R2, yet byte2 must still be 12h
        // and byte3 15h. The length guards keep the test from indexing past the end of shorter
        // rows.
        if (e.len >= 2) {
            EXPECT_EQ(in.byte2, e.bytes[1]);
        }
        if (e.len == 3) {
            EXPECT_EQ(in.byte3, e.bytes[2]);
        }
        EXPECT_EQ(in.adr, e.adr);  // the caller advances it, not the decoder
    }
}

// The settings object carries the pointer from one decode to the next, so the order of the calls
// matters here. Once SRP #10h is tracked, 1Fh reads as R15; after SRP #15h the same bytes read as
// R31.
TEST(DecodeExamples, SrpChangesThePointerOnlyWhenTracked) {
    // Nothing is set here, so the expected 0 rests on the defaults: tracking off and a pointer of
    // 0.
    decoder_settings untracked;
    decode_bytes({0x31, 0x10}, untracked);
    EXPECT_EQ(untracked.rp_offset, 0);

    decoder_settings tracked;
    tracked.srp_track = true;
    const insn srp = decode_bytes({0x31, 0x10}, tracked);
    EXPECT_EQ(srp.text, "SRP\t#010h");  // formed before the change
    EXPECT_EQ(tracked.rp_offset, 0x10);
    // Every later decode sees the new pointer.
    EXPECT_EQ(decode_bytes({0x18, 0x1F}, tracked).text, "LD\tR1,R15");
    decode_bytes({0x31, 0x15}, tracked);
    EXPECT_EQ(decode_bytes({0x18, 0x1F}, tracked).text, "LD\tR1,R31");
}

// Exact notation: working-register fields in lower case, every 8-bit
// register and pair by its full number, whatever the register pointer says
// (the registers of its group keep their numbers; E5h stays R229).
TEST(DecodeExamples, ExactNotationIgnoresTheRegisterPointer) {
    // Several rows set the pointer to the very group they name, where the usual notation would
    // renumber: 18h 1Fh with 10h must give R31, not R15, and E4h 12h 15h gives R21,R18 instead of
    // R5,R2. Named registers such as P2 and FLAGS keep their names and notes.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint16_t adr;
        std::uint8_t rp_offset;
        const char* text;
        const char* note;
    } cases[] = {
        {{0xEE}, 0, 0x00, "INC\tr14", ""},
        {{0x02, 0x12}, 0, 0x00, "ADD\tr1,r2", ""},
        {{0x03, 0x12}, 0, 0x00, "ADD\tr1,@r2", ""},
        {{0xF3, 0x12}, 0, 0x00, "LD\t@r1,r2", ""},
        {{0x82, 0x5A}, 0, 0x00, "LDE\tr5,@rr10", ""},
        {{0x93, 0x5A}, 0, 0x00, "LDEI\t@rr10,@r5", ""},
        {{0x18, 0x1F}, 0, 0x10, "LD\tr1,R31", ""},
        {{0x19, 0x05}, 0, 0x00, "LD\tR5,r1", ""},
        {{0xE4, 0x12, 0x15}, 0, 0x10, "LD\tR21,R18", ""},
        {{0x04, 0xE5, 0xE0}, 0, 0xE0, "ADD\tR224,R229", ""},
        {{0x20, 0x04}, 0, 0x00, "INC\tR4", ""},
        {{0xB1, 0x0F}, 0, 0x00, "CLR\t@R15", ""},
        {{0x80, 0x14}, 0, 0x10, "DECW\tRR20", ""},
        {{0x30, 0xF4}, 0, 0xF0, "JP\t@RR244", ""},
        {{0xD4, 0x04}, 0, 0x00, "CALL\t@RR4", ""},
        {{0xC7, 0x51, 0x12}, 0, 0x10, "LD\tr5,(R18,r1)", ""},
        {{0xD7, 0x31, 0x02}, 0, 0x00, "LD\t(P2,r1),r3", ""},
        {{0x00, 0x02}, 0, 0x00, "DEC\tP2", ""},
        {{0xE6, 0xFC, 0x01}, 0, 0xF0, "LD\tFLAGS,#001h", "\t;flag  |C|Z|S|V|D|H|F2|F1"},
        {{0x0A, 0xFD}, 0x0000, 0x00, "DJNZ\tr0,LFFFF", ""},
        {{0x6B, 0x02}, 0x0100, 0x00, "JR\tZ,L0104", ""},
        {{0x31, 0x10}, 0, 0x00, "SRP\t#010h", ""},
    };
    for (const auto& c : cases) {
        // The style is left at its default, which has to be the label style for the rows that
        // expect LFFFF and L0104.
        decoder_settings settings;
        settings.rp_offset = c.rp_offset;
        settings.exact = true;
        const insn in = decode_bytes(c.bytes, settings, c.adr);
        EXPECT_EQ(in.text, c.text);
        EXPECT_EQ(in.note, c.note) << c.text;
        // Each row lists just the bytes of its instruction, so their count serves as the expected
        // length.
        EXPECT_EQ(in.len, c.bytes.size()) << c.text;
    }
}

// Runs through all 256 opcodes and compares the bytes taken from the source with the length in the
// record, so a form that fetches too much, or reports a length it did not read, shows up.
TEST(DecodeExamples, ReadsOnlyTheBytesOfItsForm) {
    // An invalid opcode reads no operand; each form reads exactly its length.
    for (unsigned op = 0; op < 256; ++op) {
        insn in;
        // Four bytes are one more than the longest form needs, so an extra fetch can be counted.
        list_source src({static_cast<std::uint8_t>(op), 0x12, 0x34, 0x56});
        decoder_settings settings;
        decode_insn(in, src, settings);
        EXPECT_EQ(src.fetched(), in.len) << std::hex << op;
    }
}

// The same record goes through three decodes, each leaving something behind that the next must
// clear: DECW @SPH leaves a note, the JR leaves a jump flow and a target, and NOP must end with
// none of the note or flow. A length that was added up instead of set would be 2 + 2 + 1 = 5, not
// 1.
TEST(DecodeExamples, ReusedRecordStartsEachDecodeAfresh) {
    insn in;
    decoder_settings settings;
    list_source first({0x81, 0xFE});
    decode_insn(in, first, settings);
    // Without a note left by the first decode, the empty note expected at the end would prove
    // nothing, so the test stops here.
    ASSERT_FALSE(in.note.empty());
    list_source second({0x8B, 0xFE});
    // The caller sets the address before decoding, since the JR works out its target from it.
    in.adr = 0x0100;
    decode_insn(in, second, settings);
    list_source third({0xFF});
    decode_insn(in, third, settings);
    EXPECT_EQ(in.text, "NOP");
    EXPECT_EQ(in.note, "");
    EXPECT_EQ(in.flow, FLOW_NEXT);
    EXPECT_EQ(in.len, 1);
}

}  // namespace
