// Bad input and faults, one table of cases per program: files that are not
// there or are directories, empty files, garbage, NUL bytes, CR LF, very long
// lines, many labels, images of every awkward size, output that cannot be
// written, long names and names with spaces. Each case states the exit
// status and the message; none may crash or hang, write any file but its
// outputs, or end with status 0 after losing output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "assembler.hpp"
#include "roundtrip_util.hpp"

namespace {

namespace fs = std::filesystem;

// The tables build these by position, so the field order is fixed by the initialisers below. A new
// field belongs at the end with a default value, as the last three have, or the existing rows
// would shift or stop compiling.
struct bad_case {
    std::string name;
    // Writes the inputs into the directory and returns the arguments.
    std::function<std::vector<std::string>(const scratch_dir&)> prepare;
    // Exact exit status. Statuses from 128 up are taken for death by a signal in run_case, so a
    // case can only expect a smaller one.
    int status;
    // Searched as a substring, so an empty string matches any output and means that nothing is
    // demanded of this stream. The same holds for err_has.
    std::string out_has;  // text the standard output must hold
    std::string err_has;  // text the standard error must hold
    // Compared as a whole set with the top level of the scratch directory, inputs included. A
    // stray file fails the case just as a missing output does.
    std::set<std::string> files_after;  // what the directory holds afterwards
    bool stdout_full = false;           // standard output is /dev/full
    // Further checks on file contents, run last. A case that needs stdin_closed but no check has
    // to pass nullptr here to reach the next field.
    std::function<void(const scratch_dir&, const program_result&)> check = nullptr;
    // Only honoured when stdout_full is false, because the shell branch of run_case does not pass
    // it on.
    bool stdin_closed = false;  // standard input is at its end from the start
};

// A linear congruential generator modulo 2^32, so the same n and seed give the same bytes on every
// run. Bits 16 to 23 of the state form the byte: seed 1 steps to 41C67EA6h, which yields C6h. A
// size of 0 gives an empty string.
std::string garbage(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

// Does not descend into subdirectories and lists a symbolic link under its own name. Files written
// below a subdirectory therefore do not show up in files_after and need a check of their own.
std::set<std::string> dir_entries(const scratch_dir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

// A directory chain below `dir` whose path from `dir` on is about 1,000
// characters; returns it relative to `dir`.
std::string deep_path(const scratch_dir& dir) {
    // The first part adds 90 characters and later ones 91 with their slash, so the loop stops
    // after eleven directories at 90 + 10 * 91 = 1000. Parents are made before children, as
    // create_directory makes one level only. It accepts a directory that is already there, which
    // lets a check call this function again to get the same path back.
    std::string rel;
    while (rel.size() < 1000) {
        rel += (rel.empty() ? "" : "/") + std::string(90, 'p');
        fs::create_directory(dir.file(rel));
    }
    return rel;
}

// The returned function owns copies of its arguments, since it runs long after this call has
// returned. The file name becomes the first program argument and `extra` follows it. Content may
// hold NUL bytes because it travels as a std::string.
auto file_args(std::string name, std::string content, std::vector<std::string> extra = {}) {
    return [=](const scratch_dir& dir) {
        write_file(dir.file(name), content);
        std::vector<std::string> args{name};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
}

// Puts a symbolic link to /dev/full where the program will create its output. On Linux that device
// opens normally and fails writes with "no space left", so the case reaches the write error and
// not the open error. The link stays in the directory, which is why these cases list the output
// name in files_after.
auto full_output(std::string input, std::string content, std::string output, std::vector<std::string> extra = {}) {
    return [=](const scratch_dir& dir) {
        write_file(dir.file(input), content);
        fs::create_symlink("/dev/full", dir.file(output));
        std::vector<std::string> args{input};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
}

// Runs one case in a scratch directory of its own, so cases cannot see each other's files. Inputs
// are prepared first, then the program runs, then status, messages and directory are compared.
void run_case(const std::string& program, const bad_case& c) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::vector<std::string> args = c.prepare(dir);
    program_result r;
    if (c.stdout_full) {
        // The shell receives the program as $0 and the arguments as "$@"; the quotes keep names
        // with spaces in one piece. With exec the program replaces the shell, so the status is the
        // program's own. Its standard output goes to the device and r.out stays empty, so such a
        // case must leave out_has empty.
        std::vector<std::string> sh{"-c", "exec \"$0\" \"$@\" >/dev/full", program};
        sh.insert(sh.end(), args.begin(), args.end());
        r = run_program("/bin/sh", sh, dir.path());
    } else {
        r = run_program(program, args, dir.path(), "", c.stdin_closed);
    }
    // Fatal for this case only: ASSERT returns from run_case, and the loop in the calling test
    // goes on with the next case. A status of 139, for example, is reported as signal 11.
    ASSERT_LT(r.status, 128) << "killed by signal " << r.status - 128 << " (crash or hang)\n" << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << "stdout lacks '" << c.out_has << "':\n" << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << "stderr lacks '" << c.err_has << "':\n" << r.err;
    // Undefined behaviour reports contain this text and by default let the program carry on, so
    // the exit status alone could still look right. The next line looks for the reports of the
    // other sanitizers.
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(dir_entries(dir), c.files_after);
    // Reached even when the EXPECT lines above have failed, so a check may run without the output
    // files it reads.
    if (c.check) c.check(dir, r);
}

// With an extension of four characters, the dot included, the file name comes to 200.
const std::string n196(196, 'n');

// ---------------------------------------------------------------------------

TEST(BadInput, Talma) {
    const std::string hex_nop_di = ":02000000FF8F70\n:00000001FF\n";
    const std::vector<bad_case> cases = {
        {"missing file", [](const scratch_dir&) { return std::vector<std::string>{"nosuch"}; }, 1,
         "source file 'nosuch.asm' open error\n", "", {}},
        {"no arguments and no standard input", [](const scratch_dir&) { return std::vector<std::string>{}; }, 1,
         "Enter source file :no more input\n", "", {}, false, nullptr, true},
        {"a directory as the source", [](const scratch_dir& d) {
             fs::create_directory(d.file("d.asm"));
             return std::vector<std::string>{"d.asm"};
         }, 1, "source file 'd.asm' open error\n", "", {"d.asm"}},
        {"empty file", file_args("e.asm", ""), 0, "Total error(s) =     0", "", {"e.asm", "e.hex", "e.lst"},
         false, [](const scratch_dir& d, const program_result&) {
             EXPECT_EQ(read_file(d.file("e.hex")), ":00000001FF\n");
         }},
        {"70,000 bytes of binary garbage", file_args("g.asm", garbage(70000, 7)), 3, "Total error(s) =", "",
         {"g.asm", "g.hex", "g.lst"}},
        {"NUL bytes inside source lines", file_args("n.asm", std::string("\tNOP\0junk\n\tDI\n\t.B\0YTE 1\n", 24)), 3,
         "opcode error", "", {"n.asm", "n.hex", "n.lst"}, false,
         [](const scratch_dir& d, const program_result&) {
             // The lines after a NUL are still read and placed where they belong.
             EXPECT_NE(read_file(d.file("n.hex")).find(":010001008F6F\n"), std::string::npos);
         }},
        {"CR LF line ends", file_args("c.asm", "\tNOP\r\n\tDI\r\n"), 0, "Total error(s) =     0", "",
         {"c.asm", "c.hex", "c.lst"}, false, [=](const scratch_dir& d, const program_result&) {
             EXPECT_EQ(read_file(d.file("c.hex")), hex_nop_di);
         }},
        {"a line of 10,000 characters", file_args("l.asm", "\tNOP\t;" + std::string(10000, 'x') + "\n\tDI\n"), 0,
         "Total error(s) =     0", "", {"l.asm", "l.hex", "l.lst"}, false,
         [=](const scratch_dir& d, const program_result&) {
             EXPECT_EQ(read_file(d.file("l.hex")), hex_nop_di);  // one statement, one line
             const std::string lst = read_file(d.file("l.lst"));
             EXPECT_EQ(lst.substr(0, lst.find('\n')).size(), 51u + 10000u);
         }},
        {"a single line of 1 MB", file_args("m.asm", std::string(1 << 20, 'A') + "\n"), 0, "Total error(s) =     0",
         "", {"m.asm", "m.hex", "m.lst"}, false, [](const scratch_dir& d, const program_result&) {
             // Read whole: one label (its first 32 characters kept), listed as the raw line.
             const std::string lst = read_file(d.file("m.lst"));
             EXPECT_TRUE(lst == "00001               " + std::string(1 << 20, 'A') + "\n\nTotal error(s) =     0");
         }},
        {"100,000 labels", [](const scratch_dir& d) {
             std::string src;
             for (int i = 0; i < 100000; ++i) src += "LAB" + std::to_string(i) + ":\tNOP\n";
             src += "\tJP\tLAB99999\n";
             write_file(d.file("k.asm"), src);
             return std::vector<std::string>{"k.asm"};
         }, 0, "Total error(s) =     0", "", {"k.asm", "k.hex", "k.lst"}, false,
         [](const scratch_dir& d, const program_result&) {
             EXPECT_NE(read_file(d.file("k.hex")).find(":0386A0008D869F25\n"), std::string::npos);
         }},
        {"object file on /dev/full", full_output("f.asm", "\tNOP\n", "f.hex"), 1, "",
         "object file 'f.hex' write error", {"f.asm", "f.hex"}},  // a failed run leaves no listing
        {"listing file on /dev/full", full_output("f.asm", "\tNOP\n", "f.lst"), 1, "",
         "listing file 'f.lst' write error", {"f.asm", "f.lst"}},
        // The console carries the listing: cut short, it fails the run, and the object file is not made.
        {"console on /dev/full", file_args("f.asm", "\tNOP\n", {"-c"}), 1, "", "standard output write error",
         {"f.asm"}, true},
        {"a name of 200 characters", file_args(n196 + ".asm", "\tNOP\n"), 0, "Total error(s) =     0", "",
         {n196 + ".asm", n196 + ".hex", n196 + ".lst"}},
        {"a path of 1,000 characters", [](const scratch_dir& d) {
             std::string p = deep_path(d) + "/prog.asm";
             write_file(d.file(p), "\tNOP\n");
             return std::vector<std::string>{p};
         }, 0, "Total error(s) =     0", "", {std::string(90, 'p')}, false,
         [](const scratch_dir& d, const program_result&) {
             std::string p = d.file(deep_path(d));
             EXPECT_EQ(read_file(p + "/prog.hex"), ":01000000FF00\n:00000001FF\n");
             EXPECT_TRUE(file_exists(p + "/prog.lst"));
         }},
        {"a name with spaces", file_args("my prog.asm", "\tNOP\n"), 0, "Object file:my prog.hex", "",
         {"my prog.asm", "my prog.hex", "my prog.lst"}},
        {"a dot in a directory name", [](const scratch_dir& d) {
             fs::create_directory(d.file("v1.2"));
             write_file(d.file("v1.2/prog.asm"), "\tNOP\n");
             return std::vector<std::string>{"v1.2/prog.asm"};
         }, 0, "Object file:v1.2/prog.hex", "", {"v1.2"}, false, [](const scratch_dir& d, const program_result&) {
             EXPECT_TRUE(file_exists(d.file("v1.2/prog.hex")));
             EXPECT_TRUE(file_exists(d.file("v1.2/prog.lst")));
         }},
    };
    for (const auto& c : cases) run_case(TALMA_PATH, c);
}

// vendrik and quorra read the same kind of image and share most cases; the
// output file's extension and what the console shows differ.
std::vector<bad_case> image_cases(bool is_vendrik) {
    // The input's extension is replaced by this one, in capitals, so expected names have to match
    // in case too.
    const std::string ext = is_vendrik ? ".ASM" : ".LIS";
    const std::string reset = "; reset start\n";
    // Adds -f, which sends the result to a file. The case for a full console uses file_args
    // without it, and there the program names its output as "-". The helpers here capture by value
    // because the cases outlive this function.
    auto image_file = [=](std::string name, std::string content) {
        return [=](const scratch_dir& d) {
            write_file(d.file(name), content);
            return std::vector<std::string>{name, "-f"};
        };
    };
    // The output of a -f run ends with the reset header when `last` lies below 000Ch.
    auto ends_after_vectors = [=](std::string out_name) {
        return [=](const scratch_dir& d, const program_result&) {
            std::string out = read_file(d.file(out_name));
            // Must be fatal: with a shorter output the subtraction below would wrap around and
            // substr would throw.
            ASSERT_GE(out.size(), reset.size());
            EXPECT_EQ(out.substr(out.size() - reset.size()), reset);
            // Six two-byte vectors fill 0000h to 000Bh. The count is the same for images of 0, 1
            // or 11 bytes, so bytes the file does not supply still get their vector lines.
            EXPECT_EQ(rt::count_lines_with(out, is_vendrik ? "\t.WORD\t" : "00"), 6u);
        };
    };
    // Judges a long output by its size and final newline, not by its contents. It also serves
    // images larger than 64 KiB, which are accepted with status 0.
    auto lists_up_to_ffff = [=](std::string out_name) {
        return [=](const scratch_dir& d, const program_result&) {
            std::string out = read_file(d.file(out_name));
            EXPECT_GT(out.size(), 200000u);
            EXPECT_EQ(out.back(), '\n');
        };
    };
    // Open failures are expected on standard output and write failures on standard error. Garbage
    // ends with status 0 here, unlike in talma's table, since an image may hold any byte values.
    std::vector<bad_case> cases = {
        {"missing file", [](const scratch_dir&) { return std::vector<std::string>{"nosuch.bin", "-f"}; }, 1,
         "File not found [nosuch.bin]\n", "", {}},
        {"a directory as the image", [](const scratch_dir& d) {
             fs::create_directory(d.file("d.bin"));
             return std::vector<std::string>{"d.bin", "-f"};
         }, 1, "File not found [d.bin]\n", "", {"d.bin"}},
        {"empty file", image_file("e.bin", ""), 0, "", "", {"e.bin", "e" + ext}, false, ends_after_vectors("e" + ext)},
        {"binary garbage", image_file("g.bin", garbage(4096, 3)), 0, "", "", {"g.bin", "g" + ext}},
        {"a text file with NUL bytes and CR LF", image_file("t.bin", std::string("\tNOP\0\r\n\tDI\r\n", 12)), 0, "",
         "", {"t.bin", "t" + ext}},
        {"a line of 10,000 characters", image_file("l.bin", std::string(10000, 'x') + "\n"), 0, "", "",
         {"l.bin", "l" + ext}},
        {"a single line of 1 MB", image_file("m.bin", std::string(1 << 20, 'x') + "\n"), 0, "", "",
         {"m.bin", "m" + ext}, false, lists_up_to_ffff("m" + ext)},
        {"output on /dev/full", full_output("f.bin", garbage(4096, 5), "f" + ext, {"-f"}), 1, "",
         "Can't write File [f" + ext + "]", {"f.bin", "f" + ext}},
        {"console on /dev/full", file_args("f.bin", garbage(4096, 5)), 1, "", "Can't write File [-]", {"f.bin"},
         true},
        {"a name of 200 characters", image_file(n196 + ".bin", garbage(100, 1)), 0, "", "",
         {n196 + ".bin", n196 + ext}},
        {"a path of 1,000 characters", [](const scratch_dir& d) {
             std::string p = deep_path(d) + "/prog.bin";
             write_file(d.file(p), garbage(100, 2));
             return std::vector<std::string>{p, "-f"};
         }, 0, "", "", {std::string(90, 'p')}, false, [=](const scratch_dir& d, const program_result&) {
             EXPECT_TRUE(file_exists(d.file(deep_path(d)) + "/prog" + ext));
         }},
        {"a name with spaces", image_file("my prog.bin", garbage(100, 4)), 0, "", "",
         {"my prog.bin", "my prog" + ext}},
        {"a dot in a directory name", [](const scratch_dir& d) {
             fs::create_directory(d.file("v1.2"));
             write_file(d.file("v1.2/prog.bin"), garbage(100, 6));
             return std::vector<std::string>{"v1.2/prog.bin", "-f"};
         }, 0, "", "", {"v1.2"}, false, [=](const scratch_dir& d, const program_result&) {
             EXPECT_TRUE(file_exists(d.file("v1.2/prog" + ext)));
         }},
    };
    // Images of the sizes around the vector table and the address space.
    for (std::size_t size : {0u, 1u, 11u, 12u, 65535u, 65536u, 70000u}) {
        std::string name = "s" + std::to_string(size);
        // The size doubles as the seed, so the images differ in content as well as in length.
        std::string bytes = garbage(size, static_cast<std::uint32_t>(size));
        // Pins the low byte of the last vector, at 000Bh, whatever the generator gave. Index 11
        // exists only from size 12 on.
        if (size == 12) bytes[11] = 0x5A;
        bad_case c{"an image of " + std::to_string(size) + " bytes", image_file(name + ".bin", bytes), 0, "", "", {name + ".bin", name + ext}};
        // Up to 12 bytes nothing lies behind the vector table, so the output must stop at the
        // reset header. The next size tried is 65535, where a full-length output is due.
        if (size <= 12) c.check = ends_after_vectors(name + ext);
        else c.check = lists_up_to_ffff(name + ext);
        cases.push_back(c);
    }
    return cases;
}

// An output file whose name is that of the input (prog.hex for talma,
// prog.ASM for vendrik, prog.LIS for quorra) would wipe the input out: the
// run is refused with the output file's open message, and the input stays.
bad_case output_is_input(const std::string& name, const std::string& content, std::vector<std::string> extra,
                         int status, const std::string& message, std::set<std::string> files) {
    // The refusal is looked for on standard output. `files` should name the input alone, which
    // shows that the refused run left nothing else behind.
    return {"the output file is the input file", file_args(name, content, extra), status, message, "", files,
            false, [=](const scratch_dir& d, const program_result&) {
                EXPECT_EQ(read_file(d.file(name)), content) << "the input was overwritten";
            }};
}

TEST(BadInput, TalmaKeepsASourceNamedLikeItsOutput) {
    // The source keeps its .hex extension, so the object file name derived from it is the same
    // name.
    run_case(TALMA_PATH, output_is_input("prog.hex", "\tNOP\n", {}, 1, "object file 'prog.hex' open error\n",
                                         {"prog.hex"}));
    // The object file is not left behind by the run that refused its listing.
    run_case(TALMA_PATH, output_is_input("prog.lst", "\tNOP\n", {"-s"}, 1, "listing file 'prog.lst' open error\n",
                                         {"prog.lst"}));
}

TEST(BadInput, VendrikKeepsAnImageNamedLikeItsOutput) {
    // Needs -f: without it the result goes to standard output and no file name can collide.
    run_case(VENDRIK_PATH, output_is_input("prog.ASM", garbage(300, 9), {"-f"}, 1, "Can't open File [prog.ASM]\n",
                                           {"prog.ASM"}));
}

TEST(BadInput, QuorraKeepsAnImageNamedLikeItsOutput) {
    run_case(QUORRA_PATH, output_is_input("prog.LIS", garbage(300, 9), {"-f"}, 1, "Can't open File [prog.LIS]\n",
                                          {"prog.LIS"}));
}

TEST(BadInput, Vendrik) {
    for (const auto& c : image_cases(true)) run_case(VENDRIK_PATH, c);
}

TEST(BadInput, Quorra) {
    for (const auto& c : image_cases(false)) run_case(QUORRA_PATH, c);
}

}  // namespace
