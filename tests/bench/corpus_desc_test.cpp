// The description files of the corpus images (tests/fixtures/corpus) hold
// what each image's original source shows: every data range lies in the
// source's data, texts are printable, code pointers name instruction starts,
// the listed start points are all there, and every name keeps the rules of
// the format. Checked against the maps taken from the sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "corpus_dir.hpp"
#include "corpus_images.hpp"

namespace {

// Names a description file may not give: mnemonics, directives, conditions,
// register names, the numbered registers and the generated label form.
const std::set<std::string> reserved = {
    "DI", "EI", "RET", "IRET", "RCF", "SCF", "CCF", "NOP", "LD", "ADD", "ADC", "SUB", "SBC", "OR", "AND",
    "TCM", "TM", "CP", "XOR", "DEC", "RLC", "INC", "DA", "POP", "COM", "PUSH", "RL", "CLR", "RRC", "SRA",
    "RR", "SWAP", "DECW", "INCW", "JP", "CALL", "JR", "DJNZ", "SRP", "LDE", "LDC", "LDEI", "LDCI",
    "ORG", "EQU", "END", "SETRP", "MACRO", "ENDM", "INCLUDE", "BYTE", "WORD", "ASCII",
    "F", "C", "NC", "Z", "NZ", "PL", "MI", "OV", "NOV", "EQ", "NE", "GE", "LT", "GT", "LE", "UGE", "ULT",
    "UGT", "ULE", "P0", "P1", "P2", "P3", "SIO", "TMR", "T1", "PRE1", "T0", "PRE0", "P2M", "P3M", "P01M",
    "IPR", "IRQ", "IMR", "FLAGS", "RP", "SPH", "SPL"};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 7Fh can give.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The form is tested on the name as written, the reserved words and generated forms on its upper
// case, so "ld" and "l0100" are refused like "LD" and "L0100". "L010" passes, as the label form
// needs exactly four hex digits. The 32-character limit is one first character plus up to 31 more.
bool good_name(const std::string& n) {
    static const std::regex form("[A-Za-z_][A-Za-z0-9_]{0,31}");
    static const std::regex taken("RR?[0-9]*|L[0-9A-F]{4}");
    return std::regex_match(n, form) && !reserved.count(upper(n)) && !std::regex_match(upper(n), taken);
}

// Digits are read as hexadecimal with or without the H: "10" and "10H" both give 16. Text without
// a leading hex digit makes stoul throw.
unsigned number(std::string s) {
    if (!s.empty() && (s.back() == 'H' || s.back() == 'h')) s.pop_back();
    return static_cast<unsigned>(std::stoul(s, nullptr, 16));
}

// Gives the inclusive bounds a and b. After "-" stands the last address, after "+" a length, also
// in hex: "0100-010F" and "0100+10" both give 0100h to 010Fh, the latter as 100h + 10h - 1.
void range(const std::string& s, unsigned& a, unsigned& b) {
    std::size_t p = s.find_first_of("-+");
    a = number(s.substr(0, p));
    unsigned e = number(s.substr(p + 1));
    b = s[p] == '-' ? e : a + e - 1;
}

TEST(CorpusDescriptions, AgreeWithTheSources) {
    const std::string dir = corpus_dir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << corpus_missing(dir);
    for (const corpus_image& row : corpus_images) {
        const std::string name = std::string(row.stem) + ".desc";
        loaded_image image;
        code_map truth;
        std::vector<peer_walk> walks;
        std::string errors;
        ASSERT_TRUE(corpus_truth(dir, row, image, truth, walks, errors)) << errors;
        // Ends at the highest loaded address whose byte is neither 00h nor FFh; entries, ranges
        // and code pointer targets are held against this bound.
        std::size_t last = 0xFFFF;  // the trailing 00h/FFh bytes are not loaded
        while (last > 0 && (!image.loaded[last] || image.bytes[last] == 0 || image.bytes[last] == 0xFF)) --last;

        // The start points found by reading the listings (one of them, FORTH's
        // first JR, is written as data in its source).
        std::set<unsigned> listed;
        std::ifstream starts(dir + "/" + row.stem + ".starts");
        // The set serves twice: it lets an ENTRY stand where the source map has no instruction
        // start, and at the end each address in it must have an ENTRY.
        for (std::string s; starts >> s;) listed.insert(number(s));

        std::ifstream in(std::string(FIXTURES_DIR) + "/corpus/" + name);
        ASSERT_TRUE(in) << name;
        std::set<unsigned> entries, label_adrs;
        std::set<std::string> names;
        // One flag per address, kept across all lines of the file, so that overlaps between
        // different range directives are found too.
        std::vector<bool> declared(65536, false);
        bool load_seen = false;
        std::string line;
        for (int no = 1; std::getline(in, line); ++no) {
            const std::string at = name + ":" + std::to_string(no) + ": ";
            std::string text = line.substr(0, line.find(';'));  // no file quotes a ";"
            std::istringstream words(text);
            std::string kw, arg;
            if (!(words >> kw)) continue;
            kw = upper(kw);
            words >> arg;
            // Takes the next word from the line, so it must run after the directive and its
            // address have been read. A word opening with a quote counts as no name, which only
            // LABEL forbids.
            auto named = [&](unsigned adr, bool required) {
                std::string n;
                if (!(words >> n) || n[0] == '"') {
                    EXPECT_FALSE(required) << at << "no name";
                    return;
                }
                EXPECT_TRUE(good_name(n)) << at << n;
                // Compared in upper case, so "Start" and "START" clash.
                EXPECT_TRUE(names.insert(upper(n)).second) << at << "name twice: " << n;
                // Only named addresses are entered: an ENTRY without a name may share its address
                // with a LABEL, one with a name may not.
                EXPECT_TRUE(label_adrs.insert(adr).second) << at << "address named twice";
            };
            if (kw == "LOAD") {
                load_seen = true;
                EXPECT_EQ(number(arg), row.load) << at;
            } else if (kw == "ENTRY") {
                unsigned a = number(arg);
                entries.insert(a);
                EXPECT_TRUE(truth.insn_start[a] || listed.count(a)) << at << "no instruction starts there";
                EXPECT_LE(a, last) << at << "past the loaded bytes";
                named(a, false);
            } else if (kw == "LABEL") {
                named(number(arg), true);
            } else if (kw == "INLINE" || kw == "COMMENT") {
                // COMMENT needs a loaded address; for INLINE the address only has to parse as a
                // number.
                EXPECT_TRUE(image.loaded[number(arg)] || kw == "INLINE") << at;
            } else if (kw == "BYTES" || kw == "TEXT" || kw == "WORDS" || kw == "CODEPTR" || kw == "DATAPTR") {
                unsigned a, b;
                range(arg, a, b);
                ASSERT_LE(a, b) << at;
                // Asserted rather than expected, since a and b index the per-address tables below;
                // a failure ends the whole test, including the remaining images.
                ASSERT_LE(b, last) << at << "past the loaded bytes";
                for (unsigned i = a; i <= b; ++i) {
                    EXPECT_EQ(truth.kind[i], MAP_DATA) << at << "not data in the source at " << i;
                    EXPECT_FALSE(declared[i]) << at << "overlaps another range";
                    declared[i] = true;
                    if (kw == "TEXT") {
                        EXPECT_TRUE(image.bytes[i] >= 0x20 && image.bytes[i] < 0x7F) << at << i;
                    }
                }
                if (kw == "TEXT" || kw == "BYTES") continue;
                EXPECT_EQ((b - a + 1) % 2, 0u) << at << "odd length";
                // Words are stored high byte first: 12h 34h points to 1234h. WORDS leaves the loop
                // at once, as its values need not be addresses, and i + 1 <= b keeps an odd last
                // byte from being paired with one outside the range.
                for (unsigned i = a; kw != "WORDS" && i + 1 <= b; i += 2) {
                    unsigned target = image.bytes[i] * 256u + image.bytes[i + 1];
                    if (kw == "CODEPTR") EXPECT_TRUE(truth.insn_start[target] && target <= last) << at << "target " << target;
                    else EXPECT_EQ(truth.kind[target], MAP_DATA) << at << "target " << target;
                }
            } else {
                ADD_FAILURE() << at << "directive " << kw;
            }
        }
        // LOAD must be present for a .bin image and absent for any other.
        EXPECT_EQ(load_seen, std::string(row.file).ends_with(".bin")) << name;
        for (unsigned s : listed) EXPECT_TRUE(entries.count(s)) << name << ": no ENTRY for " << s;
    }
}

}  // namespace
