// The line plans between the passes: pass 2 with pass 1's plans must give
// what pass 2 planning every line itself gives, and the plan check must find
// no plan that differs, on the fixtures, the examples, the corpus sources,
// generated benchmark sources and sources made for the plan's corners. A
// plan that differs from its text ends the run and names the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler.hpp"
#include "corpus_dir.hpp"
#include "inputs.hpp"

namespace fs = std::filesystem;

namespace {

struct outcome {
    std::string lst, obj, console;
    std::uint64_t errors = 0;
    run_end end = run_end::done;
    std::uint32_t end_line = 0;

    bool operator==(const outcome&) const = default;
};

enum class way { planned, checked, plain };

// Both passes over `source`: with pass 1's plans, with them checked, or with
// pass 2 planning every line itself (pass 1's plans dropped).
outcome assemble(std::string_view source, options opt, way w) {
    assembler a;
    a.opt = opt;
    a.check_plans = w == way::checked;
    if (w == way::plain) {
        hex_init(a);
        run_pass(a, 1, source);
        a.plans = plan_store{};
        a.error_count = 0;
        run_pass(a, 2, source);
        hex_end(a);
    } else {
        assemble_source(a, source);
    }
    return {std::string(a.lst.text()), std::string(a.obj.text()), std::string(a.console.text()), a.error_count, a.end,
            a.end_line};
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct named_source {
    std::string name;
    std::string text;
};

// Sources made for the corners of a plan: every scanner message, labels
// defined twice or equated to registers (whose records a lookup must find,
// not the line's own), empty statements, lines without fields, long lines and
// fields, DOS line ends, a last line without newline, text inside .MACRO.
std::vector<named_source> corner_sources() {
    const std::string long_comment = ";" + std::string(70000, 'c');
    std::string many_items;
    for (int i = 0; i < 3000; ++i) many_items += (i ? "," : "") + std::to_string(i % 256);
    std::vector<named_source> sources = {
        {"messages", "1BAD NOP\nX: LD R1,R2 R3\n .ASCII 'A B';x y\n@ .EQU 5\n NOP;x\n MOVE a,b c\n"},
        {"labels", "L NOP\nl: NOP\nCNT .EQU R5\nCNT .EQU R6\nP .EQU R7\n INC CNT\nP NOP\nLATE .EQU LATER\nLATER NOP\n"
                   "ORG .ORG 100H\nORG NOP\n"},
        {"empty", "\n   \n\t\n;c\nALONE\nALONE2: ;x\n  ;after\n;\n"},
        {"macro", " .MACRO\nIN NOP\n\n   \n ;c\n .ENDM\nIN NOP\n"},
        {"long", "A NOP " + long_comment + "\n .BYTE " + many_items + "\n" + std::string(300, 'L') + " " +
                     std::string(200, 'O') + " " + std::string(100000, 'P') + " ;x\nB JR A\n"},
        {"line ends", "A: NOP\r\n\r\n;c\r\n B: DI\r\n NOP\r"},
        {"last line", " NOP\n .BYTE 1,2"},
        {"wrap", " .ORG 0FFFEH\nA DECW RR2\n .WORD 1,2,3\nB JP A\n"},
        // .FILL of no bytes as the first statement, before any room for bytes (found by fuzz_talma)
        {"fill first", " .FILL UNDEFINED\n .FILL 0\n NOP\n"},
        {"expressions", " LD R1, R2\n LD R1,#( TOP - 2 ) ;x\n LD R14, 40h( R7 )\n .BYTE 1 << 2, 3 ,4\n"
                        " LD R1,R2 junk\n JR $ + 2\n .WORD - 1\n LD 0F4h,R6\nTOP .EQU 1234h\n"},
    };
    return sources;
}

std::vector<named_source> all_sources() {
    std::vector<named_source> sources = corner_sources();
    for (const char* dir : {FIXTURES_DIR, EXAMPLES_DIR})
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().extension() == ".asm") sources.push_back({e.path().filename().string(), read_text(e.path())});
    sources.push_back({"generated 20,000 lines", generate_source(20000, 1)});
    sources.push_back({"generated 3,000 lines, seed 7", generate_source(3000, 7)});
    sources.push_back({"expression-heavy 3,000 lines", generate_expression_source(3000, 1)});
    return sources;
}

void expect_plans_hold(const named_source& s, options opt) {
    SCOPED_TRACE(s.name);
    const outcome planned = assemble(s.text, opt, way::planned);
    const outcome checked = assemble(s.text, opt, way::checked);
    const outcome plain = assemble(s.text, opt, way::plain);
    EXPECT_EQ(checked.end, run_end::done) << "plan differs at line " << checked.end_line;
    EXPECT_TRUE(planned == plain) << "with plans and without differ";
    EXPECT_TRUE(planned == checked);
}

TEST(LinePlans, HoldForEverySource) {
    options r;
    r.opt_rcase = true;
    options ts;
    ts.opt_trunc = true;
    ts.opt_symlist = true;
    for (const named_source& s : all_sources()) {
        expect_plans_hold(s, {});
        expect_plans_hold(s, r);
        expect_plans_hold(s, ts);
    }
}

TEST(LinePlans, HoldForTheCorpusSources) {
    const std::string corpus = corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus_missing(corpus);
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".asm") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    ASSERT_FALSE(paths.empty());
    for (const fs::path& p : paths) expect_plans_hold({p.filename().string(), read_text(p)}, {});
}

// The expression-heavy benchmark source assembles without a message, as the
// plain one does (bench/run measures both).
TEST(LinePlans, ExpressionHeavySourceHasNoMessage) {
    const outcome o = assemble(generate_expression_source(5000, 2), {}, way::checked);
    EXPECT_EQ(o.end, run_end::done);
    EXPECT_EQ(o.console, "");
}

// The scanners' messages come from the plan in both ways, so each reaches
// the listing under its line.
TEST(LinePlans, ScannerMessagesReachTheListing) {
    for (const way w : {way::planned, way::plain}) {
        const outcome o = assemble("1BAD NOP\n LD R1,R2 R3\n", {}, w);
        EXPECT_EQ(o.console, "00001  ***** invalid label\n00002  ***** extra character after statement\n");
    }
}

// A text that is not the one pass 1 planned (changed in place between the
// passes): the check ends pass 2 at the first line whose plan differs, or
// whose label is not the record pass 1 made for it, and names that line.
TEST(LinePlans, ACheckedPlanThatDiffersNamesItsLine) {
    struct change {
        std::size_t at;
        char to;
        std::uint32_t line;
    } changes[] = {
        {12, 'X', 4},  // "Y NOP" becomes "YXNOP": the label's end moves
        {11, 'Z', 4},  // "Y NOP" becomes "Z NOP": same fields, not the label pass 1 recorded
        {3, ';', 1},   // " NOP" becomes " NO;": the opcode is another row
        {5, 'x', 2},   // the empty line 2 becomes "x"
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.at);
        std::string text = " NOP\n\nX DI\nY NOP\n NOP\n";
        assembler a;
        a.check_plans = true;
        hex_init(a);
        run_pass(a, 1, text);
        ASSERT_EQ(a.end, run_end::done);
        text[c.at] = c.to;  // the same buffer: pass 2 takes pass 1's plans
        run_pass(a, 2, text);
        EXPECT_EQ(a.end, run_end::plan_differs);
        EXPECT_EQ(a.end_line, c.line);
    }
}

}  // namespace
