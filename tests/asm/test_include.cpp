// Include files: where a name is looked for, nesting and loops, the listing's
// depth marks and line numbers, the file names of -e and the console, and the
// command line's -I and -M. Most cases assemble a file set held in memory;
// the command-line cases run talma on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "source_harness.hpp"
#include "run_program.hpp"

namespace {

struct result {
    std::string lst, obj, console, diag;
    std::uint64_t errors = 0;
    std::vector<std::string> files;  // every file read, the main source first
};

// Assembles `files["main.asm"]` with the others as the file system.
result assemble_set(const file_set& files, const std::vector<std::string>& dirs = {}, options opt = {}) {
    assembler a;
    a.opt = opt;
    a.diag_name = "main.asm";
    a.source.memory_files = &files;
    a.source.include_dirs = dirs;
    source_set_main_name(a, "main.asm");
    assemble_source(a, files.at("main.asm"));
    return {std::string(a.lst.text()), std::string(a.obj.text()), std::string(a.console.text()),
            std::string(a.diag.text()), a.error_count, source_dependencies(a)};
}

// Where a relative name is found: beside the including file first, then in
// the -I folders in their order; an absolute name as it stands.
TEST(IncludeSearch, BesideTheIncluderThenTheFoldersInOrder) {
    struct search_case {
        const char* what;
        file_set files;
        std::vector<std::string> dirs;
        const char* bytes;
    } cases[] = {
        {"beside the main source", {{"main.asm", " .INCLUDE \"a.inc\"\n"}, {"a.inc", " NOP\n"}, {"i1/a.inc", " DI\n"}}, {"i1"}, "FF"},
        {"in the first -I folder", {{"main.asm", " .INCLUDE \"a.inc\"\n"}, {"i1/a.inc", " DI\n"}, {"i2/a.inc", " EI\n"}}, {"i1", "i2"}, "8F"},
        {"in the second -I folder", {{"main.asm", " .INCLUDE \"a.inc\"\n"}, {"i2/a.inc", " EI\n"}}, {"i1", "i2/"}, "9F"},
        // A file in a folder includes beside itself, not beside the main source.
        {"beside a nested includer",
         {{"main.asm", " INCLUDE 'sub/b.inc'\n"}, {"sub/b.inc", " .INCLUDE c.inc\n"}, {"sub/c.inc", " RET\n"}, {"c.inc", " NOP\n"}},
         {},
         "AF"},
        {"an absolute name", {{"main.asm", " .include \"/abs/x.inc\"\n"}, {"/abs/x.inc", " RCF\n"}}, {"i1"}, "CF"},
    };
    for (const search_case& c : cases) {
        const result r = assemble_set(c.files, c.dirs);
        EXPECT_EQ(r.errors, 0u) << c.what << "\n" << r.lst;
        EXPECT_EQ(hex_data(r.obj), c.bytes) << c.what;
    }
}

// Loops, depth and files that are not there: the line reports it and the
// assembly goes on with the next line.
TEST(IncludeErrors, LoopsDepthAndMissingFiles) {
    file_set chain{{"main.asm", " .INCLUDE \"f1.inc\"\n NOP\n"}};
    for (int i = 1; i <= 17; ++i)
        chain["f" + std::to_string(i) + ".inc"] = i < 17 ? " .INCLUDE \"f" + std::to_string(i + 1) + ".inc\"\n" : " DI\n";
    struct error_case {
        const char* what;
        file_set files;
        const char* messages;  // the error lines of the listing, in order
        const char* bytes;
    } cases[] = {
        {"not found", {{"main.asm", " .INCLUDE \"none.inc\"\n NOP\n"}}, "***** include file not found: none.inc\n", "FF"},
        {"itself", {{"main.asm", " NOP\n .INCLUDE \"main.asm\"\n"}}, "***** include loop: main.asm\n", "FF"},
        {"through another",
         {{"main.asm", " .INCLUDE 'a.inc'\n"}, {"a.inc", " .INCLUDE 'b.inc'\n EI\n"}, {"b.inc", " DI\n .INCLUDE 'a.inc'\n"}},
         "***** include loop: a.inc\n",
         "8F9F"},
        {"17 deep", chain, "***** include nesting too deep: f17.inc\n", "FF"},
        {"no name", {{"main.asm", " .INCLUDE\n .INCLUDE \"open\n"}}, "***** delimitter error\n***** delimitter error\n", ""},
        // The same file twice, one after the other, is no loop.
        {"twice", {{"main.asm", " .INCLUDE 'a.inc'\n .INCLUDE 'a.inc'\n"}, {"a.inc", " NOP\n"}}, "", "FFFF"},
    };
    for (const error_case& c : cases) {
        const result r = assemble_set(c.files);
        std::string messages;
        for (std::size_t at = 0; (at = r.lst.find("***** ", at)) != std::string::npos;) {
            const std::size_t end = r.lst.find('\n', at) + 1;
            messages += r.lst.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(messages, c.messages) << c.what << "\n" << r.lst;
        EXPECT_EQ(hex_data(r.obj), c.bytes) << c.what;
    }
    // 16 deep is allowed: the innermost file of a chain of 16 is assembled.
    chain.erase("f17.inc");
    chain["f16.inc"] = " DI\n";
    const result r = assemble_set(chain);
    EXPECT_EQ(r.errors, 0u) << r.lst;
    EXPECT_EQ(hex_data(r.obj), "8FFF");
    EXPECT_NE(r.lst.find("\n00001++++++++++++++++ 0000 8F"), std::string::npos) << r.lst;
}

// Included lines count against the bound on the lines of a pass (taken
// small here), so files that include each other's neighbours over and over
// cannot grow without bound; the include that would pass it is refused.
TEST(IncludeErrors, IncludedLinesCountAgainstTheBound) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += " NOP\n";
    const file_set files{{"main.asm", " .INCLUDE 'a.inc'\n .INCLUDE 'a.inc'\n DI\n"}, {"a.inc", sixty}};
    assembler a;
    a.source.memory_files = &files;
    a.macros.line_limit = 100;
    assemble_source(a, files.at("main.asm"));
    EXPECT_EQ(hex_data(std::string(a.obj.text())), std::string(120, 'F') + "8F");
    EXPECT_EQ(a.error_count, 1u);
    EXPECT_NE(std::string(a.lst.text()).find("00002 003C                   .INCLUDE 'a.inc'     \n***** expansion limit reached\n"),
              std::string::npos)
        << a.lst.text();
}

// The listing: included lines where they are assembled, their numbers in
// their own file, a "+" per level after the number; the source's own lines
// keep their columns. -e names the included file; the console names the
// file before an error line when it is another than the one before.
TEST(IncludeListing, MarksNumbersAndFileNames) {
    const file_set files{
        {"main.asm", "; main\n .INCLUDE \"inc/sys.inc\"\n CALL PUTC\n FOO\n"},
        {"inc/sys.inc", "PUTC .EQU 100H\n .INCLUDE 'deep.inc'\n BAR\n"},
        {"inc/deep.inc", "LIB: RET ;x\n"},
    };
    const result r = assemble_set(files, {}, options{.opt_stderr = true});
    EXPECT_EQ(r.lst,
              "00001               ; main\n"
              "00002 0000                   .INCLUDE \"inc/sys.inc\" \n"
              "00001+      0100     PUTC     .EQU     100H        \n"
              "00002+ 0000                   .INCLUDE 'deep.inc'  \n"
              "00001++ 0000 AF       LIB      RET                  ;x\n"
              "00003+ 0001 00                BAR                  \n"
              "***** opcode error\n"
              "00003 0002 D60100            CALL     PUTC        \n"
              "00004 0005 00                FOO                  \n"
              "***** opcode error\n");
    EXPECT_EQ(r.errors, 2u);
    EXPECT_EQ(r.diag, "inc/sys.inc:3: error: opcode error\nmain.asm:4: error: opcode error\n");
    EXPECT_EQ(r.console, "inc/sys.inc:\n00003  ***** opcode error\nmain.asm:\n00004  ***** opcode error\n");
    // The error of the line that includes a file is the including file's.
    const file_set junk{{"main.asm", " .INCLUDE 'a.inc' junk\n"}, {"a.inc", " FOO\n"}};
    EXPECT_EQ(assemble_set(junk, {}, options{.opt_stderr = true}).diag,
              "main.asm:1: error: extra character after statement\na.inc:1: error: opcode error\n");
    // Each file once, in the order first read.
    EXPECT_EQ(r.files, (std::vector<std::string>{"main.asm", "inc/sys.inc", "inc/deep.inc"}));
}

// ---------------------------------------------------------------------------
// The command line: -I, -M, and an include file that cannot be read.

const std::string talma = TALMA_PATH;

TEST(IncludeCommandLine, FoldersAndTheMakeRule) {
    scratch_dir dir;
    std::filesystem::create_directories(dir.file("src"));
    std::filesystem::create_directories(dir.file("lib one"));
    std::filesystem::create_directories(dir.file("lib2"));
    write_file(dir.file("src/prog.asm"), " .INCLUDE \"a.inc\"\n .INCLUDE \"b.inc\"\n");
    write_file(dir.file("lib one/a.inc"), " NOP\n");
    write_file(dir.file("lib2/b.inc"), " DI\n");
    // Attached and as the next argument; -M whatever the other options (-l: no object file).
    program_result r = run_program(talma, {"src/prog", "-Ilib one", "-I", "lib2", "-M", "-l"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(file_exists(dir.file("src/prog.hex")));
    EXPECT_EQ(read_file(dir.file("src/prog.d")), "src/prog.hex: src/prog.asm \\\n lib\\ one/a.inc \\\n lib2/b.inc\n");

    // Without -M no .d file; -sM is -s.
    std::filesystem::remove(dir.file("src/prog.d"));
    r = run_program(talma, {"src/prog", "-Ilib one", "-Ilib2", "-sM"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(file_exists(dir.file("src/prog.d")));
    EXPECT_NE(read_file(dir.file("src/prog.lst")).find("Symbols:"), std::string::npos);

    // -I without its folder.
    r = run_program(talma, {"src/prog", "-I"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "talma: option -I needs a value\n");

    // -D: a name that is no name, a value that is no value of numbers.
    for (const char* define : {"-D1X", "-DX=Y", "-DX=", "-D=5"}) {
        r = run_program(talma, {"src/prog", define}, dir.path());
        EXPECT_EQ(r.status, 4) << define;
        EXPECT_EQ(r.err, "talma: bad define '" + std::string(define + 2) + "': -D NAME or -D NAME=VALUE\n");
    }

    // A folder where the file should be cannot be read; the run goes on.
    std::filesystem::create_directories(dir.file("src/a.inc"));
    r = run_program(talma, {"src/prog", "-Ilib one", "-Ilib2", "-e"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "src/prog.asm:1: error: include file cannot be read: a.inc\n");
}

}  // namespace
