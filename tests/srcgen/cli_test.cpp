// vendrik as a user runs it: the command line, its messages, the .ASM file
// and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "run_program.hpp"

namespace {

// The tests that compare the console text whole put this banner in front, blank line included, so
// a change to its wording has to be made here too. The -e row in FurtherArguments repeats its last
// word and blank line on its own and must change with it.
const std::string banner = "Source generater for Z8 microprocessor ver1.10 (c) 2026 the Z8 tool set developers\n\n";
const std::string fixtures = std::string(FIXTURES_DIR) + "/srcgen/";

// Six big-endian vectors of 000Ch fill 0000h to 000Bh, so whatever a test appends begins at 000Ch,
// the address the vectors lead to.
std::string vectors_000c() {
    std::string v;
    // Each entry is built with an explicit length of 2, because a plain literal would end at its
    // leading zero byte.
    for (int k = 0; k < 6; ++k)
        v += std::string("\x00\x0C", 2);
    return v;
}

// Relative names in the arguments are taken from `cwd`, and the .ASM file is written beside the
// image, so tests with -f pass their scratch directory here.
program_result vendrik(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run_program(VENDRIK_PATH, args, cwd, "", true);
}

TEST(VendrikCli, NoArgumentShowsTheUsage) {
    const program_result r = vendrik({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner +
                         "usage: vendrik file.bin [-r|rp-value] [-f] [-sXXXX]...\n\n"
                         "\tnn : set value to RegisterPointer offset\n"
                         "\t-r : load SRP instruction value to offset\n"
                         "\t-f : generate source to file.asm\n"
                         "\t-sXXXX : start address of code segment\n\n"
                         "\tif RP offset specified, R16 -> R0 etc(when RP=10h)\n");
}

TEST(VendrikCli, AMissingOrUnreadableImageIsReportedBeforeTheOptions) {
    scratch_dir dir;
    // A missing file, a directory and a name that looks like an option: the first argument is
    // taken as the image name even when it begins with a dash.
    for (const std::string& name : {dir.file("none.bin"), dir.path(), std::string("-x")}) {
        // -q is there to catch a wrong order: were the options examined first, an "Unknown option"
        // line would break the exact comparison below.
        const program_result r = vendrik({name, "-q", "-f"});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, banner + "File not found [" + name + "]\n") << name;
    }
}

TEST(VendrikCli, TheWorkedExampleOnTheConsoleAndInAFile) {
    const std::string expected = read_file(fixtures + "worked.asm");
    // With an empty expectation the comparison below would pass for a program that prints only its
    // banner.
    ASSERT_FALSE(expected.empty());
    const program_result console = vendrik({fixtures + "worked.bin"});
    EXPECT_EQ(console.status, 0);
    EXPECT_EQ(console.out, banner + expected);

    scratch_dir dir;
    // The image is copied first because the .ASM file lands beside it, which would otherwise be
    // the fixtures directory.
    write_file(dir.file("worked.bin"), read_file(fixtures + "worked.bin"));
    // The capital F also checks that the option is accepted in either case.
    const program_result file = vendrik({"worked.bin", "-F"}, dir.path());
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.out, banner + "Input  file:[worked.bin]\nOutput file:[worked.ASM]\n");
    EXPECT_EQ(read_file(dir.file("worked.ASM")), expected);
}

TEST(VendrikCli, TheAsmNameComesFromTheLastPathComponent) {
    scratch_dir dir;
    ::mkdir(dir.file("v1.2").c_str(), 0755);
    // The name is cut at the first dot of the last component, not at the last one: a.b.bin gives
    // a.ASM. A dot in a directory name does not count, so v1.2/prog keeps its whole path and gains
    // .ASM.
    const struct {
        std::string image, asm_name;
    } cases[] = {
        {"prog.bin", "prog.ASM"},
        {"a.b.bin", "a.ASM"},
        {"prog", "prog.ASM"},
        {"v1.2/prog", "v1.2/prog.ASM"},
        {"v1.2/rom.img", "v1.2/rom.ASM"},
        {std::string(120, 'n') + ".bin", std::string(120, 'n') + ".ASM"},
        // a hidden file's leading dot starts no extension, as in talma
        {".rom.bin", ".rom.ASM"},
        {"v1.2/.rom", "v1.2/.rom.ASM"},
    };
    for (const auto& c : cases) {
        write_file(dir.file(c.image), vectors_000c() + "\xAF");
        const program_result r = vendrik({c.image, "-f"}, dir.path());
        EXPECT_EQ(r.status, 0) << c.image;
        EXPECT_EQ(r.out, banner + "Input  file:[" + c.image + "]\nOutput file:[" + c.asm_name + "]\n");
        EXPECT_NE(read_file(dir.file(c.asm_name)).find("L000C:\tRET\n"), std::string::npos) << c.asm_name;
    }
}

TEST(VendrikCli, AnOutputFileThatCannotBeOpened) {
    scratch_dir dir;
    write_file(dir.file("prog.bin"), vectors_000c() + "\xAF");
    ::mkdir(dir.file("prog.ASM").c_str(), 0755);  // a directory of that name
    // The directory makes the open fail, yet both name lines are still expected ahead of the
    // error.
    const program_result r = vendrik({"prog.bin", "-f"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Input  file:[prog.bin]\nOutput file:[prog.ASM]\nCan't open File [prog.ASM]\n");
}

// An image named like its own output would be overwritten: refused, and the
// image stays as it was (also when reached through another name).
TEST(VendrikCli, AnImageNamedLikeItsOutputIsKept) {
    scratch_dir dir;
    const std::string image = vectors_000c() + "\xAF";
    write_file(dir.file("prog.ASM"), image);
    ASSERT_EQ(::symlink("prog.ASM", dir.file("other.bin").c_str()), 0);
    ASSERT_EQ(::symlink("prog.ASM", dir.file("other.ASM").c_str()), 0);
    // The second name differs from its output, other.ASM, but both links lead to prog.ASM.
    // Comparing the two names as text would not notice that; the files themselves have to be
    // compared.
    for (const std::string& name : {std::string("prog.ASM"), std::string("other.bin")}) {
        const std::string out_name = name == "prog.ASM" ? "prog.ASM" : "other.ASM";
        const program_result r = vendrik({name, "-f"}, dir.path());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, banner + "Input  file:[" + name + "]\nOutput file:[" + out_name + "]\nCan't open File [" +
                             out_name + "]\n");
        // Checked after each run, so a run that emptied or rewrote the image is reported under its
        // own name.
        EXPECT_EQ(read_file(dir.file("prog.ASM")), image) << name;
    }
}

TEST(VendrikCli, WriteErrorsAreReported) {
    if (!file_exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // A short source fails when it is written at the end, a long one (64 KiB
    // of .ASCII lines) already while it is produced: one message either way.
    std::string big = vectors_000c() + "\xAF";
    big.resize(65536, 'A');
    for (const std::string& image : {vectors_000c() + "\xAF", big}) {
        scratch_dir dir;
        write_file(dir.file("prog.bin"), image);
        // The output name leads to /dev/full, which can be opened but fails writes as a full disk
        // does.
        ASSERT_EQ(::symlink("/dev/full", dir.file("prog.ASM").c_str()), 0);
        const program_result file = vendrik({"prog.bin", "-f"}, dir.path());
        EXPECT_EQ(file.status, 1);
        // The error text is compared whole, so a second message for the same failure would show up
        // here.
        EXPECT_EQ(file.err, "Can't write File [prog.ASM]\n") << image.size();

        // A shell is needed to send standard output itself to /dev/full; the message then names
        // the console as "-".
        const program_result console = run_program(
            "/bin/sh", {"-c", std::string("'") + VENDRIK_PATH + "' prog.bin >/dev/full"}, dir.path(), "", true);
        EXPECT_EQ(console.status, 1);
        EXPECT_EQ(console.err, "Can't write File [-]\n") << image.size();
    }
}

// The register-pointer value, start points, exact mode and unknown options, each acting
// as it is examined. 000Ch: LD R4,15h; RET; 0100h and 0200h: RET.
TEST(VendrikCli, FurtherArguments) {
    scratch_dir dir;
    std::string image = vectors_000c() + "\x48\x15\xAF";
    // The size of 201h makes 0200h the last byte of the image, so the start point given there is
    // its very end.
    image.resize(0x201, '\0');
    image[0x100] = '\xAF';
    image[0x200] = '\xAF';
    write_file(dir.file("p.bin"), image);
    // Operand 15h is R21 without a register pointer. With the pointer at 10h it lies in the group
    // 10h to 1Fh and is written R5, since 15h - 10h = 5. The value 110 gives the same result as
    // 10.
    const struct {
        std::vector<std::string> args;
        std::string has, lacks;
    } cases[] = {
        {{}, "L000C:\tLD\tR4,R21\n", "L0100"},
        {{"10"}, "L000C:\tLD\tR4,R5\n", ""},
        {{"110"}, "L000C:\tLD\tR4,R5\n", ""},
        {{"xyz"}, "L000C:\tLD\tR4,R21\n", ""},
        {{"10", "xyz"}, "L000C:\tLD\tR4,R5\n", ""},
        {{"30", "1f"}, "L000C:\tLD\tR4,R21\n", ""},
        {{"-S0100", "-s200"}, "L0100:\tRET\n", ""},
        {{"-S0100", "-s200"}, "L0200:\tRET\n", ""},
        {{"-sQ"}, "; L000F:\n", "L0"},
        {{"-x", "10"}, "Unknown option 'x'\n; irq vector\n", ""},
        {{"-"}, "Unknown option ''\n", ""},
        {{"-e"}, "developers\n\n; exact source: talma -r assembles it to the image's bytes\n; irq vector\n", ""},
        {{"-E", "10", "-r"}, "L000C:\tLD\tr4,R21\n", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"p.bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_result r = vendrik(args, dir.path());
        const std::string what = testing::PrintToString(c.args);
        // Arguments that are not understood do not fail the run: the status stays 0 even for the
        // unknown options.
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_NE(r.out.find(c.has), std::string::npos) << what << "\n" << r.out;
        if (!c.lacks.empty()) {
            // The search begins behind the marker line, whose length is the 9, because labels such
            // as L000C properly stand before it.
            EXPECT_EQ(r.out.find(c.lacks, r.out.find("; L000F:\n") + 9), std::string::npos) << what << "\n" << r.out;
        }
    }
}

TEST(VendrikCli, AnImageLargerThanTheAddressSpace) {
    scratch_dir dir;
    // 000Ch: RET; then one 8Eh and D6h up to the end: three-byte data steps,
    // the last of which begins at FFFEh and so holds two bytes only.
    std::string image = vectors_000c() + "\xAF\x8E";
    image.resize(65536 + 10, '\xD6');
    write_file(dir.file("big.bin"), image);
    const program_result r = vendrik({"big.bin", "-f"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner +
                         "Input  file:[big.bin]\nOutput file:[big.ASM]\n"
                         "Image larger than 64 KiB: bytes past FFFFh ignored\n");
    const std::string source = read_file(dir.file("big.ASM"));
    const std::string tail = "\t.BYTE\t0D6h\n\t.BYTE\t0D6h\n";
    // Without this check a short source would make the unsigned subtraction below wrap, and substr
    // would throw.
    ASSERT_GT(source.size(), tail.size());
    EXPECT_EQ(source.substr(source.size() - tail.size()), tail);
    // The count finds both lost bytes and a wrap to the start. From 000Eh there are 21840 full
    // steps of three lines, then the two lines of the step at FFFEh: 65522 in all.
    std::size_t d6_lines = 0;
    for (std::size_t at = source.find("0D6h"); at != std::string::npos; at = source.find("0D6h", at + 1))
        ++d6_lines;
    EXPECT_EQ(d6_lines, 0x10000u - 0x0E);  // 000Eh to FFFFh, nothing from 0000h again

    // Exactly 65536 bytes still fit, the last one at FFFFh, so the message must not appear.
    image.resize(65536);
    write_file(dir.file("full.bin"), image);
    const program_result full = vendrik({"full.bin"}, dir.path());
    EXPECT_EQ(full.out.find("Image larger"), std::string::npos);
}

// The diagnostic line of an untraced start point goes to the console, also
// with -f, while the source defines the label where it stands.
TEST(VendrikCli, TheDiagnosticLineGoesToTheConsole) {
    scratch_dir dir;
    write_file(dir.file("d.bin"), vectors_000c() + "\xAF\x4E\x4F\x4E");
    // The start point 0Eh falls on the O of the text NON at 000Dh to 000Fh, so the string has to
    // be split there to make room for the label.
    const program_result r = vendrik({"d.bin", "-f", "-s0E"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Input  file:[d.bin]\nOutput file:[d.ASM]\nmemflg[adr+i]=80\n");
    EXPECT_NE(read_file(dir.file("d.ASM")).find("\t.ASCII\t'N'\nL000E:\n\t.ASCII\t'ON'\n"), std::string::npos);
}

TEST(VendrikCli, AnEmptyImage) {
    scratch_dir dir;
    write_file(dir.file("e.bin"), "");
    const program_result r = vendrik({"e.bin"}, dir.path());
    EXPECT_EQ(r.status, 0);
    // With no bytes to read, the vectors count as 0000h and each names L0000. No code or data
    // follows the reset heading, and the run still succeeds.
    std::string expected = banner + "; irq vector\n";
    for (const char* note : {"\t;IRQ0: DAV0,IRQ0", "\t;IRQ1: DAV1,IRQ1", "\t;IRQ2: DAV2,IRQ2,Tin",
                             "\t;IRQ3: SERIAL IN,IRQ3", "\t;IRQ4: T0,SERIAL OUT", "\t;IRQ5: T1"})
        expected += std::string("\t.WORD\tL0000") + note + "\n";
    EXPECT_EQ(r.out, expected + "; reset start\n");
}

}  // namespace
