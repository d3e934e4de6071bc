// The decoder against the assembler, exhaustively: every valid opcode with
// every combination of a table of operand bytes is decoded in the label style
// of generated source, the text is assembled by talma, and the bytes must
// come back. The one allowed difference is notational: with the register
// pointer at 0 the decoder writes the 8-bit registers 04h-0Fh as R4-R15,
// which talma reads as working registers, so it may choose a shorter form
// (INC R4 as 4E instead of 20 04, LD R5,R16 as 58 10 instead of E4 10 05).
// Such an instruction must still decode back to the same text. In exact
// notation (vendrik -e) under talma's option r there is no such exception.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "assembler.hpp"
#include "roundtrip_util.hpp"

namespace {

struct case_insn {
    std::vector<std::uint8_t> bytes;
    insn decoded;
    std::uint32_t line = 0;  // source line of the instruction
};

bool has_target(flow_kind f) { return f == FLOW_BRANCH || f == FLOW_CALL || f == FLOW_JUMP; }

std::string hex_bytes(const std::vector<std::uint8_t>& b) {
    std::string s;
    for (auto x : b) s += strfmt("%02X ", x);
    return s;
}

// With the register pointer at 0 the ports P0-P3 are the registers of the
// working registers R0-R3, so a shorter form may show one where the other was.
std::string ports_as_working(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool port = text[i] == 'P' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
                    (i + 2 >= text.size() || !std::isalnum(static_cast<unsigned char>(text[i + 2]))) &&
                    (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
        out += port ? 'R' : text[i];
    }
    return out;
}

// All valid instructions over the operand table, each at its own address,
// decoded with `settings` (its register-pointer view or exact notation).
std::vector<case_insn> all_instructions(const decoder_settings& settings) {
    std::vector<case_insn> out;
    std::uint16_t adr = 0x0100;
    auto add = [&](std::vector<std::uint8_t> bytes) {
        case_insn c;
        c.bytes = std::move(bytes);
        c.decoded = rt::decode_bytes(c.bytes, adr, settings);
        out.push_back(std::move(c));
        adr = static_cast<std::uint16_t>(adr + 2);
    };
    for (unsigned op = 0; op < 256; ++op) {
        insn probe = rt::decode_bytes({static_cast<std::uint8_t>(op), 0, 0}, 0x0100);
        if (probe.flow == FLOW_INVALID) continue;
        const auto o = static_cast<std::uint8_t>(op);
        if (probe.len == 1) {
            add({o});
        } else if (probe.len == 2) {
            for (auto b2 : rt::operand_bytes) add({o, b2});
        } else {
            for (auto b2 : rt::operand_bytes)
                for (auto b3 : rt::operand_bytes) add({o, b2, b3});
        }
    }
    return out;
}

// The outcome of assembling every case's text at its address.
struct cross_check {
    std::size_t cases = 0;
    std::size_t differ = 0;  // statements whose bytes differ from the decoded ones
    std::size_t failures = 0;  // differences that are not allowed, and messages
    std::string report;        // the first failures
    std::uint32_t error_count = 0;
};

// Assembles the texts with talma's options `opt` after the line `head`. A
// shorter form is allowed only when `shorter_allowed` and the instruction
// names a register 04h-0Fh in an 8-bit field, and it must decode back to
// the same text. After each SRP the base is put back with .SETRP 0 when
// `reset_after_srp`.
cross_check assemble_cases(std::vector<case_insn>& cases, const options& opt, const std::string& head,
                           bool reset_after_srp, bool shorter_allowed) {
    // Labels first, as equates, so that each target is defined once and in pass 1.
    std::set<std::uint16_t> targets;
    for (const auto& c : cases)
        if (has_target(c.decoded.flow)) targets.insert(c.decoded.target);
    std::string src = head;
    std::uint32_t line = 1;
    for (std::uint16_t t : targets) {
        src += strfmt("L%04X\t.EQU\t0%04XH\n", t, t);
        ++line;
    }
    for (auto& c : cases) {
        src += strfmt("\t.ORG\t0%04XH\n", c.decoded.adr);
        src += "\t" + c.decoded.text + "\n";
        line += 2;
        c.line = line;
        if (c.bytes[0] == 0x31 && reset_after_srp) {  // SRP moves talma's register-pointer base
            src += "\t.SETRP\t0\n";
            ++line;
        }
    }

    assembler a;
    a.opt = opt;
    assemble_source(a, src);
    std::vector<rt::listed_line> listing = rt::parse_listing(std::string(a.lst.text()));
    std::vector<const rt::listed_line*> by_line(line + 1, nullptr);
    for (const auto& l : listing)
        if (l.line <= line) by_line[l.line] = &l;

    cross_check r;
    r.cases = cases.size();
    r.error_count = a.error_count;
    std::ostringstream report;
    for (const auto& c : cases) {
        const rt::listed_line* l = by_line[c.line];
        std::string problem;
        std::vector<std::uint8_t> got;
        if (!l || !l->has_address) {
            problem = "not listed";
        } else {
            got = l->bytes;
            if (!l->errors.empty()) problem = "talma reports " + l->errors.front();
            else if (l->address != c.decoded.adr) problem = "listed at the wrong address";
            else if (got != c.bytes) {
                ++r.differ;
                if (!shorter_allowed || !rt::names_working_register(c.bytes)) problem = "bytes differ";
                else if (ports_as_working(rt::decode_bytes(got, c.decoded.adr).text) !=
                         ports_as_working(c.decoded.text))
                    problem = "shorter form decodes to another text";
            }
        }
        if (!problem.empty() && ++r.failures <= 25)
            report << strfmt("%04X ", c.decoded.adr) << hex_bytes(c.bytes) << "'" << c.decoded.text
                   << "' -> " << hex_bytes(got) << ": " << problem << "\n";
    }
    r.report = report.str();
    return r;
}

TEST(DecodeVsAssemble, EveryValidOpcodeAndOperandClassReassembles) {
    std::vector<case_insn> cases = all_instructions(decoder_settings{});
    ASSERT_EQ(cases.size(), 25845u);
    const cross_check r = assemble_cases(cases, options{}, "; register-pointer view 0\n", true, true);
    EXPECT_EQ(r.failures, 0u) << r.report;
    EXPECT_EQ(r.differ, 232u) << "instructions that reassemble in a shorter form";
    EXPECT_EQ(r.error_count, 0u);
}

// Exact notation under talma's option r: no statement may differ, whatever
// the register pointer of the decoder and whatever SRP or .SETRP the source
// met before (the SRPs of the table stay in force, from every operand value).
TEST(DecodeVsAssemble, ExactNotationReassemblesEveryStatementUnderOptionR) {
    for (std::uint8_t view : {0x00, 0xE0}) {
        SCOPED_TRACE(strfmt("decoded with rp_offset %02X", view));
        decoder_settings exact;
        exact.rp_offset = view;
        exact.exact = true;
        std::vector<case_insn> cases = all_instructions(exact);
        options opt;
        opt.opt_rcase = true;
        const cross_check r = assemble_cases(cases, opt, strfmt("\t.SETRP\t0%02XH\n", view), false, false);
        EXPECT_EQ(r.cases, 25845u);
        EXPECT_EQ(r.failures, 0u) << r.report;
        EXPECT_EQ(r.differ, 0u);
        EXPECT_EQ(r.error_count, 0u);
    }
}

// SRP on its own: it also moves talma's register-pointer base, so the 8-bit
// fields of the working registers after it are placed in the new group.
TEST(DecodeVsAssemble, SrpTextReassemblesAndMovesTheBase) {
    for (unsigned v : {0x00u, 0x10u, 0x35u, 0xF0u}) {
        insn srp = rt::decode_bytes({0x31, static_cast<std::uint8_t>(v)}, 0x0100);
        assembler a;
        assemble_source(a, "\t.ORG\t0100H\n\t" + srp.text + "\n\tCLR\tR5\n");
        rt::hex_image h = rt::parse_intel_hex(std::string(a.obj.text()));
        ASSERT_TRUE(h.ok) << h.error;
        EXPECT_EQ(h.mem[0x100], 0x31);
        EXPECT_EQ(h.mem[0x101], v) << srp.text;
        EXPECT_EQ(h.mem[0x102], 0xB0);
        EXPECT_EQ(h.mem[0x103], static_cast<std::uint8_t>((v & 0xF0) + 5)) << srp.text;
        EXPECT_EQ(a.error_count, 0u);
    }
}

}  // namespace
