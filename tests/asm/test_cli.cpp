// talma as a user runs it: the command line and the prompts, the file names,
// the files written, the console report and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run.hpp"
#include "run_program.hpp"

namespace {

// Runs the built assembler as a separate process in scratch directories and compares its exit
// status, console text, error stream and output files with expected ones; one test instead calls
// free_memory_bytes directly. A typical test writes a source with write_file, starts the program
// through run_in, and reads the results back with read_file. The banner notice and the free-memory
// figure vary, so whole-console comparisons go through normalized and the others drop the banner
// with after_banner. The statuses expected here are 0 for success, 1 for a file or input failure,
// 2 for a full symbol table, 3 for errors in the source and 4 for a bad option.
const std::string talma = TALMA_PATH;
const std::string golden_dir = std::string(FIXTURES_DIR) + "/asm/golden/";

// The trailing blank belongs to the constant: the notice starts right after it, and expect_banner
// uses this length to tell that some notice is there.
const std::string banner_start = "TALMA Zilog's Z8 Cross assembler Ver1.01 ";

// This is the text for a help option given alone, with status 0. It differs from option_list,
// which answers a bad option, so a test that mixes up the two fails.
const std::string help_text =
    "\noptions:\n\n"
    "-c -C    : console list(list file not generate)\n"
    "-o -O    : object only (list file not generate)\n"
    "-l -L    : list only   (object file not generate)\n"
    "-s -S    : Symbol list \n"
    "-t -T    : Trancate list at 79 column\n"
    "-r -R    : r0-r15 means 4bit register, R0-R15 is 8bit\n"
    "           else not casesencitive. R0-R15 is 4bit, if allowed.\n"
    "-h -H -? : help        (command usage)\n";

// Printed both for a bad option on the command line, which ends the run, and for a bad answer at
// the option prompt, after which the prompt is shown again.
const std::string option_list =
    "options:\n"
    "\tc or C : console list(list file not generate)\n"
    "\to or O : object only (list file not generate)\n"
    "\tl or L : list only   (object file not generate)\n"
    "\tt or T : Trancate list at 79 column\n"
    "\ts or S : Symbol list \n"
    "\tr or R : r0-r15 means 4bit register, R0-R15 is 8bit\n";

// The console output with the banner's ownership notice and the free-memory
// figure replaced, since neither is fixed.
std::string normalized(const std::string& out) {
    std::string s = out;
    // Output that does not begin with the banner keeps its first line, so a broken banner still
    // shows up as a difference. Output that does begin with it must have a newline later, since
    // substr(end) starts there; that newline is kept, and only the blank and the notice are cut.
    if (s.compare(0, banner_start.size(), banner_start) == 0) {
        std::size_t end = s.find('\n');
        s = "TALMA Zilog's Z8 Cross assembler Ver1.01" + s.substr(end);
    }
    // The three tabs tie the pattern to the figure at the end of the total line, so other numbers
    // in the output are left alone. Being static, the regex is built once for the whole test run.
    static const std::regex free_line("\t\t\t[0-9]+ bytes free\n");
    return std::regex_replace(s, free_line, "\t\t\tN bytes free\n");
}

// The banner as the console shows it: version, a notice, two newlines.
void expect_banner(const std::string& out) {
    // An ASSERT here leaves only this helper, not the test that called it; the caller carries on
    // with its own checks after the failure is recorded.
    ASSERT_EQ(out.compare(0, banner_start.size(), banner_start), 0) << out;
    std::size_t end = out.find('\n');
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, banner_start.size());  // a notice follows the version
    EXPECT_EQ(out.substr(end, 2), "\n\n");
}

// Cuts after the first empty line, which is the one that ends the banner. Without such a line the
// whole text comes back, so the caller's comparison fails and shows what was printed.
std::string after_banner(const std::string& out) {
    std::size_t end = out.find("\n\n");
    return end == std::string::npos ? out : out.substr(end + 2);
}

// Two one-byte statements, DI as 8F and NOP as FF, with a label for the symbol list and a comment
// for the listing.
const std::string small_source = "START: DI\n NOP ;wait\n";
// The data record reads: 02 bytes, address 0000, type 00, data 8F FF, checksum 70. The sum
// 02+8F+FF is 190 hex, its low byte is 90, and 100-90 gives 70. The second line is the end record.
const std::string small_hex = ":020000008FFF70\n:00000001FF\n";
const std::string error_source = " MOVE\n NOP\n";

// The tests give file names relative to the scratch directory and then look for the outputs there
// through dir.file, so runs in different directories cannot see one another's files.
program_result run_in(const scratch_dir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(talma, args, dir.path(), input);
}

// ---------------------------------------------------------------------------
// Golden runs: fixture sources with their expected listing, object file and
// console output, byte for byte.

struct golden_case {
    const char* source;  // fixture name without ".asm"
    std::vector<std::string> options;
    // The name of a file in golden_dir, not the text itself. That file must hold the output as
    // normalized leaves it: no notice, and N in place of the free-memory figure.
    const char* console;  // expected console output (normalized)
    int status;
    const char* files;  // stem of the expected .lst and .hex, or nullptr when not compared
};

// The runs with -O and -c have no file stem because they write no listing to compare. The program
// fixture gives status 0 by default but 3 with -r, where upper-case register names no longer fit
// some statements.
TEST(Golden, FixturesAssembleByteForByte) {
    const golden_case cases[] = {
        {"basic", {"-s"}, "basic.out", 3, "basic"},
        {"basic", {"-O"}, "basic-o.out", 3, nullptr},
        {"program", {"-s"}, "program.out", 0, "program"},
        {"program", {"-c", "-s"}, "program-c.out", 0, nullptr},
        // upper-case R names 8-bit registers: longer forms and refusals
        {"program", {"-r", "-t", "-s"}, "program-rt.out", 3, "program-rt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.console);
        // A new directory for each case keeps the listing of one run from being taken for that of
        // the next, as several cases use the same source name.
        scratch_dir dir;
        write_file(dir.file(std::string(c.source) + ".asm"), read_file(golden_dir + c.source + ".asm"));
        // The source goes first and without its extension, so the golden runs also depend on
        // ".asm" being added. The options have to follow it.
        std::vector<std::string> args{c.source};
        args.insert(args.end(), c.options.begin(), c.options.end());
        program_result r = run_in(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
        expect_banner(r.out);
        EXPECT_EQ(normalized(r.out), read_file(golden_dir + c.console));
        if (c.files) {
            EXPECT_EQ(read_file(dir.file(std::string(c.source) + ".lst")), read_file(golden_dir + c.files + ".lst"));
            EXPECT_EQ(read_file(dir.file(std::string(c.source) + ".hex")), read_file(golden_dir + c.files + ".hex"));
        }
    }
}

// ---------------------------------------------------------------------------
// Help and bad options.

TEST(CommandLine, HelpExitsWithZero) {
    // "-help" is accepted because only the letter after the dash counts, just as -sx later acts as
    // -s.
    for (const char* arg : {"-h", "-H", "-?", "-help"}) {
        SCOPED_TRACE(arg);
        scratch_dir dir;
        program_result r = run_in(dir, {arg});
        EXPECT_EQ(r.status, 0);
        expect_banner(r.out);
        EXPECT_EQ(after_banner(r.out), help_text);
    }
}

// A lone argument is the source name even when it starts with a dash, unless it asks for help.
// ".asm" is added as usual, and the run fails with status 1 for the missing file rather than 4 for
// a bad option.
TEST(CommandLine, DashNameAloneIsASourceName) {
    scratch_dir dir;
    program_result r = run_in(dir, {"-x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), "Source file:-x.asm\nsource file '-x.asm' open error\n");
}

// Help is only help when it stands alone: after a source name, -h is a bad option, and in {"-h",
// "-h"} the first one takes the place of the source. A good option before the bad one, as in -s
// -z, does not save the run.
TEST(CommandLine, BadOptionListsOptionsAndExitsWithFour) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"prog", "-h"}, {"prog", "-?"}, {"prog", "-s", "-z"}, {"prog", "-"}, {"-h", "-h"}}) {
        SCOPED_TRACE(args[1]);
        scratch_dir dir;
        // The source exists, so status 4 can only come from the options. The console shows no
        // "Source file:" line, which means the options are judged before any file is opened.
        write_file(dir.file("prog.asm"), small_source);
        program_result r = run_in(dir, args);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(after_banner(r.out), option_list);
        EXPECT_FALSE(file_exists(dir.file("prog.hex")));
        EXPECT_FALSE(file_exists(dir.file("prog.lst")));
    }
}

TEST(CommandLine, OptionLettersAndIgnoredArguments) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), small_source);
    // -sx acts as -s; an argument without "-" is ignored, and standard error says so
    program_result r = run_in(dir, {"prog", "-sx", "l", "c"});
    EXPECT_EQ(r.status, 0);
    // The symbol list lands in the listing file, which shows that -sx was taken as -s. The ignored
    // "l" and "c" would have suppressed prog.hex and prog.lst had they counted.
    EXPECT_NE(read_file(dir.file("prog.lst")).find("\nSymbols:\n\nSTART "), std::string::npos);
    EXPECT_EQ(read_file(dir.file("prog.hex")), small_hex);
    EXPECT_EQ(r.err,
              "talma: argument 'l' ignored: options begin with '-'\n"
              "talma: argument 'c' ignored: options begin with '-'\n");
    // the console and the files are those of the run without them
    scratch_dir plain;
    write_file(plain.file("prog.asm"), small_source);
    program_result want = run_in(plain, {"prog", "-s"});
    EXPECT_EQ(normalized(r.out), normalized(want.out));
    EXPECT_EQ(read_file(dir.file("prog.lst")), read_file(plain.file("prog.lst")));
}

// ---------------------------------------------------------------------------
// File names.

struct name_case {
    const char* given;
    const char* source;  // the file that is read
    const char* object;
    const char* listing;
};

// The output stem ends at the first dot of the last path component, so "a.b.c" gives "a.hex" and
// the dot in the directory "d.x" does not matter. ".asm" is added only when that component has no
// extension: "d.x/prog" reads "d.x/prog.asm", but "d.x/a.b" is read as it stands.
TEST(FileNames, DerivedFromTheFileNameItself) {
    const name_case cases[] = {
        {"prog", "prog.asm", "prog.hex", "prog.lst"},
        {"prog.z8", "prog.z8", "prog.hex", "prog.lst"},
        {"a.b.c", "a.b.c", "a.hex", "a.lst"},
        {"sub/prog", "sub/prog.asm", "sub/prog.hex", "sub/prog.lst"},
        {"sub/prog.asm", "sub/prog.asm", "sub/prog.hex", "sub/prog.lst"},
        {"./sub/../sub/prog", "sub/prog.asm", "sub/prog.hex", "sub/prog.lst"},
        {"d.x/prog", "d.x/prog.asm", "d.x/prog.hex", "d.x/prog.lst"},
        {"d.x/a.b", "d.x/a.b", "d.x/a.hex", "d.x/a.lst"},
        // a hidden file's leading dot starts no extension
        {".hidden", ".hidden.asm", ".hidden.hex", ".hidden.lst"},
        {".hidden.z8", ".hidden.z8", ".hidden.hex", ".hidden.lst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        scratch_dir dir;
        // Both directories are made for every case, since a name such as "./sub/../sub/prog" can
        // only be opened when sub exists.
        mkdir(dir.file("sub").c_str(), 0755);
        mkdir(dir.file("d.x").c_str(), 0755);
        write_file(dir.file(c.source), small_source);
        program_result r = run_in(dir, {c.given});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir.file(c.object)), small_hex);
        EXPECT_NE(read_file(dir.file(c.listing)), "");
    }
}

TEST(FileNames, MessagesShowTheFullNames) {
    scratch_dir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    write_file(dir.file("sub/prog.asm"), small_source);
    program_result r = run_in(dir, {"sub/prog"});
    // The text runs on to "Total" so that the end of the listing name is checked too and nothing
    // may stand between the names and the total.
    EXPECT_TRUE(after_banner(r.out).starts_with(
        "Source file:sub/prog.asm\nObject file:sub/prog.hex\nList   file:sub/prog.lst\n\nTotal"))
        << r.out;
}

TEST(FileNames, LongNamesWork) {
    scratch_dir dir;
    // With ".asm" the name has 154 characters, long for a fixed buffer but well under the usual
    // 255-byte limit of a file system.
    const std::string stem(150, 'n');
    write_file(dir.file(stem + ".asm"), small_source);
    program_result r = run_in(dir, {stem});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file(stem + ".hex")), small_hex);
    EXPECT_TRUE(file_exists(dir.file(stem + ".lst")));
}

// ---------------------------------------------------------------------------
// Files that cannot be opened, read or written.

TEST(Files, MissingSource) {
    scratch_dir dir;
    program_result r = run_in(dir, {"nothere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), "Source file:nothere.asm\nsource file 'nothere.asm' open error\n");
    // The source is opened before the outputs are made, so a mistyped name leaves no empty object
    // file behind.
    EXPECT_FALSE(file_exists(dir.file("nothere.hex")));
}

TEST(Files, SourceThatCannotBeRead) {
    scratch_dir dir;
    // On Linux a directory can be opened for reading and fails only at the first read. The user
    // must still get the same message as for a missing file.
    mkdir(dir.file("d.asm").c_str(), 0755);
    program_result r = run_in(dir, {"d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), "Source file:d.asm\nsource file 'd.asm' open error\n");
    // a name that is a directory itself is left as it is and fails the same way
    r = run_in(dir, {"."});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), "Source file:.\nsource file '.' open error\n");
}

TEST(Files, ObjectOrListingCannotBeCreated) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), small_source);
    // A directory under the output's name makes creation fail even for root, which a read-only
    // file would not. The object file comes first, so the run stops before it prints the "List
    // file:" line.
    mkdir(dir.file("prog.hex").c_str(), 0755);
    program_result r = run_in(dir, {"prog"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), "Source file:prog.asm\nObject file:prog.hex\nobject file 'prog.hex' open error\n");
    r = run_in(dir, {"prog", "-l"});  // no object file: the listing is next
    EXPECT_EQ(r.status, 0);
    // The successful run just before left a real prog.lst, which has to go before mkdir can take
    // the name.
    std::remove(dir.file("prog.lst").c_str());
    mkdir(dir.file("prog.lst").c_str(), 0755);
    r = run_in(dir, {"prog", "-l"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), "Source file:prog.asm\nList   file:prog.lst\nlisting file 'prog.lst' open error\n");
}

TEST(Files, WriteErrorsAreReported) {
    // /dev/full opens normally and fails every write with "no space left", so it reaches the
    // write-error path without filling a disk. Systems without the device skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    {
        scratch_dir dir;
        write_file(dir.file("prog.asm"), small_source);
        // The link lets the program open its usual output name while the bytes go to the device.
        // Opening succeeds, so the failure shows only when the data is written, and it must turn
        // the status from 0 to 1.
        ASSERT_EQ(symlink("/dev/full", dir.file("prog.hex").c_str()), 0);
        program_result r = run_in(dir, {"prog"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "object file 'prog.hex' write error\n");
    }
    {
        scratch_dir dir;
        write_file(dir.file("prog.asm"), error_source);  // errors too: the write error still decides
        ASSERT_EQ(symlink("/dev/full", dir.file("prog.lst").c_str()), 0);
        program_result r = run_in(dir, {"prog"});
        // The bad source alone would give 3; status 1 shows that a lost output outranks errors in
        // the source.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "listing file 'prog.lst' write error\n");
    }
    {
        scratch_dir dir;
        write_file(dir.file("prog.asm"), small_source);
        // The shell makes the redirection, and the argument after the script becomes $0, so the
        // program's path needs no quoting inside the script. The message has to go to standard
        // error, as standard output is the stream that fails.
        program_result r = run_program("/bin/sh", {"-c", "\"$0\" prog >/dev/full", talma}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "standard output write error\n");
    }
}

TEST(Files, SymbolTableOverflow) {
#if defined(__SANITIZE_ADDRESS__)
    // The limit set below covers address space, not memory in use, and the sanitizer reserves far
    // more of it than 40 MB at the start.
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // 400,000 labels need about 120 MB; with 40 MB of address space the table
    // runs out in pass 1, which is reported and ends the run with status 2.
    scratch_dir dir;
    std::string source;
    // A line has 37 bytes: 13 for "LABEL_NUMBER_", 19 digits and 5 for " NOP" with its newline.
    // The source is thus 14.8 MB, which fits under the limit and leaves the symbols to use up the
    // rest.
    source.reserve(400000 * 37);
    char line[64];
    for (int i = 0; i < 400000; ++i) {
        std::snprintf(line, sizeof line, "LABEL_NUMBER_%019d NOP\n", i);
        source += line;
    }
    write_file(dir.file("many.asm"), source);
    // These stand for the results of an earlier run. They must survive, so the real outputs may
    // not be emptied before the run is known to get through pass 1.
    write_file(dir.file("many.hex"), "earlier object\n");
    write_file(dir.file("many.lst"), "earlier listing\n");
    // ulimit counts in KiB, and exec passes the limit on to the program. The && keeps the program
    // from running without a limit if ulimit fails.
    program_result r = run_program("/bin/sh", {"-c", "ulimit -v 40000 && exec \"$0\" many", talma}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(after_banner(r.out), "Source file:many.asm\nObject file:many.hex\nList   file:many.lst\nsymbol table overflow\n");
    // The run ended early: the outputs of the one before stay, and nothing else is left.
    EXPECT_EQ(read_file(dir.file("many.hex")), "earlier object\n");
    EXPECT_EQ(read_file(dir.file("many.lst")), "earlier listing\n");
    std::size_t entries = 0;
    // The three regular files are the source and the two earlier outputs; a temporary file left
    // behind would make it four.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 3u);
#endif
}

// The object file is accepted first, so the console already names it when the listing is refused.
TEST(Files, ObjectAndListingThatAreOneFileAreRefused) {
    // Each way the two names can lead to one file: the listing is refused
    // as a source named as its own output is, and the file keeps its bytes.
    struct link_case {
        const char* what;
        bool hard;         // a hard link, else a symbolic one
        bool hex_to_lst;   // prog.hex made to lead to prog.lst, else the other way
    };
    const link_case cases[] = {
        {"prog.hex a symbolic link to prog.lst", false, true},
        {"prog.lst a symbolic link to prog.hex", false, false},
        {"one file under both names", true, true},
    };
    const std::string expected =
        "Source file:prog.asm\nObject file:prog.hex\nList   file:prog.lst\nlisting file 'prog.lst' open error\n";
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir.file("prog.asm"), small_source);
        const std::string target = dir.file(c.hex_to_lst ? "prog.lst" : "prog.hex");
        const std::string link = dir.file(c.hex_to_lst ? "prog.hex" : "prog.lst");
        write_file(target, "keep me\n");
        // The :: is needed because the local string named link hides the system call. A hard link
        // gives one file two equal names, so comparing resolved paths would not find it; the two
        // symbolic cases differ in which output name is the real file.
        ASSERT_EQ(c.hard ? ::link(target.c_str(), link.c_str()) : symlink(target.c_str(), link.c_str()), 0);
        program_result r = run_in(dir, {"prog"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_banner(r.out), expected);
        EXPECT_EQ(read_file(target), "keep me\n");
    }
    // A link to a listing that does not exist yet: both names lead to that
    // one file, so the listing is still refused, and nothing is made.
    scratch_dir dir;
    write_file(dir.file("prog.asm"), small_source);
    // The link's target is relative and is looked up in the directory that holds the link, so
    // prog.hex leads to the prog.lst that this same run would create.
    ASSERT_EQ(symlink("prog.lst", dir.file("prog.hex").c_str()), 0);
    program_result r = run_in(dir, {"prog"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.out), expected);
    EXPECT_FALSE(file_exists(dir.file("prog.lst")));
    // With only one of the two outputs there is no clash.
    r = run_in(dir, {"prog", "-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(read_file(dir.file("prog.lst")), "");
}

// A source that cannot be read twice (a FIFO, a pipe) assembles exactly like
// the same text in a file: listing, object, console and status.
TEST(Files, FifoAndPipeSourcesAssembleLikeAFile) {
    // JP LATER refers forward to a label at the far end, so its address is known only after the
    // whole text has been read. An assembler that reads its source again for the second pass would
    // find a pipe empty. The six .BYTE values add a listing line with more bytes than the
    // statements around it.
    std::string source = " .ORG 100H\nFWD: JP LATER\n .BYTE 1,2,3,4,5,6\n MOVE\n";
    for (int i = 0; source.size() < 300000; ++i)  // well past a pipe's buffer
        source += "L" + std::to_string(i) + ": LD R" + std::to_string(i % 16) + ",#" + std::to_string(i % 256) + " ;c\n";
    source += "LATER: NOP\nlast line without newline";
    scratch_dir plain;
    write_file(plain.file("prog.asm"), source);
    program_result want = run_in(plain, {"prog", "-s"});
    ASSERT_EQ(want.status, 3);  // the MOVE
    scratch_dir data;
    // The text is kept in a third directory, so the FIFO and the link can carry the name prog.asm
    // and the consoles and listings can be compared without adjusting names.
    write_file(data.file("src"), source);

    scratch_dir fifo;
    ASSERT_EQ(mkfifo(fifo.file("prog.asm").c_str(), 0644), 0);
    // Opening a FIFO for writing waits for a reader, so cat must run in the background; in the
    // foreground the script would hang before the assembler starts.
    program_result r = run_program("/bin/sh", {"-c", "cat \"$1\" > prog.asm & exec \"$0\" prog -s", talma, data.file("src")},
                                   fifo.path());
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(normalized(r.out), normalized(want.out));
    EXPECT_EQ(read_file(fifo.file("prog.lst")), read_file(plain.file("prog.lst")));
    EXPECT_EQ(read_file(fifo.file("prog.hex")), read_file(plain.file("prog.hex")));

    scratch_dir pipe;
    // Reading prog.asm now reads standard input, which the shell connects to cat. The status of a
    // pipeline is that of its last command, here the assembler.
    ASSERT_EQ(symlink("/dev/stdin", pipe.file("prog.asm").c_str()), 0);
    r = run_program("/bin/sh", {"-c", "cat \"$1\" | \"$0\" prog -s", talma, data.file("src")}, pipe.path());
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(normalized(r.out), normalized(want.out));
    EXPECT_EQ(read_file(pipe.file("prog.lst")), read_file(plain.file("prog.lst")));
    EXPECT_EQ(read_file(pipe.file("prog.hex")), read_file(plain.file("prog.hex")));
}

// ---------------------------------------------------------------------------
// The run and its report.

TEST(Run, ErrorsGiveStatusThreeAndTheTotal) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), error_source);
    program_result r = run_in(dir, {"prog"});
    EXPECT_EQ(r.status, 3);
    const std::string lst = read_file(dir.file("prog.lst"));
    const std::string tail = "\nTotal error(s) =     1";
    // Without this check a listing shorter than the tail would make the subtraction wrap, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(lst.size(), tail.size());
    EXPECT_EQ(lst.substr(lst.size() - tail.size()), tail);  // no newline at the end
    EXPECT_NE(r.out.find("00001  ***** opcode error\n\nTotal error(s) =     1\t\t\t"), std::string::npos);
}

TEST(Run, ErrorCountDoesNotWrap) {
    // 65,536 errors must not read as none: the total keeps all its digits.
    scratch_dir dir;
    std::string source;
    // 65,536 is 2 to the 16th, so a 16-bit counter would come back to 0 and the run would end with
    // status 0.
    for (int i = 0; i < 65536; ++i) source += " MOVE\n";
    write_file(dir.file("prog.asm"), source);
    program_result r = run_in(dir, {"prog", "-l"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("\n65536  ***** opcode error\n\nTotal error(s) = 65536\t\t\t"), std::string::npos);
    const std::string lst = read_file(dir.file("prog.lst"));
    // The tail has 23 characters: the newline, "Total error(s) = " with 17 and five digits. The
    // count is right-aligned in five places, so 65536 fills the field that shows "    1" for one
    // error.
    EXPECT_EQ(lst.substr(lst.size() - 23), "\nTotal error(s) = 65536");
}

TEST(Run, FreeMemoryLine) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), small_source);
    program_result r = run_in(dir, {"prog"});
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nTotal error\\(s\\) =     0\t\t\t[0-9]+ bytes free\n$")))
        << r.out;
}

TEST(Run, FreeMemoryWithoutMeminfo) {
    // MemAvailable when the file gives it; the system's own figure when the
    // file is missing or lacks the line.
    scratch_dir dir;
    // MemTotal stands first with another value, so taking the first number in the file would fail.
    // 123 kB counts in units of 1024, giving 125,952 bytes.
    write_file(dir.file("meminfo"), "MemTotal: 900 kB\nMemAvailable: 123 kB\n");
    write_file(dir.file("other"), "MemTotal: 900 kB\n");
    EXPECT_EQ(free_memory_bytes(dir.file("meminfo").c_str()), 123u * 1024u);
    EXPECT_GT(free_memory_bytes(dir.file("missing").c_str()), 0u);
    EXPECT_GT(free_memory_bytes(dir.file("other").c_str()), 0u);
}

TEST(Run, OptionCombinations) {
    struct {
        std::vector<std::string> options;
        // The first two tell whether the files exist. The console flags look for a listing line
        // and the symbol heading on standard output, so -s alone has console_symbols false: its
        // list is in the listing file.
        bool lst, hex, console_listing, console_symbols;
    } cases[] = {
        {{}, true, true, false, false},
        {{"-c"}, false, true, true, false},
        {{"-o"}, false, true, false, false},
        {{"-l"}, true, false, false, false},
        {{"-s"}, true, true, false, false},
        {{"-o", "-s"}, false, true, false, true},  // the list goes to the console instead
        {{"-c", "-s"}, false, true, true, true},
        {{"-l", "-o"}, false, false, false, false},
        {{"-L", "-S", "-T", "-R"}, true, false, false, false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& o : c.options) name += o;
        SCOPED_TRACE(name);
        scratch_dir dir;
        write_file(dir.file("prog.asm"), small_source);
        std::vector<std::string> args{"prog"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        program_result r = run_in(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(file_exists(dir.file("prog.lst")), c.lst);
        EXPECT_EQ(file_exists(dir.file("prog.hex")), c.hex);
        // A file's name is announced only when that file is made, so the console and the directory
        // must agree.
        EXPECT_EQ(r.out.find("List   file:") != std::string::npos, c.lst);
        EXPECT_EQ(r.out.find("Object file:") != std::string::npos, c.hex);
        EXPECT_EQ(r.out.find("00001 0000 8F       START") != std::string::npos, c.console_listing);
        EXPECT_EQ(r.out.find("\nSymbols:\n\nSTART ") != std::string::npos, c.console_symbols);
        if (c.hex) {
            EXPECT_EQ(read_file(dir.file("prog.hex")), small_hex);
        }
    }
}

// Option e: besides the usual output, which stays as it is, every error on
// standard error as FILE:LINE: error: TEXT, one line per message, in order.
TEST(Run, ErrorLinesForEditors) {
    const std::string source =
        "START: NOP\n"
        " MOVE\n"                       // 2: opcode error
        " LD R3,#NOSUCH\n"              // 3
        " NOP\n"
        " .BYTE 1A,HANDELR\n"           // 5: two messages
        "START: NOP\n"                  // 6, and 1 again
        " JR FAR\n"
        " .ORG 2000H\n"
        "FAR NOP\n";
    struct located {
        std::string file;
        unsigned line;
        std::string text;
    };
    // Reads stderr in the FILE:LINE: error: TEXT form; every line must have it.
    auto parse = [](const std::string& err) {
        std::vector<located> out;
        static const std::regex form("^(.+):([0-9]+): error: (.+)$");
        std::size_t start = 0;
        // Only text up to a newline counts as a line. After the loop start equals the size of the
        // text if the last line was ended properly, which the check below uses.
        for (std::size_t nl; (nl = err.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::smatch m;
            const std::string line = err.substr(start, nl - start);
            EXPECT_TRUE(std::regex_match(line, m, form)) << line;
            // A line of another form adds no record, so besides the failure reported here the
            // counts no longer match.
            if (!m.empty()) out.push_back({m[1], static_cast<unsigned>(std::stoul(m[2])), m[3]});
        }
        EXPECT_EQ(start, err.size()) << "a last line without newline";
        return out;
    };
    // The console's "NNNNN  ***** TEXT" lines, as the same records.
    auto console_errors = [](const std::string& out, const std::string& file) {
        // The console lines carry no file name, so the caller passes it in to make the records
        // comparable with those of parse.
        std::vector<located> errors;
        static const std::regex line("([0-9]{5})  \\*\\*\\*\\*\\* ([^\n]+)\n");
        for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
            errors.push_back({file, static_cast<unsigned>(std::stoul((*it)[1])), (*it)[2]});
        return errors;
    };
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-e"}, {"-E", "-c"}, {"-o", "-ex"}}) {
        SCOPED_TRACE(options[0] + (options.size() > 1 ? options[1] : ""));
        scratch_dir dir;
        mkdir(dir.file("sub").c_str(), 0755);
        write_file(dir.file("sub/prog.asm"), source);
        std::vector<std::string> args{"sub/prog"};
        args.insert(args.end(), options.begin(), options.end());
        program_result r = run_in(dir, args);
        EXPECT_EQ(r.status, 3);
        const std::vector<located> got = parse(r.err);
        const std::vector<std::pair<unsigned, std::string>> want = {
            {1, "Multi defined label"},    {2, "opcode error"},        {3, "operand label undefined"},
            {5, "decimal number error"},   {5, "operand label undefined"}, {6, "Multi defined label"},
            {7, "branch out of range"},
        };
        // This has to be an ASSERT, since the loop indexes got by the size of want.
        ASSERT_EQ(got.size(), want.size()) << r.err;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].file, "sub/prog.asm");
            EXPECT_EQ(got[i].line, want[i].first) << i;
            EXPECT_EQ(got[i].text, want[i].second) << i;
        }
        // Nothing else changes: the console, the listing and the object file
        // are those of the same run without e.
        scratch_dir plain;
        mkdir(plain.file("sub").c_str(), 0755);
        write_file(plain.file("sub/prog.asm"), source);
        std::vector<std::string> plain_args{"sub/prog"};
        // The e options are removed and -c or -o is kept, so both runs differ in nothing but e.
        for (const std::string& o : options)
            if (o != "-e" && o != "-E" && o != "-ex") plain_args.push_back(o);
        program_result p = run_in(plain, plain_args);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(normalized(r.out), normalized(p.out));
        EXPECT_EQ(read_file(dir.file("sub/prog.lst")), read_file(plain.file("sub/prog.lst")));
        EXPECT_EQ(read_file(dir.file("sub/prog.hex")), read_file(plain.file("sub/prog.hex")));
        if (options.size() == 1) {  // the console's own error lines name the same places
            const std::vector<located> listed = console_errors(r.out, "sub/prog.asm");
            ASSERT_EQ(listed.size(), got.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(listed[i].line == got[i].line && listed[i].text == got[i].text) << i;
        }
    }
    // At the prompt too; a source without errors writes nothing there.
    scratch_dir dir;
    write_file(dir.file("prog.asm"), source);
    program_result r = run_in(dir, {}, "prog\ne,l\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.starts_with("prog.asm:1: error: Multi defined label\nprog.asm:2: error: opcode error\n"))
        << r.err;
    // The missing object file shows that the l after the comma was taken as well as the e.
    EXPECT_FALSE(file_exists(dir.file("prog.hex")));
    write_file(dir.file("prog.asm"), small_source);
    r = run_in(dir, {"prog", "-e"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Run, TruncateOption) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), " NOP ;" + std::string(80, 'x') + "\n");
    run_in(dir, {"prog", "-t"});
    // The listing line is cut to 79 columns: 50 before the semicolon, the semicolon itself and 28
    // of the 80 x's.
    EXPECT_EQ(read_file(dir.file("prog.lst")),
              "00001 0000 FF                NOP                  ;" + std::string(28, 'x') +
                  "\n\nTotal error(s) =     0");
}

TEST(Run, RegisterCaseOption) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), " INC R5\n INC r5\n");
    run_in(dir, {"prog"});
    // By default both spellings are the 4-bit form 5E, one byte each. Checksum: 02+5E+5E is BE,
    // and 100-BE gives 42.
    EXPECT_EQ(read_file(dir.file("prog.hex")), ":020000005E5E42\n:00000001FF\n");
    run_in(dir, {"prog", "-r"});
    // With -r only r5 keeps the one-byte form 5E, while R5 becomes an 8-bit address and takes two
    // bytes, 20 05. The sum 03+20+05+5E is 86, so the checksum is 7A.
    EXPECT_EQ(read_file(dir.file("prog.hex")), ":0300000020055E7A\n:00000001FF\n");
}

TEST(Run, DosLineEndsAssembleLikeUnixOnes) {
    scratch_dir dir;
    write_file(dir.file("unix.asm"), "A: DI ; x\n .ASCII 'A;B'\n");
    // The comment and the string both end right before the carriage return, so one that was kept
    // would show in the listing or disturb the closing quote. The semicolon inside the quotes must
    // not start a comment.
    write_file(dir.file("dos.asm"), "A: DI ; x\r\n .ASCII 'A;B'\r\n");
    EXPECT_EQ(run_in(dir, {"unix"}).status, 0);
    EXPECT_EQ(run_in(dir, {"dos"}).status, 0);
    EXPECT_EQ(read_file(dir.file("unix.lst")), read_file(dir.file("dos.lst")));
    EXPECT_EQ(read_file(dir.file("unix.hex")), read_file(dir.file("dos.hex")));
}

// ---------------------------------------------------------------------------
// Interactive mode.

TEST(Interactive, PromptsAndNoOptions) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), small_source);
    // The first line answers the name prompt and the empty second line means no options. Input is
    // not echoed, so the prompts stand side by side in the output.
    program_result r = run_in(dir, {}, "prog\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(after_banner(r.out).starts_with(
        "Enter source file :Enter option :Source file:prog.asm\nObject file:prog.hex\nList   file:prog.lst\n\nTotal"))
        << r.out;
    EXPECT_EQ(read_file(dir.file("prog.hex")), small_hex);
}

TEST(Interactive, OptionLines) {
    struct {
        const char* input;
        // A null pointer stands for the common case of a bad answer: the option list, then the
        // prompt again. Only letters run together without a comma, as in "cs", get the shorter
        // message.
        const char* console_between;  // what the option prompts print, up to "Source file:"
        bool lst, hex, symbols;
    } cases[] = {
        {"prog\nc,s\n", "Enter option :", false, true, true},
        {"prog\nc,\n", "Enter option :", false, true, false},
        {"prog\nL\n", "Enter option :", true, false, false},
        // flags set before a bad line stay set
        {"prog\ncs\nl\n", "Enter option :option seperate by comma\nEnter option :", false, false, false},
        {"prog\nc, s\no\n", nullptr, false, true, false},
        {"prog\nl,x\ns\n", nullptr, true, false, true},
        {"prog\n?\n\n", nullptr, true, true, false},
        {"prog\n,c\n\n", nullptr, true, true, false},
        {"prog\n \n\n", nullptr, true, true, false},
    };
    // Reading stops at the fault in a bad line: "c, s" keeps c but never reaches s, and ",c" takes
    // nothing. A single blank is a bad answer, unlike an empty line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        scratch_dir dir;
        write_file(dir.file("prog.asm"), small_source);
        program_result r = run_in(dir, {}, c.input);
        EXPECT_EQ(r.status, 0);
        const std::string out = after_banner(r.out);
        // "Enter source file :" has 19 characters; what follows, up to "Source file:", comes from
        // the option prompts.
        ASSERT_EQ(out.substr(0, 19), "Enter source file :");
        const std::string between = out.substr(19, out.find("Source file:") - 19);
        if (c.console_between) EXPECT_EQ(between, c.console_between);
        else EXPECT_EQ(between, "Enter option :" + option_list + "Enter option :");
        EXPECT_EQ(file_exists(dir.file("prog.lst")), c.lst);
        EXPECT_EQ(file_exists(dir.file("prog.hex")), c.hex);
        // The symbol list goes to the listing file or to the console, depending on the options, so
        // both are searched together.
        const std::string everything = r.out + read_file(dir.file("prog.lst"));
        EXPECT_EQ(everything.find("\nSymbols:\n") != std::string::npos, c.symbols);
    }
}

TEST(Interactive, EmptyNameListsTheSources) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), small_source);
    write_file(dir.file("b.asm"), small_source);
    write_file(dir.file("GEN.ASM"), small_source);
    write_file(dir.file("notes.txt"), "x");
    mkdir(dir.file("dir.asm").c_str(), 0755);
    program_result r = run_in(dir, {}, "\n\nprog\n\n");
    EXPECT_EQ(r.status, 0);
    // The extension matches in either case, the directory dir.asm and notes.txt are left out, and
    // upper case sorts before lower case as in byte order.
    const std::string listing = "GEN.ASM\nb.asm\nprog.asm\n\n";
    // The prefix covers three name prompts of 19 characters, two lists of 24 and the option prompt
    // of 14, 119 in all.
    EXPECT_EQ(after_banner(r.out).substr(0, 19 * 3 + 2 * listing.size() + 14),
              "Enter source file :" + listing + "Enter source file :" + listing +
                  "Enter source file :Enter option :");
}

TEST(Interactive, EndOfInputEndsTheRun) {
    // Input runs out at the name prompt, after a listing of sources, at the option prompt and
    // after a bad option line. The end of input is not taken as an empty answer: "prog" alone does
    // not go on with default options.
    for (const char* input : {"", "\n", "prog\n", "prog\ncs\n"}) {
        SCOPED_TRACE(input);
        scratch_dir dir;
        write_file(dir.file("prog.asm"), small_source);
        program_result r = run_program(talma, {}, dir.path(), input, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("no more input\n"), std::string::npos);
        EXPECT_EQ(r.out.find("Source file:"), std::string::npos);
        EXPECT_FALSE(file_exists(dir.file("prog.hex")));
    }
}

TEST(Interactive, LongAnswersAreReadWhole) {
    scratch_dir dir;
    const std::string stem(200, 'p');
    write_file(dir.file(stem + ".asm"), small_source);
    std::string options = "s";
    // The answer grows to 203 characters with the final ",l". Since l comes last, the missing
    // object file proves that the line was read to its end.
    for (int i = 0; i < 100; ++i) options += ",s";
    program_result r = run_in(dir, {}, stem + "\n" + options + ",l\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(file_exists(dir.file(stem + ".lst")));
    EXPECT_FALSE(file_exists(dir.file(stem + ".hex")));
    // a DOS line end on the answer is not part of the name
    r = run_in(dir, {}, stem + "\r\n\r\n");
    // The second answer is a lone carriage return and counts as empty, so both outputs are written
    // and the object file now appears.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(file_exists(dir.file(stem + ".hex")));
}

}  // namespace
