// The messages of vendrik's and quorra's command lines: a -l value that is
// missing or no address stops the run (stderr, status 1, nothing but the
// banner on standard output); -l takes its value from the next argument
// too; a -s value that is dropped or cut, a bare word after a lone -s,
// quorra's ignored arguments, a run with no start point and a file that
// breaks off as Intel HEX are warnings on stderr, with standard output and
// status what they are without the warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string vendrik_banner =
    "Source generater for Z8 microprocessor ver1.10 (c) 2026 the Z8 tool set developers\n\n";
const std::string quorra_banner = "Disassembler for Z8 microprocessor ver1.00 (c) 2026 the Z8 tool set developers\n\n";

struct option_case {
    bool quorra;
    std::vector<std::string> args;  // after the image's name
    int status;
    std::string err;
    // The arguments of a run whose standard output this one's equals, or
    // none for an error (the banner alone).
    std::vector<std::string> same_as;
    bool error = false;
    std::string image = "rom.bin";
};

const option_case cases[] = {
    // -l for both programs: the next argument, and the values that are no address.
    {false, {"-l", "0800"}, 0, "rom.bin: warning: no start point lies in the loaded image: give -s, ENTRY or -a\n",
     {"-l0800"}},
    {true, {"-l", "0800", "-r"}, 0, "", {"-l0800", "-r"}},
    {false, {"-l10000"}, 1, "-l: '10000' is no load address (hexadecimal, 0000 to FFFF)\n", {}, true},
    {false, {"-l0x800"}, 1, "-l: '0x800' is no load address (hexadecimal, 0000 to FFFF)\n", {}, true},
    {false, {"-s0800", "-lzz"}, 1, "-l: 'zz' is no load address (hexadecimal, 0000 to FFFF)\n", {}, true},
    {false, {"-l"}, 1, "-l: the load address is missing\n", {}, true},
    {true, {"-l10000"}, 1, "-l: '10000' is no load address (hexadecimal, 0000 to FFFF)\n", {}, true},
    {true, {"-l0x800"}, 1, "-l: '0x800' is no load address (hexadecimal, 0000 to FFFF)\n", {}, true},
    {true, {"-lzz"}, 1, "-l: 'zz' is no load address (hexadecimal, 0000 to FFFF)\n", {}, true},
    {true, {"-r", "-l"}, 1, "-l: the load address is missing\n", {}, true},
    // -s: the start address as read, or none.
    {false, {"-s"}, 0, "-s: warning: gives no start address and is ignored\n", {}},
    {false, {"-sQ"}, 0, "-sQ: warning: gives no start address and is ignored\n", {}},
    {false, {"-s0x20"}, 0, "-s0x20: warning: is read as the start address 0000h (the hexadecimal digits before 'x')\n",
     {"-s0000"}},
    {false, {"-s10020"}, 0, "-s10020: warning: is read as the start address 0020h (cut to 16 bits)\n", {"-s0020"}},
    {false, {"-s000001", "-s0001h"}, 0, "", {"-s0001"}},
    {false, {"-s", "10"}, 0,
     "-s: warning: gives no start address and is ignored\n"
     "10: warning: read as the register-pointer value 10h, not as a start address (write -s10)\n",
     {"10"}},
    // quorra's ignored arguments.
    {true, {"-r", "10", "E0"}, 0, "E0: warning: quorra reads two arguments besides -l and -i, ignored\n", {"-r", "10"}},
    {true, {"-x"}, 0, "-x: warning: an option quorra does not know, ignored\n", {}},
    {true, {"zz", "-r"}, 0, "zz: warning: no register-pointer value (hexadecimal digits first), ignored\n", {"-r"}},
    // A file that begins as Intel HEX and breaks off: read as raw.
    {false, {"-s0100"}, 0,
     "bad.hex:2: warning: byte count does not match the record: the file is read as a raw image, not as Intel HEX\n",
     {}, false, "bad.hex"},
    {true, {}, 0,
     "bad.hex:2: warning: byte count does not match the record: the file is read as a raw image, not as Intel HEX\n",
     {}, false, "bad.hex"},
};

TEST(OptionMessages, OnStandardErrorWithTheRunAsWithoutThem) {
    scratch_dir dir;
    write_file(dir.file("rom.bin"), std::string("\xFF\xAF", 2));
    write_file(dir.file("bad.hex"), ":020100000102FA\n:02010200AF\n");
    for (const option_case& c : cases) {
        const std::string program = c.quorra ? QUORRA_PATH : VENDRIK_PATH;
        std::vector<std::string> args{c.image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_result r = run_program(program, args, dir.path(), "", true);
        std::string what = c.quorra ? "quorra" : "vendrik";
        for (const std::string& a : c.args) what += " " + a;
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err) << what;
        if (c.error) {
            EXPECT_EQ(r.out, c.quorra ? quorra_banner : vendrik_banner) << what;
            continue;
        }
        std::vector<std::string> plain{c.image};
        plain.insert(plain.end(), c.same_as.begin(), c.same_as.end());
        const program_result p = run_program(program, plain, dir.path(), "", true);
        EXPECT_EQ(r.out, p.out) << what;
    }
}

}  // namespace
