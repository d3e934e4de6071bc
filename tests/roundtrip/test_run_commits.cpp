// What a run promises about its files: all its outputs are put in place
// together or none of them, two runs at once leave the complete set of one,
// an output is never one of the run's inputs, a temporary file never stays
// behind a caught signal and what a killed run left goes at the next run, and
// a description file is read only up to its bound.
//
// The runs that must be stopped at an exact point run in a child process of
// the test with the writer's test seam set (whole_seam), so that a signal or
// a second run lands exactly there, every time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quorra.hpp"
#include "run.hpp"
#include "run_program.hpp"
#include "srcgen.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace {

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

using program_main = int (*)(int, char**);
int talma_run(int argc, char** argv) { return talma_main(argc, argv, stdin); }

// Runs `main` with `args` in a child process in `dir`, its console on
// /dev/null and the writer's seam set to `seam`; returns the child's id.
pid_t start_child(program_main main, const std::string& dir, const std::vector<std::string>& args,
                  void (*seam)(whole_step, const whole_file&)) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The signals as a shell leaves them: a test runner may ignore some.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<std::string> words{"program"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    whole_seam = seam;
    const int status = main(static_cast<int>(words.size()), argv.data());
    std::fflush(stdout);
    _exit(status);
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Pipes between the test and its children: a child says it reached a
// point, or waits to be let go.
int to_test[2], to_child[2];

void tell_test() {
    const char c = 1;
    if (write(to_test[1], &c, 1) != 1) _exit(125);
}
void wait_for_test() {
    char c;
    if (read(to_child[0], &c, 1) != 1) _exit(125);
}
// Whether a child spoke within ten seconds.
bool heard_from_child() {
    pollfd p{to_test[0], POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return false;
    char c;
    return read(to_test[0], &c, 1) == 1;
}

// A program at 0000h: six vectors to 000Ch and a jump to itself there.
const std::string image = std::string("\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x00\x0C\x8D\x00\x0C", 15);
const std::string desc = "LABEL 000C START\n";

// Sources whose object files and listings differ.
const std::string source_a = "\tLD R3,#12h\n\tNOP\n";
const std::string source_b = "\tJP 0100h\n\tRET\n\tRET\n";

struct talma_outputs {
    std::string hex, lst;
};
talma_outputs clean_run(const std::string& name, const std::string& text) {
    scratch_dir dir;
    write_file(dir.file(name), text);
    run_program(TALMA_PATH, {name}, dir.path());
    return {read_file(dir.file("prog.hex")), read_file(dir.file("prog.lst"))};
}

int signal_to_raise = SIGTERM;
int seen = 0;

void signal_after_first_rename(whole_step step, const whole_file&) {
    if (step == whole_step::renamed && seen++ == 0) raise(signal_to_raise);
}

TEST(RunCommits, ASignalBetweenTheRenamesLeavesBothNewOutputs) {
    const talma_outputs want = clean_run("prog.asm", source_a);
    ASSERT_FALSE(want.hex.empty());
    scratch_dir dir;
    write_file(dir.file("prog.asm"), source_a);
    write_file(dir.file("prog.hex"), "old hex\n");
    write_file(dir.file("prog.lst"), "old listing\n");
    const int status = wait_for(start_child(talma_run, dir.path(), {"prog"}, signal_after_first_rename));
    // The signal is let through once both are in place: it ends the run as it would have.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(read_file(dir.file("prog.hex")), want.hex);
    EXPECT_EQ(read_file(dir.file("prog.lst")), want.lst);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"prog.asm", "prog.hex", "prog.lst"}));
}

void pause_after_first_rename(whole_step step, const whole_file&) {
    if (step == whole_step::renamed && seen++ == 0) {
        tell_test();
        wait_for_test();
    }
}
void say_when_waiting(whole_step step, const whole_file&) {
    if (step == whole_step::lock_busy && seen++ == 0) tell_test();
}

TEST(RunCommits, TwoRunsAtOnceLeaveTheCompleteSetOfOne) {
    // "talma prog.asm" and "talma prog.z8" write the same prog.hex and
    // prog.lst. The first stops between its two renames; the second comes
    // to its commit meanwhile, waits for the first, and then puts both of
    // its own in place.
    const talma_outputs want = clean_run("prog.z8", source_b);
    scratch_dir dir;
    write_file(dir.file("prog.asm"), source_a);
    write_file(dir.file("prog.z8"), source_b);
    ASSERT_EQ(pipe(to_test), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t first = start_child(talma_run, dir.path(), {"prog.asm"}, pause_after_first_rename);
    ASSERT_TRUE(heard_from_child()) << "the first run never came to its renames";
    const pid_t second = start_child(talma_run, dir.path(), {"prog.z8"}, say_when_waiting);
    const bool waited = heard_from_child();
    const char go = 1;
    ASSERT_EQ(write(to_child[1], &go, 1), 1);
    EXPECT_EQ(wait_for(first), 0);
    EXPECT_EQ(wait_for(second), 0);
    for (int fd : {to_test[0], to_test[1], to_child[0], to_child[1]}) close(fd);
    EXPECT_TRUE(waited) << "the second run did not wait for the first one's renames";
    EXPECT_EQ(read_file(dir.file("prog.hex")), want.hex);
    EXPECT_EQ(read_file(dir.file("prog.lst")), want.lst);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"prog.asm", "prog.z8", "prog.hex", "prog.lst"}))
        << "a lock or temporary file was left";
}

void signal_when_made(whole_step step, const whole_file&) {
    if (step == whole_step::temp_made) raise(signal_to_raise);
}

TEST(RunCommits, ASignalJustAfterATemporaryIsMadeRemovesIt) {
    struct item {
        const char* what;
        program_main main;
        std::vector<std::string> args;
    } const items[] = {
        {"talma", talma_run, {"prog.asm"}},
        {"vendrik", vendrik_main, {"prog.bin", "-f"}},
        {"quorra", run_quorra, {"prog.bin", "-f"}},
    };
    for (const item& i : items) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
            SCOPED_TRACE(std::string(i.what) + " " + strsignal(sig));
            scratch_dir dir;
            write_file(dir.file(i.args[0]), i.main == talma_run ? source_a : image);
            signal_to_raise = sig;
            const int status = wait_for(start_child(i.main, dir.path(), i.args, signal_when_made));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_EQ(entries(dir.path()), std::set<std::string>{i.args[0]});
        }
    }
    signal_to_raise = SIGTERM;
}

TEST(RunCommits, TheNextRunRemovesWhatAKilledRunLeft) {
    scratch_dir dir;
    write_file(dir.file("prog.bin"), image);
    const std::string stale = ".prog.LIS.0123456789abcdef";  // left by a run killed outright
    const std::string live = ".prog.LIS.fedcba9876543210";   // a run that writes it now holds its lock
    const std::string other = ".prog.LIS.notes";             // no temporary file's name
    for (const std::string& n : {stale, live, other}) write_file(dir.file(n), "part of a listing");
    const int held = open(dir.file(live).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    program_result r = run_program(QUORRA_PATH, {"prog.bin", "-f"}, dir.path());
    close(held);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"prog.bin", "prog.LIS", live, other}));
}

// An output that is an input, through a link or a path of its own, is
// refused like a file that cannot be made, and the input stays as it was.
TEST(RunCommits, AnOutputIsNeverAnInput) {
    enum link_kind { symbolic, hard };
    struct item {
        const char* what;
        std::string program;
        std::string link, to;         // made in the directory before the run ("" for none)
        link_kind kind;
        std::string cwd;              // below the directory
        std::vector<std::string> args;
        std::string refused;          // the name in "Can't open File [...]"
    } const items[] = {
        {"source a link to the description", VENDRIK_PATH, "r.ASM", "r.desc", symbolic, "", {"r.bin", "-f", "-ir.desc"}, "r.ASM"},
        {"source a hard link of the description", VENDRIK_PATH, "r.ASM", "r.desc", hard, "", {"r.bin", "-f", "-ir.desc"}, "r.ASM"},
        {"description named by ../", VENDRIK_PATH, "r.ASM", "r.desc", hard, "sub", {"../r.bin", "-f", "-i", "../sub/../r.ASM"}, "../r.ASM"},
        {"draft named as the source", VENDRIK_PATH, "", "", symbolic, "", {"r.bin", "-f", "-ar.ASM"}, "r.ASM"},
        {"draft a link to the source", VENDRIK_PATH, "d.desc", "r.ASM", symbolic, "", {"r.bin", "-f", "-ad.desc"}, "d.desc"},
        {"draft the source through ../", VENDRIK_PATH, "", "", symbolic, "sub", {"../r.bin", "-f", "-a../sub/../r.ASM"}, "../sub/../r.ASM"},
        {"listing a link to the description", QUORRA_PATH, "r.LIS", "r.desc", symbolic, "", {"r.bin", "-f", "-ir.desc"}, "r.LIS"},
        {"listing a hard link of the description", QUORRA_PATH, "r.LIS", "r.desc", hard, "", {"r.bin", "-f", "-ir.desc"}, "r.LIS"},
        {"listing's description by ../", QUORRA_PATH, "r.LIS", "r.desc", hard, "sub", {"../r.bin", "-f", "-i../r.LIS"}, "../r.LIS"},
    };
    for (const item& i : items) {
        SCOPED_TRACE(i.what);
        scratch_dir dir;
        write_file(dir.file("r.bin"), image);
        write_file(dir.file("r.desc"), desc);
        fs::create_directory(dir.file("sub"));
        if (!i.link.empty()) {
            if (i.kind == symbolic)
                fs::create_symlink(i.to, dir.file(i.link));
            else
                fs::create_hard_link(dir.file(i.to), dir.file(i.link));
        }
        const std::set<std::string> before = entries(dir.path());
        program_result r = run_program(i.program, i.args, dir.file(i.cwd));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("Can't open File [" + i.refused + "]\n"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir.file("r.desc")), desc);
        EXPECT_EQ(entries(dir.path()), before);
    }
}

TEST(RunCommits, TalmaNeverWritesOverAnIncludedFile) {
    struct item {
        const char* what;
        std::string include;  // what prog.asm includes
        std::string link;     // a link to prog.lst made first ("" for none)
        std::string refused;
    } const items[] = {
        {"the listing itself", "prog.lst", "", "listing file 'prog.lst' open error"},
        {"a link to the listing", "other.inc", "other.inc", "listing file 'prog.lst' open error"},
        {"the object file by ../", "sub/../prog.hex", "", "object file 'prog.hex' open error"},
    };
    for (const item& i : items) {
        SCOPED_TRACE(i.what);
        scratch_dir dir;
        fs::create_directory(dir.file("sub"));
        write_file(dir.file("prog.asm"), " .INCLUDE \"" + i.include + "\"\n NOP\n");
        write_file(dir.file("prog.lst"), " NOP\n");
        write_file(dir.file("prog.hex"), " NOP\n");
        if (!i.link.empty()) fs::create_symlink("prog.lst", dir.file(i.link));
        const std::set<std::string> before = entries(dir.path());
        program_result r = run_program(TALMA_PATH, {"prog"}, dir.path());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(i.refused + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir.file("prog.lst")), " NOP\n");
        EXPECT_EQ(read_file(dir.file("prog.hex")), " NOP\n");
        EXPECT_EQ(entries(dir.path()), before);
    }
}

TEST(RunCommits, TheDraftLoopWritesTheDescriptionItReads) {
    // -a naming the -i file (here through a link): the draft is formed from
    // it in memory and put in place with the source. The start point of -s
    // is what the draft adds.
    scratch_dir dir;
    write_file(dir.file("r.bin"), image + "\x8D\x00\x0F");
    write_file(dir.file("r.desc"), desc);
    fs::create_symlink("r.desc", dir.file("loop.desc"));
    program_result r = run_program(VENDRIK_PATH, {"r.bin", "-f", "-ir.desc", "-aloop.desc", "-s000F"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string draft = read_file(dir.file("r.desc"));
    EXPECT_NE(draft.find(desc), std::string::npos) << draft;
    EXPECT_NE(draft.find("ENTRY 000F"), std::string::npos) << draft;
    EXPECT_TRUE(fs::is_symlink(dir.file("loop.desc")));
    EXPECT_NE(read_file(dir.file("r.ASM")).find("START:"), std::string::npos);
}

// A run that fails on its own account replaces none of its outputs: the
// draft waits for the source, and every output for the console.
TEST(RunCommits, AFailedRunKeepsTheDraftAndTheOutputsOfTheRunBefore) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    struct item {
        const char* what;
        std::string program;
        std::string input;
        std::vector<std::string> args;
        bool console_full;
        std::vector<std::string> kept;  // outputs of an earlier run
        std::string on_full;            // an output that leads to /dev/full ("" for none)
    } const items[] = {
        {"source that cannot be written", VENDRIK_PATH, "r.bin", {"r.bin", "-f", "-ad.desc"}, false, {"d.desc"}, "r.ASM"},
        {"source on a console that cannot be written", VENDRIK_PATH, "r.bin", {"r.bin", "-ad.desc"}, true, {"d.desc"}, ""},
        {"listing on the console", TALMA_PATH, "prog.asm", {"prog", "-c"}, true, {"prog.hex"}, ""},
        {"messages on the console", TALMA_PATH, "prog.asm", {"prog"}, true, {"prog.hex", "prog.lst"}, ""},
        {"quorra's console", QUORRA_PATH, "r.bin", {"r.bin", "-f"}, true, {"r.LIS"}, ""},
    };
    for (const item& i : items) {
        SCOPED_TRACE(i.what);
        scratch_dir dir;
        write_file(dir.file(i.input), i.program == TALMA_PATH ? source_a : image);
        for (const std::string& k : i.kept) write_file(dir.file(k), "old " + k);
        if (!i.on_full.empty()) fs::create_symlink("/dev/full", dir.file(i.on_full));
        program_result r;
        if (i.console_full) {
            std::vector<std::string> sh{"-c", "exec \"$0\" \"$@\" >/dev/full", i.program};
            sh.insert(sh.end(), i.args.begin(), i.args.end());
            r = run_program("/bin/sh", sh, dir.path());
        } else {
            r = run_program(i.program, i.args, dir.path());
        }
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        for (const std::string& k : i.kept) EXPECT_EQ(read_file(dir.file(k)), "old " + k) << k;
        std::set<std::string> want{i.input};
        want.insert(i.kept.begin(), i.kept.end());
        if (!i.on_full.empty()) want.insert(i.on_full);
        EXPECT_EQ(entries(dir.path()), want);
    }
}

TEST(RunCommits, ADescriptionFileIsReadUpToSixteenMebibytes) {
    scratch_dir dir;
    write_file(dir.file("r.bin"), image);
    write_file(dir.file("limit.desc"), std::string(DESC_FILE_MAX, '\n'));
    write_file(dir.file("over.desc"), std::string(DESC_FILE_MAX + 1, '\n'));
    struct item {
        std::string program, desc;
        bool refused;
    } const items[] = {
        {VENDRIK_PATH, "/dev/zero", true}, {QUORRA_PATH, "/dev/zero", true},  // a device without end
        {VENDRIK_PATH, "over.desc", true}, {QUORRA_PATH, "over.desc", true},
        {VENDRIK_PATH, "limit.desc", false},
    };
    for (const item& i : items) {
        SCOPED_TRACE(i.program + " " + i.desc);
        program_result r = run_program(i.program, {"r.bin", "-f", "-i" + i.desc}, dir.path());
        const bool said = r.err.find(i.desc + ": description file too large\n") != std::string::npos;
        EXPECT_EQ(said, i.refused) << r.err;
        EXPECT_EQ(r.status, i.refused ? 1 : 0) << r.err;
        EXPECT_EQ(fs::exists(dir.file("r.ASM")) || fs::exists(dir.file("r.LIS")), !i.refused);
        fs::remove(dir.file("r.ASM"));
        fs::remove(dir.file("r.LIS"));
    }
}

}  // namespace
