// quorra end to end, run as a user runs it: banner and usage, messages and
// exit statuses, console and -f listings of small fixtures and of real images.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "corpus_dir.hpp"
#include "run_program.hpp"

namespace {

const std::string banner = "Disassembler for Z8 microprocessor ver1.00 (c) 2026 the Z8 tool set developers\n\n";
const std::string fixtures = std::string(FIXTURES_DIR) + "/lister";

program_result quorra(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run_program(QUORRA_PATH, args, cwd, "", true);
}

std::size_t count_lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(QuorraRun, UsageWithoutArguments) {
    const program_result r = quorra({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner +
                         "usage: quorra file.bin [-r|rp-value] [-f]\n\n"
                         "\tnn : set value to RegisterPointer offset\n"
                         "\t-r : load SRP instruction value to offset\n"
                         "\t-f : disassemble list to file.lis\n\n"
                         "\tif RP offset specified, R16 -> R0 etc(when RP=10h)\n");
}

TEST(QuorraRun, FileNotFoundOrUnreadable) {
    scratch_dir dir;
    program_result r = quorra({dir.file("missing.bin"), "-f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "File not found [" + dir.file("missing.bin") + "]\n");
    EXPECT_FALSE(file_exists(dir.file("missing.LIS")));

    // A directory opens but cannot be read as an image.
    ASSERT_EQ(mkdir(dir.file("rom.d").c_str(), 0755), 0);
    r = quorra({dir.file("rom.d"), "-f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "File not found [" + dir.file("rom.d") + "]\n");
    EXPECT_FALSE(file_exists(dir.file("rom.LIS")));
}

TEST(QuorraRun, ConsoleListingOfFixture) {
    const program_result r = quorra({fixtures + "/sample.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + read_file(fixtures + "/sample.lis"));
    EXPECT_EQ(r.err, "");

    // A start value and SRP tracking; "-f" as a fourth argument is ignored.
    const program_result rp = quorra({fixtures + "/sample.bin", "10", "-r", "-f"});
    EXPECT_EQ(rp.status, 0);
    EXPECT_EQ(rp.out, banner + read_file(fixtures + "/sample_rp10_r.lis"));
    EXPECT_EQ(quorra({fixtures + "/sample.bin", "-r", "10"}).out, rp.out);
    EXPECT_EQ(quorra({fixtures + "/sample.bin", "-x"}).out, r.out);
}

TEST(QuorraRun, FileListingNamesAndContents) {
    scratch_dir dir;
    const std::string image = read_file(fixtures + "/sample.bin");
    const std::string expected = read_file(fixtures + "/sample.lis");
    struct item {
        const char* image_name;
        const char* lis_name;
    } const items[] = {{"prog.bin", "prog.LIS"}, {"a.b.bin", "a.LIS"}, {"prog", "prog.LIS"},
                       // a hidden file's leading dot starts no extension, as in talma
                       {".rom.bin", ".rom.LIS"}, {".rom", ".rom.LIS"}};
    for (const item& i : items) {
        write_file(dir.file(i.image_name), image);
        const program_result r = quorra({i.image_name, "-f"}, dir.path());
        EXPECT_EQ(r.status, 0) << i.image_name;
        EXPECT_EQ(r.out, banner) << i.image_name;  // nothing but the banner on the console
        EXPECT_EQ(read_file(dir.file(i.lis_name)), expected) << i.image_name;
    }

    // A dot in a directory name is not cut; the listing goes beside the image.
    std::filesystem::create_directories(dir.file("my.roms"));
    std::filesystem::create_directories(dir.file("work"));
    write_file(dir.file("my.roms/rom.bin"), image);
    EXPECT_EQ(quorra({"../my.roms/rom.bin", "-F"}, dir.file("work")).status, 0);
    EXPECT_EQ(read_file(dir.file("my.roms/rom.LIS")), expected);

    // An existing listing is replaced, not appended to.
    write_file(dir.file("prog.LIS"), std::string(5000, 'x'));
    quorra({"prog.bin", "-f"}, dir.path());
    EXPECT_EQ(read_file(dir.file("prog.LIS")), expected);
}

TEST(QuorraRun, ListingFileCannotBeCreated) {
    scratch_dir dir;
    write_file(dir.file("prog.bin"), read_file(fixtures + "/sample.bin"));
    ASSERT_EQ(mkdir(dir.file("prog.LIS").c_str(), 0755), 0);  // a directory stands in the way
    const program_result r = quorra({"prog.bin", "-f"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Can't open File [prog.LIS]\n");
}

TEST(QuorraRun, ListingFileNeverReplacesTheImage) {
    // The image's own name gives the listing's name: it is refused, not overwritten.
    scratch_dir dir;
    const std::string image = read_file(fixtures + "/sample.bin");
    write_file(dir.file("prog.LIS"), image);
    const program_result r = quorra({"prog.LIS", "-f"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Can't open File [prog.LIS]\n");
    EXPECT_EQ(read_file(dir.file("prog.LIS")), image);
}

TEST(QuorraRun, WriteErrorsAreReported) {
    if (!file_exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The sample's listing fails when it is written at the end, that of a
    // full 64 KiB image already while it is produced: one message either way.
    for (const std::string& image : {read_file(fixtures + "/sample.bin"), std::string(65536, '\x01')}) {
        scratch_dir dir;
        write_file(dir.file("prog.bin"), image);
        ASSERT_EQ(symlink("/dev/full", dir.file("prog.LIS").c_str()), 0);
        program_result r = quorra({"prog.bin", "-f"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Can't write File [prog.LIS]\n") << image.size();

        r = run_program("/bin/sh", {"-c", std::string("\"$0\" \"$1\" >/dev/full"), QUORRA_PATH, dir.file("prog.bin")},
                        "", "", true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Can't write File [-]\n") << image.size();
    }
}

TEST(QuorraRun, ImagesOfUnusualSizes) {
    scratch_dir dir;
    // Empty: the vectors read FFFFh, no instruction.
    write_file(dir.file("empty.bin"), "");
    program_result r = quorra({dir.file("empty.bin")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_lines(r.out), 2u + 8u);
    EXPECT_NE(r.out.find("0000 FFFF\t.WORD\tFFFF\t;IRQ0: DAV0,IRQ0\n"), std::string::npos);

    // Larger than the 64 KiB program memory: the bytes after FFFFh are no part
    // of the image, so the listing ends at the last significant byte below
    // 10000h and never wraps back to 0000h. The console says so, as vendrik's does.
    const std::string oversize = "Image larger than 64 KiB: bytes past FFFFh ignored\n";
    std::string big(0x10000, '\xFF');
    big[0xFFFE] = '\xD6';                   // CALL at FFFEh, operands FFh, then past the image
    write_file(dir.file("full.bin"), big);  // exactly 64 KiB: no message
    r = quorra({dir.file("full.bin")});
    EXPECT_EQ(r.out.find("Image larger"), std::string::npos);
    const std::string listing = r.out.substr(banner.size());
    big += std::string(0x100, '\x8F');      // significant, but beyond the image
    write_file(dir.file("big.bin"), big);
    r = quorra({dir.file("big.bin")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + oversize + listing);
    EXPECT_EQ(count_lines(listing), 8u + (0xFFFE - 0x000C + 1));
    const std::string last_line = "\nFFFE D6FFFF\tCALL\tFFFF\n";
    EXPECT_EQ(r.out.substr(r.out.size() - last_line.size()), last_line);
    r = quorra({"big.bin", "-f"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + oversize);
    EXPECT_EQ(read_file(dir.file("big.LIS")), listing);
}

TEST(QuorraRun, CorpusImages) {
    const std::string corpus = corpus_dir();
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << corpus_missing(corpus);
    scratch_dir dir;
    int listed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".bin" && ext != ".img")
            continue;
        const std::string path = entry.path().string();
        const std::string bytes = read_file(path);
        SCOPED_TRACE(path);

        const program_result console = quorra({path});
        ASSERT_EQ(console.status, 0);
        ASSERT_EQ(console.out.rfind(banner, 0), 0u);
        const std::string listing = console.out.substr(banner.size());

        // One line per instruction, each starting where the one before ended,
        // the last one beginning at or before the last significant byte.
        std::size_t last = 0;
        for (std::size_t a = bytes.size(); a > 0; --a)
            if (bytes[a - 1] != '\0' && bytes[a - 1] != '\xFF') {
                last = a - 1;
                break;
            }
        std::size_t expect_adr = 0x000C, line_start = 0, insn_lines = 0, last_adr = 0;
        while (line_start < listing.size()) {
            const std::size_t end = listing.find('\n', line_start);
            ASSERT_NE(end, std::string::npos);
            const std::string line = listing.substr(line_start, end - line_start);
            line_start = end + 1;
            if (line[0] == ';' || line.find("\t.WORD\t") != std::string::npos)
                continue;
            const std::size_t adr = std::stoul(line.substr(0, 4), nullptr, 16);
            ASSERT_EQ(adr, expect_adr) << line;
            const std::size_t tab = line.find('\t');
            const std::size_t nbytes = line.substr(5, tab - 5).find(' ');
            const std::size_t len = (nbytes == std::string::npos ? 6 : nbytes) / 2;
            ASSERT_GE(len, 1u);
            ASSERT_EQ(line.substr(5, 2 * len), [&] {
                std::string hex;
                for (std::size_t i = 0; i < len; ++i) {
                    static const char d[] = "0123456789ABCDEF";
                    const unsigned b = adr + i < bytes.size() ? static_cast<unsigned char>(bytes[adr + i]) : 0xFF;
                    hex += d[b >> 4];
                    hex += d[b & 0xF];
                }
                return hex;
            }()) << line;
            last_adr = adr;
            expect_adr += len;
            ++insn_lines;
        }
        if (last >= 0x000C) {
            EXPECT_LE(last_adr, last);
            EXPECT_GT(expect_adr, last);  // the last instruction reaches past `last`
            EXPECT_GT(insn_lines, 0u);
        }

        // -f writes the same listing to the file and only the banner to the console.
        const std::string copy_name = dir.file("image" + ext);
        ASSERT_EQ(symlink(path.c_str(), copy_name.c_str()), 0);  // read in place
        const program_result file = quorra({copy_name, "-f"});
        EXPECT_EQ(file.status, 0);
        EXPECT_EQ(file.out, banner);
        EXPECT_EQ(read_file(dir.file("image.LIS")), listing);
        std::filesystem::remove(copy_name);
        ++listed;
    }
    EXPECT_GT(listed, 0);
}

}  // namespace
