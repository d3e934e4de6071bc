// Both passes on worker threads must give exactly what they give on one
// thread: listing, console text, object file, error count and symbol table,
// whatever the stretch sizes, the number of workers, the options, and
// whether lines or stretches had to be redone on the main thread (phase
// errors, names defined twice, .EQU of a later label, register names defined
// below their first stretch, macros).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler.hpp"
#include "corpus_dir.hpp"

namespace {

struct outputs {
    std::string lst, console, obj;
    std::uint64_t errors = 0;
    std::string symbols;        // every record: name, value, flags, line
    std::size_t stretches = 0;  // noted by pass 1 for pass 2
    std::size_t used = 0;       // pass 2 stretches taken from the workers
    std::uint64_t sized = 0;    // pass 1 lines taken as the workers sized them
};

std::string symbol_dump(const assembler& a) {
    std::string out;
    for (const symbol* s = a.symbols.head; s; s = s->next)
        out += strfmt("%s %04X %02X %u\n", s->name.c_str(), s->value, s->flags, s->line);
    return out;
}

outputs assemble_with(const std::string& source, options opt, unsigned threads, std::uint32_t chunk_lines,
                      std::uint32_t sizing_bytes = 1u << 18) {
    assembler a;
    a.opt = opt;
    a.plan.threads = threads;
    a.plan.chunk_lines = chunk_lines;
    a.plan.sizing_bytes = sizing_bytes;
    assemble_source(a, source);
    return {a.lst.text,          a.console.text,          a.obj.text,          a.error_count,
            symbol_dump(a),      a.plan.starts.size(),    a.plan.stretches_used, a.plan.lines_sized};
}

void expect_same(const outputs& got, const outputs& want, const std::string& what) {
    EXPECT_EQ(got.lst, want.lst) << what;
    EXPECT_EQ(got.console, want.console) << what;
    EXPECT_EQ(got.obj, want.obj) << what;
    EXPECT_EQ(got.errors, want.errors) << what;
    EXPECT_EQ(got.symbols, want.symbols) << what;
}

// A program that uses every class, data directives, register names, SRP and
// .SETRP, forward and backward references, comments and blank lines.
std::string clean_program(int blocks) {
    std::string s =
        "count\t.EQU\tR5\n"
        "temp\t.EQU\tR20\n"
        "LIMIT\t.EQU\t100\n"
        "\t.ORG\t0\n"
        "\t.WORD\tstart,blk0\n"
        "\t.ORG\t0CH\n"
        "start:\tSRP\t#10H\n";
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        const std::string next = std::to_string(i + 1);
        s += "blk" + n + ":\tLD\tcount,#LIMIT\t; block " + n + "\n";
        s += "\tLD\ttemp,@R2\n";
        s += "\tJP\tNZ,blk" + next + "\n";
        s += "\tCALL\tblk" + n + "\n";
        s += "lp" + n + ":\tDJNZ\tcount,lp" + n + "\n";
        s += "\tJR\tC,blk" + next + "\n";
        s += "\tADD\tR1,temp\n";
        s += "\tLDC\tR4,@RR6\n";
        s += "\tINCW\tRR8\n";
        s += ";\tcomment line\n";
        s += "\n";
        s += "tab" + n + ":\t.BYTE\t1,2,3,4,5,6,^HB(blk" + n + "),^LB(blk" + next + ")\n";
        s += "\t.ASCII\t'text ''" + n + "'''\n";
        s += "\t.SETRP\t20H\n";
        s += "\tRET\n";
    }
    s += "blk" + std::to_string(blocks) + ":\tNOP\n\t.END\n";
    return s;
}

struct source_case {
    const char* name;
    std::string text;
    const char* listed;  // a text the listing or console must hold, so the case is what it says
};

// The first `lines` lines of `text`, or what follows them.
std::string head_lines(const std::string& text, int lines) {
    std::size_t end = 0;
    for (int i = 0; i < lines && end != std::string::npos; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}
std::string tail_lines(const std::string& text, int lines) { return text.substr(head_lines(text, lines).size()); }

std::vector<source_case> source_cases() {
    const std::string body = clean_program(12);
    std::vector<source_case> cases;
    cases.push_back({"clean", body, "blk11"});
    // A register name used above its .EQU: pass 1 sized the use as a
    // register, pass 2 as a working register, so every label after it moves.
    cases.push_back({"phase error", head_lines(body, 60) + "\tLD\tlate,#1\nlate\t.EQU\tr7\n" + tail_lines(body, 60),
                     "Phase error between phases"});
    // Names defined twice, one far from the other.
    cases.push_back({"multi defined", "twice:\tNOP\n" + body + "twice:\tNOP\n\tJP\ttwice\n", "Multi defined label"});
    // An .EQU of a label defined later: pass 1 left the name undefined,
    // pass 2 defines it, and lines after it see the difference.
    cases.push_back({"equ forward", "fwd\t.EQU\tlater\n\tJP\tfwd\n" + body + "later:\tNOP\n\tJP\tfwd\n",
                     "fwd"});
    // A macro body over several stretches.
    cases.push_back({"macro", head_lines(body, 30) + "\t.MACRO\n" + head_lines(tail_lines(body, 30), 40) + "\t.ENDM\n" +
                                  tail_lines(body, 70), "reserved for future"});
    // Messages of many kinds.
    cases.push_back({"errors", body + "\tFOO\tR1\n\tLD\tR1\n\tJR\tnowhere\n\tADD\tR300,#5\n"
                                      "1bad:\tNOP\n\tLD\tR1,#'\n\t.BYTE\t12Q\n\tNOP\tNOP\n" + body,
                     "opcode error"});
    // Lines longer than a piece, DOS line ends, and a last line without a newline.
    std::string pieces;
    for (int i = 0; i < 20; ++i)
        pieces += "\tLD\tR" + std::to_string(i % 16) + ",#" + std::to_string(i) + "\t;" + std::string(150 + i, 'x') +
                  "\r\n";
    cases.push_back({"pieces", pieces + body + "\tNOP", "xxxxxxxx"});
    // The location counter wrapping past FFFFh.
    cases.push_back({"wrap", "\t.ORG\t0FFF0H\n" + body, "0000 "});
    // Register names defined far below the top, then used, then defined
    // again: lines sized before a worker knew the name are assembled again.
    std::string late_names = head_lines(body, 50) + "late1\t.EQU\tR9\nlate2\t.EQU\tR40\n";
    for (int i = 0; i < 40; ++i) late_names += "\tLD\tlate1,late2\n\tINC\tlate1\n";
    late_names += tail_lines(body, 50) + "late1\t.EQU\tR3\n\tLD\tlate1,late2\n";
    cases.push_back({"late register names", late_names, "late1"});
    return cases;
}

struct option_case {
    const char* name;
    options opt;
};

std::vector<option_case> option_cases() {
    options console;
    console.opt_console = console.opt_nolist = true;
    options trunc;
    trunc.opt_trunc = true;
    options rcase;
    rcase.opt_rcase = true;
    options noobj;
    noobj.opt_noobj = true;
    return {{"none", {}}, {"c", console}, {"t", trunc}, {"r", rcase}, {"l", noobj}};
}

TEST(Threads, SameOutputsAsOneThread) {
    for (const source_case& src : source_cases()) {
        for (const option_case& opt : option_cases()) {
            const outputs want = assemble_with(src.text, opt.opt, 1, 8192);
            EXPECT_EQ(want.used, 0u);
            EXPECT_NE((want.lst + want.console).find(src.listed), std::string::npos) << src.name << " " << opt.name;
            // Pass 1 stretches of a few bytes (a line each) up to a few lines.
            struct split {
                unsigned threads;
                std::uint32_t chunk_lines, sizing_bytes;
            };
            for (const split& sp : {split{2, 1, 1}, split{2, 3, 100}, split{5, 17, 40}, split{5, 1, 700},
                                    split{3, 8192, 64}}) {
                const std::string what = std::string(src.name) + ", option " + opt.name + ", " +
                                         std::to_string(sp.threads) + " threads, stretches of " +
                                         std::to_string(sp.chunk_lines) + " lines and " +
                                         std::to_string(sp.sizing_bytes) + " bytes";
                const outputs got = assemble_with(src.text, opt.opt, sp.threads, sp.chunk_lines, sp.sizing_bytes);
                expect_same(got, want, what);
            }
        }
    }
}

TEST(Threads, CleanSourceUsesEveryStretch) {
    const outputs got = assemble_with(clean_program(40), {}, 4, 10, 300);
    EXPECT_EQ(got.errors, 0u);
    EXPECT_GT(got.stretches, 50u);
    EXPECT_EQ(got.used, got.stretches);
    // Pass 1: all but the first stretch and the statements that set state.
    EXPECT_GT(got.sized, 500u);
}

TEST(Threads, StretchesAfterAChangedRecordAreRedone) {
    // The forward .EQU sits in the first stretches: the rest is assembled
    // on the main thread, and still comes out the same.
    const std::string source = "fwd\t.EQU\tlater\n" + clean_program(40) + "later:\tNOP\n\tJP\tfwd\n";
    const outputs want = assemble_with(source, {}, 1, 10);
    const outputs got = assemble_with(source, {}, 4, 10);
    expect_same(got, want, "forward .EQU");
    EXPECT_LT(got.used, 2u);
}

// The stretches are read from the source file by the workers, and the main
// thread seeks back into it when it has to go on alone.
TEST(Threads, FileSource) {
    const std::vector<source_case> cases = source_cases();
    for (const source_case& src : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(src.text.data(), 1, src.text.size(), f);
        std::rewind(f);
        assembler a;
        a.plan.threads = 3;
        a.plan.chunk_lines = 7;
        a.plan.sizing_bytes = 100;
        source_reader reader(f);
        hex_init(a);
        run_pass1(a, reader);
        a.error_count = 0;
        reader.rewind();
        run_pass2(a, reader);
        hex_end(a);
        EXPECT_FALSE(reader.read_error) << src.name;
        std::fclose(f);
        const outputs want = assemble_with(src.text, {}, 1, 8192);
        expect_same({a.lst.text, a.console.text, a.obj.text, a.error_count, symbol_dump(a)}, want, src.name);
    }
}

// Sources written for other assemblers: thousands of messages of every kind.
TEST(Threads, CorpusSources) {
    const std::filesystem::path dir = corpus_dir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << corpus_missing(dir.string());
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".asm") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const outputs want = assemble_with(text.str(), {}, 1, 8192);
        const outputs got = assemble_with(text.str(), {}, 4, 64, 2000);
        expect_same(got, want, entry.path().filename().string());
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
