// The generated source goes back through talma: it assembles, the only
// complaints are about labels that the source names but cannot define
// (targets that were never traced), and where no register form can come out
// shorter the object holds the image's own bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "corpus_dir.hpp"
#include "run_program.hpp"

namespace {

std::string vectors_000c() {
    std::string v;
    for (int k = 0; k < 6; ++k)
        v += std::string("\x00\x0C", 2);
    return v;
}

std::string bytes(std::initializer_list<unsigned> list) {
    std::string b;
    for (unsigned v : list)
        b += static_cast<char>(v);
    return b;
}

// The bytes of an Intel HEX file, from address 0000h, gaps as 00h.
std::string hex_bytes(const std::string& hex) {
    std::string bytes;
    std::istringstream lines(hex);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        const auto byte_at = [&](std::size_t i) { return static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16)); };
        const unsigned count = byte_at(1), adr = byte_at(3) * 256 + byte_at(5), type = byte_at(7);
        if (type != 0)
            continue;
        if (bytes.size() < adr + count)
            bytes.resize(adr + count, '\0');
        for (unsigned i = 0; i < count; ++i)
            bytes[adr + i] = static_cast<char>(byte_at(9 + 2 * i));
    }
    return bytes;
}

struct assembly {
    int vendrik_status = -1;
    int talma_status = -1;
    std::string vendrik_out;
    std::string source;
    std::string object;                                  // the assembled bytes
    std::vector<std::pair<unsigned, std::string>> errors;  // line number, message
};

// Runs vendrik -f on `image_path` (given as a name in `dir`) and talma on the result.
assembly generate_and_assemble(const scratch_dir& dir, const std::string& image_name,
                               const std::vector<std::string>& options) {
    assembly a;
    std::vector<std::string> args{image_name, "-f"};
    args.insert(args.end(), options.begin(), options.end());
    const program_result v = run_program(VENDRIK_PATH, args, dir.path(), "", true);
    a.vendrik_status = v.status;
    a.vendrik_out = v.out;
    const std::string stem = image_name.substr(0, image_name.find('.'));
    a.source = read_file(dir.file(stem + ".ASM"));
    const program_result t = run_program(TALMA_PATH, {stem + ".ASM", "-o"}, dir.path(), "", true);
    a.talma_status = t.status;
    a.object = hex_bytes(read_file(dir.file(stem + ".hex")));
    static const std::regex error_line(R"(^(\d+)  \*\*\*\*\* (.*)$)");
    std::istringstream lines(t.out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_match(line, m, error_line))
            a.errors.emplace_back(static_cast<unsigned>(std::stoul(m[1])), m[2]);
    return a;
}

// Every error must be on a line that names a label the source does not
// define: "operand label undefined", and for a relative branch to it also
// "branch out of range" (the undefined target counts as 0000h).
void expect_only_undefined_labels(const assembly& a, const std::string& what) {
    std::vector<std::string> source_lines;
    std::set<std::string> defined;
    std::istringstream lines(a.source);
    std::string line;
    static const std::regex label_def(R"(^(L[0-9A-F]{4}):)");
    std::smatch m;
    while (std::getline(lines, line)) {
        source_lines.push_back(line);
        if (std::regex_search(line, m, label_def))
            defined.insert(m[1]);
    }
    EXPECT_TRUE(a.talma_status == 0 || a.talma_status == 3) << what << " talma status " << a.talma_status;
    static const std::regex label_use(R"(\tL[0-9A-F]{4}\b|,L[0-9A-F]{4}\b)");
    for (const auto& [no, message] : a.errors) {
        EXPECT_TRUE(message == "operand label undefined" || message == "branch out of range")
            << what << " line " << no << ": " << message;
        ASSERT_GE(no, 1u);
        ASSERT_LE(no, source_lines.size()) << what;
        const std::string& src = source_lines[no - 1];
        bool names_undefined = false;
        for (std::sregex_iterator it(src.begin(), src.end(), label_use), end; it != end; ++it)
            names_undefined |= defined.count(it->str().substr(1)) == 0;
        EXPECT_TRUE(names_undefined) << what << " line " << no << " names only defined labels: " << src;
    }
    const auto undefined_reported = [&](unsigned no) {
        return std::any_of(a.errors.begin(), a.errors.end(),
                           [&](const auto& e) { return e.first == no && e.second == "operand label undefined"; });
    };
    for (const auto& [no, message] : a.errors)
        if (message == "branch out of range") {
            EXPECT_TRUE(undefined_reported(no)) << what << " line " << no << ": a branch to a defined label";
        }
}

TEST(VendrikReassembly, TheWorkedExampleByteForByte) {
    scratch_dir dir;
    const std::string image = read_file(std::string(FIXTURES_DIR) + "/srcgen/worked.bin");
    write_file(dir.file("worked.bin"), image);
    const assembly a = generate_and_assemble(dir, "worked.bin", {});
    EXPECT_EQ(a.vendrik_status, 0);
    EXPECT_EQ(a.talma_status, 0);
    EXPECT_TRUE(a.errors.empty());
    EXPECT_EQ(a.object, image);
}

// Small images whose registers stay out of 04h-0Fh, so that talma has no
// shorter form to choose: the object is the image itself, zero-extended
// over the last step's bytes past the end.
TEST(VendrikReassembly, SmallImagesComeBackByteForByte) {
    const std::string forty_five = "The quick brown fox's jumps: 'over' the dog!!";
    const struct {
        const char* name;
        std::string image;
        std::vector<std::string> options;
    } cases[] = {
        {"data between code", vectors_000c() + bytes({0x8B, 0x02, 0x41, 0x42, 0xAF, 0x43, 0x44, 0xAF}), {"-s13"}},
        {"45 characters with apostrophes", vectors_000c() + "\xAF" + forty_five + "\xAF", {"-s3A"}},
        {"bytes that are not printable", vectors_000c() + bytes({0xAF, 0x0D, 0x0A, 0x7F, 0x00, 0x20, 0xAF}), {"-s12"}},
        {"a jump to an invalid opcode defines its label in the data", vectors_000c() + bytes({0x8D, 0x00, 0x0F, 0xF7, 0x41, 0x42}), {}},
        {"a start point inside an instruction", vectors_000c() + bytes({0xE6, 0xAF, 0xAF, 0xAF}), {"-s0D"}},
        {"control registers", vectors_000c() + bytes({0xE6, 0xFF, 0x80, 0xE4, 0xFE, 0xFF, 0x31, 0x70, 0xAF}), {"-r"}},
        {"the last step runs past the end", vectors_000c() + bytes({0xAF, 0xD6, 0xFF}), {}},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        write_file(dir.file("img.bin"), c.image);
        const assembly a = generate_and_assemble(dir, "img.bin", c.options);
        EXPECT_EQ(a.vendrik_status, 0) << c.name;
        EXPECT_EQ(a.talma_status, 0) << c.name << "\n" << a.source;
        EXPECT_TRUE(a.errors.empty()) << c.name;
        ASSERT_GE(a.object.size(), c.image.size()) << c.name;
        EXPECT_EQ(a.object.substr(0, c.image.size()), c.image) << c.name << "\n" << a.source;
        EXPECT_EQ(a.object.find_first_not_of('\0', c.image.size()), std::string::npos) << c.name;
    }
}

// Labels the source cannot define: vectors into the vector table and past
// the end, a call past the end, a branch into another instruction, and a
// start point left pending when a path ran past the end.
TEST(VendrikReassembly, UndefinedLabelsAreTheOnlyComplaints) {
    scratch_dir dir;
    const std::string image = bytes({
        0x00, 0x04, 0xFF, 0xFF, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C,
        0xD6, 0x12, 0x34,  // 000Ch CALL 1234h
        0x6B, 0x01,        // 000Fh JR Z,0012h, inside the next LD
        0xE6, 0xF0, 0x41,  // 0011h LD SIO,#41h
        0x2A, 0xFE,        // 0014h DJNZ R2,0014h
        0xD6, 0x00, 0x1E,  // 0016h CALL 001Eh
        0x5C, 0x01,        // 0019h LD R5,#01h, then past the end
    });
    write_file(dir.file("u.bin"), image);
    const assembly a = generate_and_assemble(dir, "u.bin", {"-s1A"});
    EXPECT_EQ(a.vendrik_status, 0);
    EXPECT_EQ(a.talma_status, 3);
    EXPECT_FALSE(a.errors.empty());
    expect_only_undefined_labels(a, "u.bin");
}

// The real programs of the shared corpus, each with its start points.
TEST(VendrikReassembly, EveryCorpusImageAssembles) {
    const std::string corpus = corpus_dir();
    DIR* d = ::opendir(corpus.c_str());
    if (!d)
        GTEST_SKIP() << corpus_missing(corpus);
    std::vector<std::string> stems;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 7 && name.substr(name.size() - 7) == ".starts")
            stems.push_back(name.substr(0, name.size() - 7));
    }
    ::closedir(d);
    std::sort(stems.begin(), stems.end());
    ASSERT_FALSE(stems.empty());
    for (const std::string& stem : stems) {
        if (!file_exists(corpus + "/" + stem + ".img"))
            continue;
        std::vector<std::string> options;
        std::istringstream starts(read_file(corpus + "/" + stem + ".starts"));
        std::string adr;
        while (starts >> adr)
            options.push_back("-s" + adr);
        // The image is linked, not copied, and the .ASM file is written beside the link.
        scratch_dir dir;
        ASSERT_EQ(::symlink((corpus + "/" + stem + ".img").c_str(), dir.file("image.img").c_str()), 0);
        const assembly a = generate_and_assemble(dir, "image.img", options);
        EXPECT_EQ(a.vendrik_status, 0) << stem;
        EXPECT_NE(a.source.find("; reset start\n"), std::string::npos) << stem;
        expect_only_undefined_labels(a, stem);
    }
}

}  // namespace
