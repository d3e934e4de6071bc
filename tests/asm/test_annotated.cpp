// One small source whose lines carry what the listing must show for them:
// the statement's bytes after "; =" and each message under it after
// "; error:". A statement with neither shows no bytes and no message.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "assembler.hpp"
#include "run_program.hpp"

namespace {

struct shown {
    std::string bytes;   // "1C 05", as in the annotations
    std::string errors;  // one message per line
};

// "1C05  " -> "1C 05": the byte columns read as pairs.
std::string pairs(std::string_view columns) {
    std::string out;
    for (std::size_t i = 0; i + 1 < columns.size() && columns[i] != ' '; i += 2) {
        if (!out.empty()) out += ' ';
        out.append(columns.substr(i, 2));
    }
    return out;
}

// What the listing shows for each line number: the bytes of a statement line
// that has an address (its columns 6-13 after the line number, then its
// continuation lines) and the error lines under it.
std::map<unsigned, shown> read_listing(const std::string& listing) {
    std::map<unsigned, shown> got;
    std::istringstream in(listing);
    std::string l;
    unsigned current = 0;
    while (std::getline(in, l)) {
        if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) {
            std::size_t digits = 0;
            while (std::isdigit(static_cast<unsigned char>(l[digits]))) ++digits;
            current = static_cast<unsigned>(std::stoul(l.substr(0, digits)));
            const std::string middle = l.substr(digits, 15);
            if (middle.size() == 15 && middle[1] != ' ') got[current].bytes = pairs(std::string_view(middle).substr(6, 8));
        } else if (l.rfind("***** ", 0) == 0) {
            got[current].errors += l.substr(6) + "\n";
        } else if (l.rfind("      ", 0) == 0 && l.size() > 11) {  // "      0108 0506"
            got[current].bytes += " " + pairs(std::string_view(l).substr(11));
        }
    }
    return got;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// The annotations of one source line.
shown expected(const std::string& line) {
    shown want;
    const std::size_t semi = line.find(';');
    if (semi == std::string::npos) return want;
    std::string rest = line.substr(semi + 1);
    const std::string error_mark = "error: ";
    const std::size_t first_error = rest.find(error_mark);
    const std::string bytes_part = rest.substr(0, first_error);
    if (const std::size_t eq = bytes_part.find('='); eq != std::string::npos) {
        std::string b = bytes_part.substr(eq + 1);
        if (const std::size_t s2 = b.find(';'); s2 != std::string::npos) b.resize(s2);
        want.bytes = trimmed(b);
    }
    for (std::size_t at = first_error; at != std::string::npos;) {
        const std::size_t from = at + error_mark.size();
        const std::size_t next = rest.find("; " + error_mark, from);
        want.errors += trimmed(rest.substr(from, next == std::string::npos ? std::string::npos : next - from)) + "\n";
        at = next == std::string::npos ? next : next + 2;
    }
    return want;
}

TEST(Annotated, BytesAndMessagesOfEachLine) {
  // The language of the base, then the forms other Z8 assemblers read.
  for (const char* fixture : {"annotated.asm", "annotated_forms.asm"}) {
    SCOPED_TRACE(fixture);
    const std::string source = read_file(std::string(FIXTURES_DIR) + "/asm/" + fixture);
    ASSERT_FALSE(source.empty());
    assembler a;
    assemble_source(a, source);
    std::map<unsigned, shown> got = read_listing(std::string(a.lst.text()));

    std::istringstream in(source);
    std::string line;
    unsigned checked = 0;
    for (unsigned no = 1; std::getline(in, line); ++no) {
        if (line.empty() || line[0] == ';') continue;  // the fixture's own comment
        SCOPED_TRACE(std::to_string(no) + ": " + line);
        const shown want = expected(line);
        EXPECT_EQ(got[no].bytes, want.bytes);
        EXPECT_EQ(got[no].errors, want.errors);
        ++checked;
    }
    EXPECT_GT(checked, 30u);
  }
}

// A real firmware source of over 2,000 lines, written in the forms other Z8
// assemblers read (expressions, local labels, registers as numbers, strings,
// DS): it assembles without a message, and every line whose comment ends in
// "= XX XX ..." (bytes worked out by hand from the Z8 opcode map) lists
// exactly those bytes.
TEST(Annotated, LoggerFirmwareMatchesItsCheckedLines) {
    const std::string source = read_file(std::string(FIXTURES_DIR) + "/asm/logger.asm");
    ASSERT_FALSE(source.empty());
    assembler a;
    assemble_source(a, source);
    EXPECT_EQ(a.error_count, 0u);
    std::map<unsigned, shown> got = read_listing(std::string(a.lst.text()));

    const std::regex checked(";\\s*=\\s*([0-9A-F]{2}( [0-9A-F]{2})*)\\s*$");
    std::istringstream in(source);
    std::string line;
    unsigned lines = 0, checks = 0;
    for (unsigned no = 1; std::getline(in, line); ++no, ++lines) {
        std::smatch m;
        if (!std::regex_search(line, m, checked)) continue;
        EXPECT_EQ(got[no].bytes, m[1].str()) << no << ": " << line;
        ++checks;
    }
    EXPECT_GE(lines, 2000u);
    EXPECT_GE(checks, 40u);
}

}  // namespace
