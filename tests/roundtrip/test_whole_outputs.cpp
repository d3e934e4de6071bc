// Every output file of the three programs appears whole or not at all: a run
// that ends early (a file that cannot be made, a full disk, a signal, no
// memory) leaves the files of the run before it byte for byte and no
// temporary file behind; a link is followed to the file it leads to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quorra.hpp"
#include "run_program.hpp"
#include "srcgen.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace {

const std::string talma = TALMA_PATH;
const std::string vendrik = VENDRIK_PATH;
const std::string quorra = QUORRA_PATH;

std::set<std::string> dir_entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A source of `good` instructions and `bad` lines with an error each; the
// listing is about 40 bytes a line, the console gets a line per error.
std::string source_of(int good, int bad) {
    std::string s;
    for (int i = 0; i < good; ++i) s += "L" + std::to_string(i) + ": LD R" + std::to_string(i % 16) + ",#" + std::to_string(i % 256) + "\n";
    for (int i = 0; i < bad; ++i) s += " MOVE\n";
    return s;
}

// 64 KiB of bytes that decode to every kind of line.
std::string image_bytes() {
    std::string s(65536, '\0');
    std::uint32_t seed = 12345;
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

// One program, its input and what it writes.
struct program_case {
    const char* what;
    std::string program;
    std::string input;  // file name
    std::vector<std::string> args;
    std::vector<std::string> outputs;
};

std::vector<program_case> program_cases() {
    return {
        {"talma", talma, "prog.asm", {"prog"}, {"prog.hex", "prog.lst"}},
        {"vendrik", vendrik, "prog.bin", {"prog.bin", "-f", "-e"}, {"prog.ASM"}},
        {"quorra", quorra, "prog.bin", {"prog.bin", "-f"}, {"prog.LIS"}},
    };
}

// A directory with the case's input and an earlier run's outputs ("old"
// texts that no run makes).
void prepare(const scratch_dir& dir, const program_case& c, const std::string& input) {
    write_file(dir.file(c.input), input);
    for (const std::string& o : c.outputs) write_file(dir.file(o), "old " + o + "\n");
}

void expect_old_outputs_kept(const scratch_dir& dir, const program_case& c) {
    std::set<std::string> want{c.input};
    for (const std::string& o : c.outputs) {
        EXPECT_EQ(read_file(dir.file(o)), "old " + o + "\n") << o;
        want.insert(o);
    }
    EXPECT_EQ(dir_entries(dir.path()), want) << "a temporary file was left behind";
}

std::string input_for(const program_case& c, int lines = 30000) {
    return c.program == talma ? source_of(lines, 0) : image_bytes();
}

// ---------------------------------------------------------------------------

TEST(WholeOutputs, AListingThatCannotBeMadeLeavesTheObjectFileAlone) {
    // Once a listing that could not be created emptied a good object file
    // and gave it a fresh time stamp, which a later make took as up to date.
    scratch_dir dir;
    write_file(dir.file("prog.asm"), " NOP\n");
    write_file(dir.file("prog.hex"), ":00000001FF\n");
    struct stat before {};
    ASSERT_EQ(stat(dir.file("prog.hex").c_str(), &before), 0);
    mkdir(dir.file("prog.lst").c_str(), 0755);
    sleep(1);  // a rewrite would show in the time stamp
    program_result r = run_program(talma, {"prog"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("listing file 'prog.lst' open error\n"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("prog.hex")), ":00000001FF\n");
    struct stat after {};
    ASSERT_EQ(stat(dir.file("prog.hex").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(dir_entries(dir.path()), (std::set<std::string>{"prog.asm", "prog.hex", "prog.lst"}));
}

TEST(WholeOutputs, ASourceWithErrorsStillWritesBoth) {
    scratch_dir dir;
    write_file(dir.file("prog.asm"), " NOP\n MOVE\n");
    write_file(dir.file("prog.hex"), "old\n");
    program_result r = run_program(talma, {"prog"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(read_file(dir.file("prog.hex")), ":01000000FF00\n:00000001FF\n");
    EXPECT_NE(read_file(dir.file("prog.lst")).find("***** opcode error"), std::string::npos);
}

TEST(WholeOutputs, ALinkedOutputReplacesTheFileItLeadsTo) {
    for (const program_case& c : program_cases()) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        scratch_dir elsewhere;
        write_file(dir.file(c.input), input_for(c, 10));
        program_result want = run_program(c.program, c.args, dir.path());
        ASSERT_EQ(want.status, 0) << want.out;
        for (const std::string& o : c.outputs) {
            const std::string made = read_file(dir.file(o));
            fs::remove(dir.file(o));
            write_file(elsewhere.file(o), "old\n");
            fs::create_symlink(elsewhere.file(o), dir.file(o));
            program_result r = run_program(c.program, c.args, dir.path());
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(o)))) << o << ": the link was replaced";
            EXPECT_EQ(read_file(elsewhere.file(o)), made) << o;
            for (const std::string& n : dir_entries(elsewhere.path())) EXPECT_NE(n[0], '.') << "left behind: " << n;
            fs::remove(dir.file(o));
            fs::copy_file(elsewhere.file(o), dir.file(o));
        }
    }
}

TEST(WholeOutputs, AFullDiskLeavesTheEarlierOutputs) {
    // The outputs do not fit: on a small file system of its own where one
    // can be mounted, and always under a file-size limit, which fails the
    // writes the same way (the signal it sends is ignored, as a shell's
    // trap '' XFSZ does).
    const bool tmpfs = access("/usr/bin/unshare", X_OK) == 0 &&
                       run_program("/usr/bin/unshare", {"-rm", "/bin/true"}).status == 0;
    for (const program_case& c : program_cases()) {
        SCOPED_TRACE(c.what);
        const std::string input = input_for(c);
        {
            scratch_dir dir;
            prepare(dir, c, input);
            std::vector<std::string> sh{"-c", "trap '' XFSZ; ulimit -f 100 && exec \"$0\" \"$@\"", c.program};
            sh.insert(sh.end(), c.args.begin(), c.args.end());
            program_result r = run_program("/bin/sh", sh, dir.path());
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find("write"), std::string::npos) << r.err;
            expect_old_outputs_kept(dir, c);
        }
        if (!tmpfs) {
            std::printf("no file system of its own can be mounted here: the file-size limit stands for it\n");
            continue;
        }
        scratch_dir dir;
        scratch_dir mount_point;
        prepare(dir, c, input);
        // Inside the mount: copy the files in, run, and copy back what is left.
        const std::string size = std::to_string(input.size() / 1024 + 128) + "k";
        std::vector<std::string> sh{
            "-rm", "/bin/sh", "-c",
            "m=$1 d=$2 size=$3; shift 3; mount -t tmpfs -o size=$size none \"$m\" || exit 99; "
            "cp -a \"$d\"/. \"$m\"/ && rm -f \"$d\"/* && cd \"$m\" && \"$@\"; st=$?; cp -a \"$m\"/. \"$d\"/; exit $st",
            "sh", mount_point.path(), dir.path(), size, c.program};
        sh.insert(sh.end(), c.args.begin(), c.args.end());
        program_result r = run_program("/usr/bin/unshare", sh, dir.path());
        ASSERT_NE(r.status, 99) << r.err;
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        expect_old_outputs_kept(dir, c);
    }
}

// Starts talma in `dir` with its standard output on a pipe that is not read,
// so that it stops in the middle of pass 2 once the pipe is full; returns
// its process id and the pipe's reading end. The signals are as a shell
// leaves them (a test runner may ignore SIGPIPE).
pid_t start_blocked(const std::string& dir, const std::vector<std::string>& args, int& read_end) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(talma.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(talma.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    read_end = fds[0];
    return pid;
}

// Waits (ten seconds at most) until both temporary outputs exist and the
// listing's has bytes in it.
bool outputs_under_way(const std::string& dir) {
    for (int i = 0; i < 1000; ++i) {
        int temps = 0;
        bool written = false;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.rfind(".prog.hex.", 0) == 0) ++temps;
            if (n.rfind(".prog.lst.", 0) == 0) {
                ++temps;
                std::error_code ec;
                written = fs::file_size(e.path(), ec) > 0;
            }
        }
        if (temps == 2 && written) return true;
        usleep(10000);
    }
    return false;
}

TEST(WholeOutputs, ASignalInTheMiddleLeavesTheEarlierOutputs) {
    // 30,000 errors: the console is far more than a pipe holds, and pass 2
    // has written part of the listing when talma waits for the reader.
    const program_case c = program_cases()[0];
    const std::string input = source_of(20000, 30000);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        scratch_dir dir;
        prepare(dir, c, input);
        int read_end = -1;
        const pid_t pid = start_blocked(dir.path(), {"prog"}, read_end);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(outputs_under_way(dir.path()));
        if (sig == SIGPIPE)
            close(read_end);  // the reader goes away: the next write raises it
        else
            kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (sig != SIGPIPE) close(read_end);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        expect_old_outputs_kept(dir, c);
    }
}

TEST(WholeOutputs, TwoRunsAtOnceGiveOneRunsOutputs) {
    // Two runs on one source with different listings: each file is the
    // complete output of one of them, never a mix.
    scratch_dir dir;
    write_file(dir.file("prog.asm"), source_of(40000, 0));
    ASSERT_EQ(run_program(talma, {"prog", "-s"}, dir.path()).status, 0);
    const std::string with_symbols = read_file(dir.file("prog.lst"));
    const std::string hex = read_file(dir.file("prog.hex"));
    ASSERT_EQ(run_program(talma, {"prog", "-t"}, dir.path()).status, 0);
    const std::string truncated = read_file(dir.file("prog.lst"));
    ASSERT_NE(with_symbols, truncated);
    for (int round = 0; round < 5; ++round) {
        program_result r = run_program("/bin/sh", {"-c", "\"$0\" prog -s >/dev/null & p=$!; \"$0\" prog -t >/dev/null & q=$!; "
                                                         "wait $p; a=$?; wait $q; exit $((a + $?))", talma},
                                       dir.path());
        EXPECT_EQ(r.status, 0);
        const std::string lst = read_file(dir.file("prog.lst"));
        EXPECT_TRUE(lst == with_symbols || lst == truncated) << "a mixed listing of " << lst.size() << " bytes";
        EXPECT_EQ(read_file(dir.file("prog.hex")), hex);
        EXPECT_EQ(dir_entries(dir.path()), (std::set<std::string>{"prog.asm", "prog.hex", "prog.lst"}));
    }
}

TEST(WholeOutputs, ASourceTooLargeToHoldIsRefused) {
    // A file as large as a 32-bit address space, mostly a hole: it cannot be
    // held, which is a shortage of memory, not a wrap or a loop.
    scratch_dir dir;
    const int fd = open(dir.file("big.asm").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const bool sized = ftruncate(fd, (off_t{1} << 32) - 1) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "no file of 4 GiB can be made here";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    program_result r =
        run_program("/bin/sh", {"-c", "ulimit -v 200000 && exec \"$0\" big", talma}, dir.path(), "", false, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "*** Memory overflow for string storage\n");
    EXPECT_EQ(dir_entries(dir.path()), std::set<std::string>{"big.asm"});
}

// ---------------------------------------------------------------------------
// vendrik and quorra on a file system that ignores case, posed through the
// lookup that says whether a name exists.

bool exists_ignoring_case(const std::string& path) {
    const fs::path p(path);
    auto folded = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    const std::string want = folded(p.filename().string());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(p.parent_path(), ec))
        if (folded(e.path().filename().string()) == want) return true;
    return false;
}

struct case_blind_system {
    case_blind_system() { output_name_exists = exists_ignoring_case; }
    ~case_blind_system() { output_name_exists = saved; }
    name_lookup saved = output_name_exists;
};

int run_in_process(int (*main_fn)(int, char**), std::vector<std::string> args, std::string& out) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int status = main_fn(static_cast<int>(argv.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    return status;
}

TEST(WholeOutputs, AnOutputNameStoredInAnotherCaseIsRefused) {
    struct {
        const char* what;
        int (*main_fn)(int, char**);
        const char* user_file;  // what the output would land on where case is ignored
        const char* output;
    } cases[] = {
        {"vendrik", vendrik_main, "prog.asm", "prog.ASM"},
        {"quorra", run_quorra, "prog.lis", "prog.LIS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir.file("prog.bin"), image_bytes().substr(0, 300));
        write_file(dir.file(c.user_file), "the user's own\n");
        std::string out;
        {
            case_blind_system blind;
            EXPECT_EQ(run_in_process(c.main_fn, {c.what, dir.file("prog.bin"), "-f"}, out), 1);
        }
        EXPECT_NE(out.find("Can't open File [" + dir.file(c.output) + "]\n"), std::string::npos) << out;
        EXPECT_EQ(read_file(dir.file(c.user_file)), "the user's own\n");
        EXPECT_EQ(dir_entries(dir.path()), (std::set<std::string>{"prog.bin", c.user_file}));
        // Where case counts, the two are different files and the run is as ever.
        EXPECT_EQ(run_in_process(c.main_fn, {c.what, dir.file("prog.bin"), "-f"}, out), 0);
        EXPECT_EQ(read_file(dir.file(c.user_file)), "the user's own\n");
        EXPECT_TRUE(file_exists(dir.file(c.output)));
        // The output's own name, as stored, is replaced as before.
        case_blind_system blind;
        EXPECT_EQ(run_in_process(c.main_fn, {c.what, dir.file("prog.bin"), "-f"}, out), 0);
    }
}

// ---------------------------------------------------------------------------

TEST(WholeOutputs, EveryShortageOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#else
    // From the least address space in which the program is loaded at all,
    // in steps through the sizes where its tables, buffers and lines come to
    // be allocated: every run either completes or says that memory ran out,
    // with status 1 (talma: 2 for a symbol) and no output file.
    const std::vector<program_case> cases = {
        {"talma", talma, "prog.asm", {"prog", "-s"}, {"prog.hex", "prog.lst"}},
        {"vendrik", vendrik, "prog.bin", {"prog.bin", "-f"}, {"prog.ASM"}},
        {"vendrik exact", vendrik, "prog.bin", {"prog.bin", "-f", "-e"}, {"prog.ASM"}},
        {"vendrik to the console", vendrik, "prog.bin", {"prog.bin", "-r"}, {}},
        {"quorra", quorra, "prog.bin", {"prog.bin", "-f"}, {"prog.LIS"}},
        {"quorra to the console", quorra, "prog.bin", {"prog.bin"}, {}},
    };
    auto limited = [](const program_case& c, const scratch_dir& dir, int kib) {
        std::vector<std::string> sh{"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\" 2>&1",
                                    c.program};
        sh.insert(sh.end(), c.args.begin(), c.args.end());
        return run_program("/bin/sh", sh, dir.path());
    };
    for (const program_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        const bool is_talma = c.program == talma;
        write_file(dir.file(c.input), is_talma ? source_of(5000, 0) : image_bytes());
        const program_result want = run_program(c.program, c.args, dir.path());
        ASSERT_EQ(want.status, 0);
        std::vector<std::string> want_files;
        for (const std::string& o : c.outputs) want_files.push_back(read_file(dir.file(o)));
        // talma's free-memory figure differs from run to run.
        auto console = [](const std::string& out) {
            return std::regex_replace(out, std::regex("\t\t\t[0-9]+ bytes free\n"), "\t\t\tN bytes free\n");
        };
        // The shortage messages and the status each goes with.
        const std::vector<std::pair<std::string, int>> messages =
            is_talma ? std::vector<std::pair<std::string, int>>{{"*** Memory overflow for string storage\n", 1},
                                                                {"*** Memory overflow for string node\n", 1},
                                                                {"symbol table overflow\n", 2}}
                     : std::vector<std::pair<std::string, int>>{{"Can't allocate momory buffer\n", 1},
                                                                {"Can't allocate flag table\n", 1}};
        // Below this the system's loader cannot map the program (status 127),
        // or, for a program that carries the C++ runtime in itself and is
        // larger than the limit, the kernel's exec gives up after the old
        // image is gone and ends the process with SIGSEGV (139) before any of
        // its code runs; just above it the C++ runtime has no room for its
        // exceptions yet.
        int start = 1024;
        auto not_loaded = [](int status) { return status == 127 || status == 128 + SIGSEGV; };
        while (start < 65536 && not_loaded(limited(c, dir, start).status)) start += 64;
        ASSERT_LT(start, 65536) << "the program never started";
        int completed = 0, refused = 0;
        // Fine steps first, where the runtime's own reserves come to fit.
        for (int kib = start; kib < start + 12288; kib += kib < start + 512 ? 32 : 256) {
            for (const std::string& o : c.outputs) fs::remove(dir.file(o));
            program_result r = limited(c, dir, kib);
            if (r.status == 0) {
                ++completed;
                EXPECT_EQ(console(r.out), console(want.out)) << kib << " KiB";
                for (std::size_t i = 0; i < c.outputs.size(); ++i)
                    EXPECT_EQ(read_file(dir.file(c.outputs[i])), want_files[i]) << kib << " KiB";
                continue;
            }
            ++refused;
            bool said = false;
            for (const auto& [text, status] : messages) said = said || (r.status == status && r.out.find(text) != std::string::npos);
            ASSERT_TRUE(said) << kib << " KiB: status " << r.status << "\n"
                              << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
            std::set<std::string> want_entries{c.input};
            EXPECT_EQ(dir_entries(dir.path()), want_entries) << kib << " KiB";
        }
        EXPECT_GT(completed, 0);
        EXPECT_GT(refused, 0);
    }
#endif
}

}  // namespace
