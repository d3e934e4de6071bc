// Pass 2: the lines of the generated source.
#include <gtest/gtest.h>

#include <cstdio>

#include "gen_harness.hpp"

namespace {

// Each case gives the code from 000Ch on (all vectors 000Ch), the start
// points and register-pointer settings, and the lines after "; reset start".
struct emit_case {
    const char* name;
    std::vector<std::uint8_t> code;
    std::vector<std::uint16_t> starts;
    std::uint8_t rp_offset;
    bool srp_track;
    std::string body;
    std::string console;  // diagnostic lines
};

// A failing case is shown by its description.
void PrintTo(const emit_case& c, std::ostream* os) { *os << c.name; }

class VendrikPass2Lines : public testing::TestWithParam<emit_case> {};

TEST_P(VendrikPass2Lines, PrintsTheSource) {
    const emit_case& c = GetParam();
    gen_output out;
    gen_run_both(out, gen_setup{reset_image(c.code), c.starts, c.rp_offset, c.srp_track});
    EXPECT_EQ(out.source.buf, reset_head() + c.body) << c.name;
    EXPECT_EQ(out.console.buf, c.console) << c.name;
}

const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";

std::vector<std::uint8_t> text_then_ret(const std::string& text) {
    std::vector<std::uint8_t> code(text.begin(), text.end());
    code.insert(code.begin(), 0xAF);
    code.push_back(0xAF);
    return code;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VendrikPass2Lines,
    testing::Values(
        emit_case{"the worked example", {0x5C, 0x12, 0x8B, 0x02, 0x41, 0x42, 0xAF}, {}, 0, false,
                  "L000C:\tLD\tR5,#012h\n\tJR\tL0012\n; L0010:\n\t.ASCII\t'AB'\nL0012:\tRET\n", ""},
        emit_case{"forty characters make one line", text_then_ret(forty), {0x0D + 40}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'" + forty + "'\nL0035:\tRET\n", ""},
        emit_case{"forty-five characters make two lines", text_then_ret(forty + "opqrs"), {0x0D + 45}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'" + forty + "'\n\t.ASCII\t'opqrs'\nL003A:\tRET\n", ""},
        emit_case{"apostrophes are doubled", text_then_ret("I'S"), {0x10}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'I''S'\nL0010:\tRET\n", ""},
        emit_case{"forty apostrophes stay one line", text_then_ret(std::string(40, '\'')), {0x35}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'" + std::string(80, '\'') + "'\nL0035:\tRET\n", ""},
        emit_case{"a byte between characters", {0xAF, 0x41, 0x00, 0x42, 0xAF}, {0x10}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'A'\n\t.BYTE\t000h\n\t.ASCII\t'B'\nL0010:\tRET\n", ""},
        emit_case{"each other byte on a line of its own", {0xAF, 0x0D, 0x0A, 0x7F, 0x20, 0x20, 0xAF}, {0x12}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.BYTE\t00Dh\n\t.BYTE\t00Ah\n\t.BYTE\t07Fh\n\t.ASCII\t'  '\nL0012:\tRET\n", ""},
        emit_case{"a control register and its note", {0xFF, 0xE6, 0xFF, 0x00, 0xAF}, {}, 0, false,
                  "L000C:\tNOP\n\tLD\tSPL,#000h\t;stack |sp 7-0|\n\tRET\n", ""},
        emit_case{"each stretch of data has its header",
                  {0x8B, 0x02, 0x41, 0x42, 0xAF, 0x43, 0x44, 0xAF}, {0x13}, 0, false,
                  "L000C:\tJR\tL0010\n; L000E:\n\t.ASCII\t'AB'\nL0010:\tRET\n; L0011:\n\t.ASCII\t'CD'\nL0013:\tRET\n", ""},
        emit_case{"a data step is cut at a label", {0x8B, 0x01, 0xE6, 0xAF}, {}, 0, false,
                  "L000C:\tJR\tL000F\n; L000E:\n\t.BYTE\t0E6h\nL000F:\tRET\n", ""},
        emit_case{"the last step runs past last", {0xAF, 0xD6, 0xFF}, {}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.BYTE\t0D6h\n\t.BYTE\t0FFh\n\t.BYTE\t000h\n", ""},
        emit_case{"the last instruction takes its bytes past last", {0xFF, 0xE6, 0xFC}, {}, 0, false,
                  "L000C:\tNOP\n\tLD\tFLAGS,#000h\t;flag  |C|Z|S|V|D|H|F2|F1\n", ""},
        emit_case{"an untraced start point defines its label in the data",
                  {0xAF, 0x4E, 0x4F, 0x4E}, {0x0E}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'N'\nL000E:\n\t.ASCII\t'ON'\n", "memflg[adr+i]=80\n"},
        emit_case{"a start point left behind when pass 1 ended early",
                  {0xD6, 0x00, 0x14, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x5C, 0x01}, {0x15}, 0, false,
                  "L000C:\tCALL\tL0014\n\tNOP\n\tDEC\tP0\n\tDEC\tP0\nL0014:\tLD\tR5,#001h\n", ""},
        emit_case{"the nn value names registers", {0x48, 0x15, 0x31, 0x20, 0x48, 0x25, 0xAF}, {}, 0x10, false,
                  "L000C:\tLD\tR4,R5\n\tSRP\t#020h\n\tLD\tR4,R37\n\tRET\n", ""},
        emit_case{"-r follows SRP in code", {0x48, 0x15, 0x31, 0x20, 0x48, 0x25, 0xAF}, {}, 0x10, true,
                  "L000C:\tLD\tR4,R21\n\tSRP\t#020h\n\tLD\tR4,R5\n\tRET\n", ""},
        emit_case{"-r follows SRP in data", {0xAF, 0x31, 0x20, 0x48, 0x25, 0xAF}, {0x0F}, 0, true,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'1 '\nL000F:\tLD\tR4,R5\n\tRET\n", ""},
        emit_case{"without -r SRP in data changes nothing", {0xAF, 0x31, 0x20, 0x48, 0x25, 0xAF}, {0x0F}, 0, false,
                  "L000C:\tRET\n; L000D:\n\t.ASCII\t'1 '\nL000F:\tLD\tR4,R37\n\tRET\n", ""},
        emit_case{"operand bytes of an instruction keep their labels unprinted",
                  {0xE6, 0xAF, 0xAF, 0xAF}, {0x0D}, 0, false,
                  "L000C:\tLD\tR175,#0AFh\n\tRET\n", ""}),
    case_test_name());

// Exact mode (-e): the comment line first, registers in exact notation
// whatever nn and -r say, and an .EQU line at the end for each label that a
// line names but no line carries.
TEST(VendrikExact, PrintsTheSourceForTalmaR) {
    const std::string first = "; exact source: talma -r assembles it to the image's bytes\n";
    const std::string equates = "; labels that no line stands at\n";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> starts;
        std::uint8_t rp_offset;
        bool srp_track;
        std::string source, console;
    } cases[] = {
        {"the worked example", reset_image({0x5C, 0x12, 0x8B, 0x02, 0x41, 0x42, 0xAF}), {}, 0, false,
         first + reset_head() + "L000C:\tLD\tr5,#012h\n\tJR\tL0012\n; L0010:\n\t.ASCII\t'AB'\nL0012:\tRET\n", ""},
        {"nn and -r rename nothing", reset_image({0x48, 0x15, 0x31, 0x20, 0x48, 0x25, 0xAF}), {}, 0x10, true,
         first + reset_head() + "L000C:\tLD\tr4,R21\n\tSRP\t#020h\n\tLD\tr4,R37\n\tRET\n", ""},
        {"a call into the middle of an instruction",  // CALL 0010h; LD R175,#0AFh over 000Fh-0011h; RET
         reset_image({0xD6, 0x00, 0x10, 0xE6, 0xAF, 0xAF, 0xAF}), {}, 0, false,
         first + reset_head() + "L000C:\tCALL\tL0010\n\tLD\tR175,#0AFh\n\tRET\n" + equates +
             "L0010\t.EQU\t00010H\n", ""},
        {"vectors into the vector table and past the image",
         {0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x05, 0xAF}, {}, 0, false,
         first + vector_head({0x1234, 0x0000, 0xFFFF, 0x000C, 0x000C, 0x0005}) + "L000C:\tRET\n" + equates +
             "L0000\t.EQU\t00000H\nL0005\t.EQU\t00005H\nL1234\t.EQU\t01234H\nLFFFF\t.EQU\t0FFFFH\n", ""},
        {"a branch past the last step",  // JR 0010h, just past last: the step is cut there and the walk ends
         reset_image({0x8B, 0x02, 0xE6, 0x20}), {}, 0, false,
         first + reset_head() + "L000C:\tJR\tL0010\n; L000E:\n\t.BYTE\t0E6h\n\t.ASCII\t' '\n" +
             equates + "L0010\t.EQU\t00010H\n", ""},
        {"an untraced vector target is defined in the data",  // vector 0 to 0010h, an invalid opcode
         {0x00, 0x10, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0xAF, 0x41, 0x42, 0x43, 0x0F},
         {}, 0, false,
         first + vector_head({0x0010, 0x000C, 0x000C, 0x000C, 0x000C, 0x000C}) + "L000C:\tRET\n; L000D:\n\t.ASCII\t'ABC'\nL0010:\n\t.BYTE\t00Fh\n",
         "memflg[adr+i]=80\n"},
    };
    for (const auto& c : cases) {
        gen_output out;
        gen_setup setup{c.bytes, c.starts, c.rp_offset, c.srp_track};
        setup.exact = true;
        gen_run_both(out, setup);
        EXPECT_EQ(out.source.buf, c.source) << c.name;
        EXPECT_EQ(out.console.buf, c.console) << c.name;
    }
}

// The register-pointer value left by pass 1 (the last SRP on the last path)
// is the one pass 2 starts with.
TEST(VendrikPass2, StartsWithTheRegisterPointerOfPass1) {
    // 000Ch: CALL 0014h; LD R4,R37; RET ... 0014h: SRP #20h; RET
    gen_output out;
    gen_run_both(out, gen_setup{reset_image({0xD6, 0x00, 0x14, 0x48, 0x25, 0xAF, 0x00, 0x00, 0x31, 0x20, 0xAF}), {}, 0, true});
    EXPECT_NE(out.source.buf.find("L000C:\tCALL\tL0014\n\tLD\tR4,R5\n"), std::string::npos) << out.source.buf;
}

TEST(VendrikPass2, VectorsOutsideTheImageNameTheirTargets) {
    gen_output out;
    gen_run_both(out, gen_setup{{0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x05, 0xAF}, {}, 0, false});
    EXPECT_EQ(out.source.buf, vector_head({0x1234, 0x0000, 0xFFFF, 0x000C, 0x000C, 0x0005}) + "L000C:\tRET\n");
}

TEST(VendrikPass2, AnEmptyImageGivesTheVectorsAndTheResetHeader) {
    gen_output out;
    gen_run_both(out, gen_setup{{}, {}, 0, false});
    EXPECT_EQ(out.st.last, 0);
    EXPECT_EQ(out.source.buf,
              "; irq vector\n"
              "\t.WORD\tL0000\t;IRQ0: DAV0,IRQ0\n"
              "\t.WORD\tL0000\t;IRQ1: DAV1,IRQ1\n"
              "\t.WORD\tL0000\t;IRQ2: DAV2,IRQ2,Tin\n"
              "\t.WORD\tL0000\t;IRQ3: SERIAL IN,IRQ3\n"
              "\t.WORD\tL0000\t;IRQ4: T0,SERIAL OUT\n"
              "\t.WORD\tL0000\t;IRQ5: T1\n"
              "; reset start\n");
}

// An image that fills the whole address space: the walk ends at FFFFh, and
// the last data step takes no byte from 0000h.
TEST(VendrikPass2, TheWalkEndsAtTheTopOfTheAddressSpace) {
    std::vector<std::uint8_t> bytes = reset_image({0x8D, 0xFF, 0xFC});  // JP FFFCh
    bytes.resize(IMAGE_SIZE, 0x00);
    bytes[0xFFFC] = 0xAF;  // RET
    bytes[0xFFFD] = 0x41;  // 'A' and D6h: one step
    bytes[0xFFFE] = 0xD6;
    bytes[0xFFFF] = 0x42;  // 'B', a two-byte step that would take 0000h as its second byte
    gen_output out;
    gen_run_both(out, gen_setup{bytes, {}, 0, false});
    EXPECT_EQ(out.st.last, 0xFFFF);
    const std::string tail = "\t.BYTE\t000h\nLFFFC:\tRET\n; LFFFD:\n\t.ASCII\t'A'\n\t.BYTE\t0D6h\n\t.ASCII\t'B'\n";
    ASSERT_GE(out.source.buf.size(), tail.size());
    EXPECT_EQ(out.source.buf.substr(out.source.buf.size() - tail.size()), tail);
}

// With -f the diagnostic lines have a console of their own, which a terminal
// shows as each line is produced, and anything else gets by the end of the run.
TEST(VendrikPass2, DiagnosticLinesReachATerminalAsTheyCome) {
    for (bool terminal : {false, true}) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        gen_output out;
        gen_load(out, gen_setup{reset_image({0xAF, 0x4E, 0x4F, 0x4E}), {0x0E}, 0, false});
        sink_attach(out.console, f, "-");
        out.console.at_terminal = terminal;
        gen_pass1(out.st);
        gen_pass2(out.st);
        const std::string line = "memflg[adr+i]=80\n";
        EXPECT_EQ(out.console.buf, terminal ? "" : line) << terminal;
        EXPECT_EQ(std::ftell(f), terminal ? static_cast<long>(line.size()) : 0L) << terminal;
        std::fclose(f);
    }
}

}  // namespace
