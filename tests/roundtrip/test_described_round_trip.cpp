// Exact mode holds with every directive of the description file: vendrik -e
// on a described image and talma -r give back the loaded bytes, every one
// of them and no other, with no message. Small images for each directive,
// seeded random images with random descriptions, and the corpus of real
// images with the description files kept beside the tests (which must also
// let the trace reach at least what the listed start points reach).
#include <cstdlib>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <set>

#include "../srcgen/described_harness.hpp"
#include "assembler.hpp"
#include "corpus_dir.hpp"
#include "roundtrip_util.hpp"

namespace {

namespace fs = std::filesystem;

// Addresses where talma's object differs from the loaded image: a loaded
// byte not written or written otherwise, or an address written that was
// not loaded.
std::size_t differing(const loaded_image& img, const rt::hex_image& h, long& first) {
    std::size_t n = 0;
    first = -1;
    for (std::size_t a = 0; a < DESC_SPACE; ++a) {
        const bool bad = img.loaded[a] ? (!h.written[a] || h.mem[a] != img.bytes[a]) : h.written[a];
        if (bad) {
            if (first < 0) first = static_cast<long>(a);
            ++n;
        }
    }
    return n;
}

// The exact trip in memory; returns the bytes that differ.
std::size_t exact_trip(const described_setup& setup, std::string* source_out = nullptr) {
    described_setup s = setup;
    s.exact = true;
    described_output r;
    run_described(r, s);
    EXPECT_TRUE(r.ready) << r.errors;
    if (!r.ready) return 1;
    if (source_out) *source_out = r.source();
    assembler a;
    a.opt.opt_rcase = true;
    assemble_source(a, r.source());
    EXPECT_EQ(a.error_count, 0u) << a.lst.text();
    const rt::hex_image h = rt::parse_intel_hex(std::string(a.obj.text()));
    EXPECT_TRUE(h.ok) << h.error;
    long first = -1;
    const std::size_t n = differing(r.out.st.dsc->img, h, first);
    EXPECT_EQ(n, 0u) << strfmt("first at %04lX\n", first) << r.source();
    return n;
}

struct trip_case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string desc;
};

std::ostream& operator<<(std::ostream& os, const trip_case& c) {
    return os << c.name;
}

class DescribedExact : public testing::TestWithParam<trip_case> {};

TEST_P(DescribedExact, GivesBackTheLoadedBytes) {
    described_setup s;
    s.file = GetParam().file;
    s.desc = GetParam().desc;
    exact_trip(s);
}

// A small program at 0100h that uses every kind of line: a vector-free
// image with code, a call with inline text, tables, text and words.
std::vector<std::uint8_t> mixed_program() {
    return byte_list({
        0xD6, 0x01, 0x20,              // 0100 CALL PRINT, inline "OK",0
        'O', 'K', 0x00,                //
        0xE4, 0x05, 0xE5,              // 0106 LD COUNT,R5
        0x8D, 0xF5, 0x00,              // 0109 JP RAMSLOT
        0x01, 0x10, 0x01, 0x12,        // 010C CODEPTR: 0110, 0112
        0xAF, 0x00, 0x8F, 0xAF,        // 0110 RET, (00), 0112 DI, RET
        0x01, 0x18, 0x41, 0x27,        // 0114 DATAPTR 0118; 'A' '\''
        0x0D, 0x0A, 0x12, 0x34,        // 0118 text: CR LF; WORDS 1234
        0x56, 0x78, 0x31, 0x20,        // 011C words 5678; SRP #20h in BYTES
        0xAF,                          // 0120 PRINT: RET
        0x31, 0x30, 0xE4, 0x21, 0x24,  // 0121 SRP #30h; LD R36,R33 (a CODE range)
        0xAF,                          // 0126 RET
    });
}

const trip_case trip_cases[] = {
    {"every directive", mixed_program(),
     "LOAD 0100\nENTRY 0100 START \"cold start\"\nINLINE 0120 TO 00\nLABEL 0120 PRINT \"prints\"\n"
     "REG E5 COUNT\nREG 24 HIGH \"in the 20h group\"\nLABEL F500 RAMSLOT\nCODEPTR 010C+4\nDATAPTR 0114+2\n"
     "TEXT 0116-0117\nBYTES 0118+2\nWORDS 011A+4\nBYTES 011E+2\nCODE 0121-0126\nCOMMENT 0107 \"inside an instruction\"\n"
     "COMMENT 0111 \"a byte between\"\nNOVECTORS\n"},
    {"a label in the middle of a word and of an instruction", mixed_program(),
     "LOAD 0100\nENTRY 0100\nINLINE 0120 3\nWORDS 011A+4\nLABEL 011B MID\nLABEL 0107 INSIDE\n"},
    {"a path into data and a pointer into data", mixed_program(),
     "LOAD 0100\nENTRY 0109\nBYTES 0106+3\nCODEPTR 010C+4\nBYTES 0110+2\nENTRY 0106\n"},
    {"inline bytes that run to the end", byte_list({0xD6, 0x00, 0x08, 1, 2, 3, 4, 5}),
     "LOAD 0000\nNOVECTORS\nENTRY 0\nINLINE 0008 TO 0FF\n"},
    {"the vector table and named registers at 0000h",
     byte_list({0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x8B, 0x00, 0xE6, 0xFF, 0x00,
                0xE6, 0x02, 0x01, 0xAF}),
     "LABEL 000E HANDLER\nREG FF STACKLO\nREG 02 PORT2\nCOMMENT 0004 \"a vector\"\n"},
    {"addresses loaded into pairs, rows, keywords and a register pointer",
     byte_list({0x2C, 0x08, 0x3C, 0x07, 0xAF, 0x00, 0x00, 'A', 'B' | 0x80, 0x3C, 0x07, 0xFF, 0x2C, 0x08, 0xE4, 0xE5,
                0x10, 'K', 0x08, 0x04, 0xAF}),
     "LOAD 0800\nENTRY 0800\nENTRY 0809\nLABEL 0807 MSG\nTEXT 0807+2\nRP 080E+3 E0\nROWS 0811+3 1\n"},
    {"a working register named inside an RP range",
     byte_list({0x5C, 0x01, 0x5E, 0xE4, 0xE5, 0x10, 0xE3, 0x65, 0x5C, 0x01, 0xAF}),
     "LOAD 0800\nENTRY 0800\nRP 0800-0807 E0\nREG r5 UOPLO \"low byte\"\nREG E5 BYTE5\n"},
    {"data addresses inside a named range", byte_list({0xAF, 0x08, 0x06, 0x08, 0x05, 'H', 'E', 'L', 'L', 'O'}),
     "LOAD 0800\nENTRY 0800\nDATAPTR 0801+4\nLABEL 0805 MSG\nTEXT 0805+5\n"},
};

INSTANTIATE_TEST_SUITE_P(Directives, DescribedExact, testing::ValuesIn(trip_cases), case_test_name());

// A random description of a random image: ranges of every kind at random
// places that do not overlap, start points, names, registers, inline
// calls and comments, all valid, so that every run is accepted.
described_setup random_described(std::mt19937_64& rng) {
    described_setup s;
    const unsigned size = 1 + static_cast<unsigned>(rng() % 3000);
    const unsigned load = static_cast<unsigned>(rng() % (65536 - size + 1));
    s.file.resize(size);
    for (auto& b : s.file) b = static_cast<std::uint8_t>(rng());
    s.file.back() = 0x01;  // nothing trailing is cut off
    std::string d = strfmt("LOAD %04X\n", load);
    if (rng() % 2) d += "NOVECTORS\n";
    const bool vectors = load == 0 && size >= 12 && d.find("NOVECTORS") == std::string::npos;
    const unsigned low = vectors ? 12 : 0;
    // Cut points for the ranges, in order.
    std::vector<unsigned> cuts;
    const unsigned ranges = static_cast<unsigned>(rng() % 8);
    for (unsigned i = 0; i < 2 * ranges; ++i) cuts.push_back(low + static_cast<unsigned>(rng() % (size + 1)));
    std::sort(cuts.begin(), cuts.end());
    static const char* const kinds[] = {"CODE", "BYTES", "TEXT", "WORDS", "CODEPTR", "DATAPTR"};
    for (unsigned i = 0; i + 1 < cuts.size(); i += 2) {
        unsigned first = cuts[i], last = cuts[i + 1];
        if (first >= size) continue;
        if (last >= size) last = size - 1;
        if (i > 0 && first <= cuts[i - 1]) ++first;  // no shared end with the range before
        if (first > last) continue;
        const unsigned pick = static_cast<unsigned>(rng() % 8);
        if (pick == 7) {  // TEXT a TO xx, xx the byte at `last`: it ends there or before
            d += strfmt("TEXT %04X TO %02X\n", load + first, s.file[last]);
            continue;
        }
        if (pick == 6) {  // ROWS of 1 to 3 keys: whole rows only
            const unsigned keys = 1 + static_cast<unsigned>(rng() % 3);
            const unsigned rows = (last - first + 1) / (keys + 2);
            if (rows == 0) continue;
            d += strfmt("ROWS %04X+%X %X\n", load + first, rows * (keys + 2), keys);
            continue;
        }
        const char* kind = kinds[pick];
        const bool paired = kind[0] == 'W' || kind[4] == 'P';
        if (paired && (last - first + 1) % 2) {
            if (last == first) continue;
            --last;
        }
        d += strfmt("%s %04X-%04X\n", kind, load + first, load + last);
    }
    for (unsigned i = 0, n = static_cast<unsigned>(rng() % 5); i < n; ++i) {
        const unsigned a = low + static_cast<unsigned>(rng() % size);
        if (a < size) d += strfmt("ENTRY %04X%s\n", load + a, rng() % 2 ? strfmt(" E%u", i).c_str() : "");
    }
    for (unsigned i = 0, n = static_cast<unsigned>(rng() % 5); i < n; ++i)
        d += strfmt("LABEL %04X N%u \"note %u\"\n", static_cast<unsigned>(rng() % 65536), i, i);
    for (unsigned i = 0, n = static_cast<unsigned>(rng() % 4); i < n; ++i)
        d += strfmt("REG %02X G%u\n", static_cast<unsigned>(rng() % 256), i);
    for (unsigned i = 0, n = static_cast<unsigned>(rng() % 3); i < n; ++i) {
        const unsigned target = load + static_cast<unsigned>(rng() % size);
        if (rng() % 2) d += strfmt("INLINE %04X %X\n", target, 1 + static_cast<unsigned>(rng() % 6));
        else d += strfmt("INLINE %04X TO %02X\n", target, static_cast<unsigned>(rng() % 256));
    }
    for (unsigned i = 0, n = static_cast<unsigned>(rng() % 4); i < n; ++i)
        d += strfmt("COMMENT %04X \"c%u\"\n", load + static_cast<unsigned>(rng() % size), i);
    s.desc = d;
    return s;
}

TEST(DescribedExactRandom, RandomDescriptionsComeBackByteForByte) {
    std::mt19937_64 rng(19);
    unsigned accepted = 0;
    // Z8_DESCRIBED_PAIRS=n tries n pairs instead (10,000 for a long check).
    const char* pairs_env = std::getenv("Z8_DESCRIBED_PAIRS");
    const unsigned pairs = pairs_env ? static_cast<unsigned>(std::strtoul(pairs_env, nullptr, 10)) : 150;
    for (unsigned k = 0; k < pairs; ++k) {
        described_setup s = random_described(rng);
        // Random names and registers may clash: such a file is refused, the rest must trip.
        described_output probe;
        run_described(probe, s);
        if (!probe.ready) {
            EXPECT_NE(probe.errors.find(" also "), std::string::npos) << probe.errors << s.desc;
            continue;
        }
        SCOPED_TRACE(s.desc);
        ++accepted;
        if (exact_trip(s) != 0) break;
    }
    EXPECT_GT(accepted, pairs * 2 / 3);
}

// The same through the programs, as a user runs them; and a description
// with an error leaves no source file.
TEST(DescribedPrograms, ExactTripAndRefusal) {
    scratch_dir dir;
    write_file(dir.file("img.bin"), rt::to_string(mixed_program()));
    write_file(dir.file("img.desc"), trip_cases[0].desc);
    program_result v = run_program(VENDRIK_PATH, {"img.bin", "-e", "-f", "-i", "img.desc"}, dir.path());
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.err, "");
    program_result t = run_program(TALMA_PATH, {"img.ASM", "-r"}, dir.path());
    EXPECT_EQ(t.status, 0) << t.out;
    const rt::hex_image h = rt::parse_intel_hex(read_file(dir.file("img.hex")));
    loaded_image img;
    desc_messages msgs;
    load_request req;
    req.has_load = true;
    req.load = 0x0100;
    ASSERT_TRUE(load_image(mixed_program(), req, "img.bin", img, msgs));
    long first = -1;
    EXPECT_EQ(differing(img, h, first), 0u);

    // -l alone, and an Intel HEX image without any option.
    v = run_program(VENDRIK_PATH, {"img.bin", "-e", "-l0100", "-f"}, dir.path());
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(read_file(dir.file("img.ASM")).substr(0, 87),
              "; exact source: talma -r assembles it to the image's bytes at 0100h-0126h\n\t.ORG\t00100H\n");
    write_file(dir.file("rom.hex"), ":02010000FFAF4F\n:00000001FF\n");
    v = run_program(VENDRIK_PATH, {"rom.hex", "-s0100", "-f"}, dir.path());
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(read_file(dir.file("rom.ASM")), "\t.ORG\t00100H\nL0100:\tNOP\n\tRET\n");

    write_file(dir.file("bad.desc"), "LOAD 0100\nBYTES 0100-0200\nFROB\n");
    write_file(dir.file("img.ASM"), "kept\n");
    v = run_program(VENDRIK_PATH, {"img.bin", "-e", "-f", "-ibad.desc"}, dir.path());
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, "bad.desc:2: range 0100h-0200h is not all in the loaded image\nbad.desc:3: unknown directive 'FROB'\n");
    EXPECT_EQ(read_file(dir.file("img.ASM")), "kept\n");  // not touched
    v = run_program(VENDRIK_PATH, {"img.bin", "-f", "-imissing.desc"}, dir.path());
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, "missing.desc: can't read the description file\n");
    v = run_program(VENDRIK_PATH, {"img.bin", "-i"}, dir.path());
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, "-i: the name of the description file is missing\n");
}

// Inline bytes that run out before their end: vendrik and quorra take the
// same bytes as data and give the same warning, once each, for a rule with
// a stop byte and for one with a count.
TEST(DescribedPrograms, InlineBytesThatRunOutAreWarnedAlike) {
    scratch_dir dir;
    // 0100 CALL 0108; then "ABCDE", AFh (0108 RET), "AB": no 00h before the end.
    write_file(dir.file("img.bin"), std::string("\xD6\x01\x08" "ABCDE" "\xAF" "AB", 11));
    const struct {
        const char* rule;
        const char* warning;
    } cases[] = {
        {"INLINE 0108 TO 00", "the INLINE bytes after the CALL at 0100h run out at 010Bh before the stop byte 00h"},
        {"INLINE 0108 9", "the INLINE bytes after the CALL at 0100h run out at 010Bh before their 9 bytes"},
    };
    for (const auto& c : cases) {
        write_file(dir.file("img.desc"), std::string("LOAD 0100\nENTRY 0100\n") + c.rule + "\n");
        const std::string warning = std::string("img.desc:3: warning: ") + c.warning + "\n";
        const program_result v = run_program(VENDRIK_PATH, {"img.bin", "-iimg.desc"}, dir.path());
        const program_result q = run_program(QUORRA_PATH, {"img.bin", "-iimg.desc"}, dir.path());
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(q.status, 0);
        EXPECT_EQ(q.err, warning) << c.rule;
        // vendrik also says that the routine at 0108h now lies in those bytes.
        EXPECT_EQ(v.err, warning + "img.desc:3: warning: a path of the code runs into data at 0108h\n") << c.rule;
        EXPECT_NE(v.out.find("L0100:\tCALL\tL0108\n\t.ASCII\t'ABCDE'\n"), std::string::npos) << v.out;
        EXPECT_NE(q.out.find("0100 D60108\tCALL\t0108\n0103 4142434445\t.ASCII\t'ABCDE'\n"), std::string::npos)
            << q.out;
    }
}

// ---------------------------------------------------------------------------
// The corpus with its description files.

std::string fixtures_corpus() {
    return std::string(FIXTURES_DIR) + "/corpus";
}

std::vector<std::string> described_images() {
    std::vector<std::string> names;
    if (fs::is_directory(fixtures_corpus()))
        for (const auto& e : fs::directory_iterator(fixtures_corpus()))
            if (e.path().extension() == ".desc") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) names.push_back("");  // one case, which skips
    return names;
}

// The addresses that the instructions of pass 1 cover.
std::set<unsigned> code_bytes(const gen_state& st) {
    std::set<unsigned> bytes;
    for (unsigned a = 0; a < DESC_SPACE; ++a) {
        if (!(st.memflg[a] & FLG_CODE)) continue;
        const insn in = rt::decode_bytes({st.image[a], st.image[(a + 1) & 0xFFFF], st.image[(a + 2) & 0xFFFF]},
                                         static_cast<std::uint16_t>(a));
        for (unsigned i = 0; i < in.len; ++i) bytes.insert((a + i) & 0xFFFF);
    }
    return bytes;
}

class CorpusDescribed : public testing::TestWithParam<std::string> {};

TEST_P(CorpusDescribed, ExactTripAndTheTraceReachesTheStartPoints) {
    if (GetParam().empty()) GTEST_SKIP() << "no description files in " << fixtures_corpus();
    const fs::path corpus = corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus_missing(corpus.string());
    const std::string name = GetParam();
    fs::path image = corpus / (name + ".bin");
    if (!fs::exists(image)) image = corpus / (name + ".img");
    ASSERT_TRUE(fs::exists(image)) << name;
    const std::string desc_path = fixtures_corpus() + "/" + name + ".desc";
    const std::string desc = read_file(desc_path);

    // Through the programs: 0 messages, 0 bytes differing.
    scratch_dir dir;
    fs::create_symlink(fs::absolute(image), dir.file("img.bin"));
    program_result v = run_program(VENDRIK_PATH, {"img.bin", "-e", "-f", "-i", desc_path}, dir.path());
    EXPECT_EQ(v.status, 0) << v.out;
    EXPECT_EQ(v.err, "");
    EXPECT_EQ(rt::count_lines_with(v.out, "memflg["), 0u);
    program_result t = run_program(TALMA_PATH, {"img.ASM", "-r"}, dir.path());
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_EQ(rt::count_lines_with(read_file(dir.file("img.lst")), "***** "), 0u);
    const rt::hex_image h = rt::parse_intel_hex(read_file(dir.file("img.hex")));

    described_setup s;
    s.file = rt::to_bytes(read_file(image.string()));
    s.desc = desc;
    described_output after;
    run_described(after, s);
    ASSERT_TRUE(after.ready) << after.errors;
    long first = -1;
    const std::size_t differ = differing(after.out.st.dsc->img, h, first);
    EXPECT_EQ(differ, 0u) << strfmt("first at %04lX", first);

    // What the listed start points reach today, on the image from 0000h.
    fs::path img = corpus / (name + ".img");
    fs::path starts = img;
    starts.replace_extension(".starts");
    gen_setup before_setup;
    before_setup.bytes = rt::to_bytes(read_file(img.string()));
    for (const std::string& opt : rt::start_options(read_file(starts.string())))
        before_setup.starts.push_back(static_cast<std::uint16_t>(std::stoul(opt.substr(2), nullptr, 16)));
    // The zero fill below a load address is no part of the program: a path
    // that enters it (the reset path, or a call into a ROM that the image
    // does not hold) runs through it (00 00 is DEC P0) into the program at
    // whatever alignment the fill gives. Filled with RET instead, it ends
    // every such path at once, so that only the start points count.
    const gen_described& d = *after.out.st.dsc;
    const unsigned load = d.img.runs.empty() ? 0 : d.img.runs.front().first;
    for (unsigned a = RESET_ADR; a < load && a < before_setup.bytes.size(); ++a) before_setup.bytes[a] = 0xAF;
    gen_output before;
    gen_run_pass1(before, before_setup);
    const std::set<unsigned> reached_before = code_bytes(before.st);
    const std::set<unsigned> reached_after = code_bytes(after.out.st);
    std::size_t before_here = 0, missing = 0, declared_data = 0;
    long first_missing = -1;
    for (unsigned a : reached_before) {
        if (!d.img.loaded[a]) continue;  // the zero fill below the load address
        ++before_here;
        if (reached_after.count(a)) continue;
        if (is_data_kind(d.attrs.at[a].kind)) {
            ++declared_data;  // the description says it is data (inline text, tables)
            continue;
        }
        if (missing < 8) ADD_FAILURE() << strfmt("%04X is code with the start points, not with the description", a);
        if (first_missing < 0) first_missing = a;
        ++missing;
    }
    EXPECT_EQ(missing, 0u) << strfmt("first at %04lX", first_missing);
    std::size_t lines = 0;
    for (char c : desc) lines += c == '\n';
    std::printf("%-16s %5zu desc lines, code bytes reached %6zu before, %6zu after (%zu declared data), "
                "%zu bytes differ\n",
                name.c_str(), lines, before_here, reached_after.size(), declared_data, differ);
}

INSTANTIATE_TEST_SUITE_P(Images, CorpusDescribed, testing::ValuesIn(described_images()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n.empty() ? std::string("none") : n;
                         });

}  // namespace
