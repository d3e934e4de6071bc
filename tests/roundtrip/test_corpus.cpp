// Real Z8 images through vendrik and talma. The generated source cannot
// always come back byte for byte: registers 04h-0Fh are written R4-R15, which
// talma reads as working registers and may encode in a shorter form (moving
// everything behind it), and a target that the trace did not reach, that lies
// inside an instruction or outside the image names a label that the source
// never defines. So the test allows exactly those two causes: every message is
// "operand label undefined" (with "branch out of range" beside it for a
// relative branch, whose undefined target reads as 0), and every instruction
// whose bytes differ from the image names such a register or such a label;
// a vector word naming such a label reads as 0 and carries the message too.
// It prints, per image, how many bytes differ and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "assembler.hpp"
#include "corpus_dir.hpp"
#include "roundtrip_util.hpp"

namespace {

namespace fs = std::filesystem;

struct image_figures {
    std::string name;
    std::size_t size = 0;          // bytes 0000h..last
    std::size_t differ = 0;        // positions in 0000h..last where the object differs
    std::size_t instructions = 0;  // instruction lines of the generated source
    std::size_t shorter = 0;       // instructions talma chose a shorter form for
    std::size_t shrink = 0;        // bytes those shorter forms saved
    std::size_t moved = 0;         // instructions whose target label moved behind a shorter form
    std::size_t working = 0;       // other instructions that name R0-R15 or RR0-RR15 in an 8-bit field
    std::size_t undefined = 0;     // instructions naming a label that is not defined
    std::size_t vectors = 0;       // vector words naming a label that is not defined (they read as 0)
    std::size_t untraced = 0;      // start points vendrik could not trace (its diagnostic lines)
    long first_diff = -1;
    std::size_t agree = 0;  // addresses where quorra and vendrik both print an instruction
};

std::vector<std::uint8_t> bytes_at(const std::vector<std::uint8_t>& image, std::uint16_t adr, std::size_t n) {
    std::vector<std::uint8_t> b;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t a = (adr + k) & 0xFFFF;
        b.push_back(a < image.size() ? image[a] : 0);
    }
    return b;
}

// A register pair below 10h is written RR0-RR15, which talma reads as a
// working pair and places in the group of the latest SRP of the source.
bool names_working_pair(const std::vector<std::uint8_t>& b) {
    const std::uint8_t op = b[0];
    return (op == 0x30 || op == 0x80 || op == 0xA0 || op == 0xD4) && b.size() > 1 && b[1] < 0x10;
}

// The text with every target label replaced by the label's new address.
std::string relocate(const std::string& body, const std::map<std::uint16_t, std::uint16_t>& moved_to) {
    std::string out = body;
    for (std::size_t i = 1; i + 5 <= out.size(); ++i) {
        if (out[i] != 'L' || (out[i - 1] != '\t' && out[i - 1] != ',')) continue;
        unsigned v = 0;
        if (std::sscanf(out.substr(i + 1, 4).c_str(), "%4X", &v) != 1) continue;
        auto it = moved_to.find(static_cast<std::uint16_t>(v));
        if (it != moved_to.end()) out.replace(i + 1, 4, strfmt("%04X", it->second));
    }
    return out;
}

image_figures round_trip_image(const fs::path& img_path, const std::string& starts) {
    image_figures f;
    f.name = img_path.stem().string();
    const std::vector<std::uint8_t> image = rt::to_bytes(read_file(img_path.string()));
    const std::uint16_t last = find_last(image.data(), image.size());
    f.size = last + 1u;

    // Read in place: the scratch directory only holds a link to the image.
    scratch_dir dir;
    fs::create_symlink(fs::absolute(img_path), dir.file("img.bin"));
    std::vector<std::string> args{"img.bin"};
    for (const std::string& s : rt::start_options(starts)) args.push_back(s);
    args.push_back("-f");
    program_result v = run_program(VENDRIK_PATH, args, dir.path());
    EXPECT_EQ(v.status, 0) << v.out;
    f.untraced = rt::count_lines_with(v.out, "memflg[");
    const std::string source = read_file(dir.file("img.ASM"));

    program_result t = run_program(TALMA_PATH, {"img.ASM"}, dir.path());
    const std::string listing = read_file(dir.file("img.lst"));
    const rt::hex_image h = rt::parse_intel_hex(read_file(dir.file("img.hex")));
    EXPECT_TRUE(h.ok) << h.error;

    std::string problem;
    std::vector<rt::placed_line> placed = rt::place_generated_source(source, image, problem);
    EXPECT_EQ(problem, "");
    std::map<std::uint32_t, const rt::placed_line*> by_line;
    for (const auto& p : placed) by_line[p.line] = &p;
    f.instructions = placed.size();

    // quorra lists every address from 000Ch on; where it and vendrik both
    // print an instruction, the texts and notes are the same.
    program_result q = run_program(QUORRA_PATH, {"img.bin"}, dir.path());
    EXPECT_EQ(q.status, 0);
    std::map<std::uint16_t, std::string> quorra_text;
    for (const auto& ql : rt::place_listing(q.out)) quorra_text[ql.address] = ql.body;
    std::size_t disagree = 0;
    for (const auto& p : placed) {
        auto it = quorra_text.find(p.address);
        if (it == quorra_text.end()) continue;
        ++f.agree;
        if (rt::without_label_prefix(p.body) != it->second && ++disagree <= 5)
            ADD_FAILURE() << strfmt("%04X", p.address) << " vendrik '" << p.body << "' quorra '" << it->second << "'";
    }

    const std::vector<rt::listed_line> listed = rt::parse_listing(listing);
    // Where each label of the source ended up in the object.
    std::map<std::uint16_t, std::uint16_t> moved_to;
    {
        std::map<std::uint32_t, std::uint16_t> listed_adr;
        for (const auto& l : listed)
            if (l.has_address) listed_adr[l.line] = l.address;
        std::uint32_t n = 0;
        std::size_t start = 0;
        while (start < source.size()) {
            std::size_t nl = source.find('\n', start);
            if (nl == std::string::npos) nl = source.size();
            ++n;
            unsigned v = 0;
            char colon = 0;
            if (source[start] == 'L' && std::sscanf(source.c_str() + start, "L%4X%c", &v, &colon) == 2 &&
                colon == ':' && listed_adr.count(n))
                moved_to[static_cast<std::uint16_t>(v)] = listed_adr[n];
            start = nl + 1;
        }
    }

    std::size_t failures = 0;
    std::size_t error_lines = 0;
    for (const rt::listed_line& l : listed) {
        bool undefined = false, out_of_range = false;
        for (const std::string& e : l.errors) {
            ++error_lines;
            if (e == "operand label undefined") undefined = true;
            else if (e == "branch out of range") out_of_range = true;
            else if (++failures <= 10) ADD_FAILURE() << "line " << l.line << ": unexpected message " << e;
        }
        if (out_of_range && !undefined && ++failures <= 10)
            ADD_FAILURE() << "line " << l.line << ": branch out of range to a defined label";
        if (l.line >= 2 && l.line <= 7 && l.has_address) {  // the six vector words
            const unsigned k = l.line - 2;
            const unsigned word = image.size() > 2 * k + 1 ? image[2 * k] * 256u + image[2 * k + 1] : 0;
            const unsigned got = l.bytes.size() == 2 ? l.bytes[0] * 256u + l.bytes[1] : 0x10000;
            auto m = moved_to.find(static_cast<std::uint16_t>(word));
            if (m == moved_to.end()) {
                // a label that no line defines: reported, and the word reads as 0
                if (word != 0) ++f.vectors;
                if ((!undefined || got != 0) && ++failures <= 10)
                    ADD_FAILURE() << "vector " << k << strfmt(": %04X reassembles as %04X", word, got)
                                  << (undefined ? "" : " without a message");
                continue;
            }
            if (m->second != got && ++failures <= 10)
                ADD_FAILURE() << "vector " << k << strfmt(": %04X reassembles as %04X", word, got);
        }
        auto it = by_line.find(l.line);
        if (it == by_line.end()) {
            if (!l.errors.empty() && ++failures <= 10) ADD_FAILURE() << "line " << l.line << ": message on a data line";
            continue;
        }
        const rt::placed_line& p = *it->second;
        const std::vector<std::uint8_t> orig = bytes_at(image, p.address, rt::decode_bytes(bytes_at(image, p.address, 3), p.address).len);
        if (undefined) ++f.undefined;
        if (l.bytes.size() < orig.size()) {
            ++f.shorter;
            f.shrink += orig.size() - l.bytes.size();
        }
        if (l.bytes == orig || undefined) continue;
        if (rt::names_working_register(orig) || names_working_pair(orig)) {
            if (l.bytes.size() == orig.size()) ++f.working;
            continue;
        }
        insn back = rt::decode_bytes(l.bytes, l.address);
        if (back.text + back.note == relocate(p.body, moved_to)) {
            ++f.moved;
            continue;
        }
        if (++failures <= 10)
            ADD_FAILURE() << strfmt("%04X '", p.address) << p.body << "' reassembles as '" << back.text << "'";
    }
    EXPECT_EQ(t.status, error_lines ? 3 : 0) << t.out;

    for (std::size_t a = 0; a <= last; ++a) {
        std::uint8_t want = a < image.size() ? image[a] : 0;
        if (h.mem[a] != want) {
            if (f.first_diff < 0) f.first_diff = static_cast<long>(a);
            ++f.differ;
        }
    }
    if (f.shorter == 0 && f.undefined == 0 && f.working == 0 && f.vectors == 0) {
        EXPECT_EQ(f.differ, 0u) << f.name;
    }
    return f;
}

TEST(Corpus, GeneratedSourceReassemblesWithOnlyThePredictedDifferences) {
    const fs::path corpus = corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus_missing(corpus.string());
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".img") images.push_back(e.path());
    std::sort(images.begin(), images.end());
    ASSERT_FALSE(images.empty());

    std::printf("%-16s %6s %6s %6s %7s %5s %5s %7s %9s %7s %8s %10s %14s\n", "image", "bytes", "differ", "insns",
                "shorter", "saved", "moved", "working", "undefined", "vectors", "untraced", "first diff", "same in quorra");
    for (const fs::path& img : images) {
        SCOPED_TRACE(img.filename().string());
        fs::path starts = img;
        starts.replace_extension(".starts");
        image_figures f = round_trip_image(img, read_file(starts.string()));
        std::printf("%-16s %6zu %6zu %6zu %7zu %5zu %5zu %7zu %9zu %7zu %8zu %10s %14zu\n", f.name.c_str(), f.size,
                    f.differ, f.instructions, f.shorter, f.shrink, f.moved, f.working, f.undefined,
                    f.vectors, f.untraced,
                    f.first_diff < 0 ? "-" : strfmt("%04lX", f.first_diff).c_str(), f.agree);
    }
}

}  // namespace
