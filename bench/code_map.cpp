/*
 * Sorts the 65536 addresses of a program into code and data, going by an assembler listing, and
 * turns the result into a short text of address ranges and back. The listing reader cuts each line
 * at fixed columns, takes the statement's kind from its opcode word and marks the addresses of its
 * bytes. The range text carries the kinds alone, so a map read back from it has no instruction
 * starts. Both readers clear the map first, and one that fails leaves in it what it had marked up
 * to the bad line. Raw program bytes go into a separate image.
 */
#include "code_map.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

// Indexed by map_kind, so the order must follow the enumerators' values.
constexpr const char* kind_words[] = {"none", "code", "data"};

// Every Z8 mnemonic talma knows: a listing line whose opcode is one of them
// holds an instruction.
constexpr std::array<std::string_view, 43> mnemonics = {
    "DI",  "EI",  "RET",  "IRET", "RCF", "SCF", "CCF",  "NOP",  "LD",   "ADD", "ADC",
    "SUB", "SBC", "OR",   "AND",  "TCM", "TM",  "CP",   "XOR",  "DEC",  "RLC", "INC",
    "DA",  "POP", "COM",  "PUSH", "RL",  "CLR", "RRC",  "SRA",  "RR",   "SWAP", "DECW",
    "INCW", "JP", "CALL", "JR",   "DJNZ", "SRP", "LDE", "LDC",  "LDEI", "LDCI"};

// An empty word is no mnemonic. The cast to unsigned char is needed because toupper is undefined
// for negative values.
bool is_mnemonic(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::find(mnemonics.begin(), mnemonics.end(), upper) != mnemonics.end();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Four hexadecimal digits at `pos`, or -1.
long hex4_at(std::string_view line, std::size_t pos) {
    // A longer run of digits is not refused: "12345" gives 1234h, so callers check the separator
    // after the field themselves.
    if (pos + 4 > line.size()) return -1;
    long v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int d = hex_value(line[pos + i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Pairs of hexadecimal digits from `pos` up to a blank or the end.
std::size_t hex_pairs_at(std::string_view line, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < line.size() && hex_value(line[pos + n]) >= 0) ++n;
    // An odd last digit is dropped: "8D002" counts as 2 bytes.
    return n / 2;
}

// Leaves `pos` just after the word, so a second call gives the next one; at the end of the line
// the word is empty.
std::string_view word_at(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\n') ++pos;
    return line.substr(start, pos - start);
}

}  // namespace

void map_mark(code_map& map, std::uint16_t adr, std::size_t n, map_kind kind) {
    // The address wraps at 16 bits: 2 bytes at FFFFh mark FFFFh and 0000h.
    for (std::size_t i = 0; i < n; ++i) map.kind[static_cast<std::uint16_t>(adr + i)] = kind;
    if (kind == MAP_CODE && n) map.insn_start[adr] = true;
}

std::string map_text(const code_map& map) {
    std::string out;
    // Wider than 16 bits, since the loop ends only when `a` reaches 65536.
    std::size_t a = 0;
    while (a < 65536) {
        map_kind k = map.kind[a];
        std::size_t b = a;
        while (b + 1 < 65536 && map.kind[b + 1] == k) ++b;
        if (k != MAP_NONE) {
            char line[32];
            std::snprintf(line, sizeof line, "%04zX-%04zX %s\n", a, b, kind_words[k]);
            out += line;
        }
        a = b + 1;
    }
    return out;
}

bool map_read(const std::string& text, code_map& map, std::string& error) {
    map = code_map{};
    std::istringstream in(text);
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        long a = hex4_at(line, 0), b = hex4_at(line, 5);
        std::string word = line.size() > 10 ? line.substr(10) : "";
        map_kind k = word == "code" ? MAP_CODE : word == "data" ? MAP_DATA : MAP_NONE;
        // As `a` is tested first, b < a also catches a second address that failed to parse (-1).
        // The word must match exactly, so a trailing blank or carriage return is refused, and so
        // is an empty line.
        if (a < 0 || b < a || line.size() < 10 || line[4] != '-' || line[9] != ' ' || k == MAP_NONE) {
            error = "line " + std::to_string(no) + ": not \"XXXX-YYYY code|data\": " + line;
            return false;
        }
        for (long i = a; i <= b; ++i) map.kind[static_cast<std::size_t>(i)] = k;
    }
    return true;
}

std::size_t map_count(const code_map& map, map_kind kind) {
    return static_cast<std::size_t>(std::count(map.kind.begin(), map.kind.end(), kind));
}

bool map_from_listing(const std::string& listing, code_map& map, std::string& error) {
    map = code_map{};
    map_kind pending = MAP_NONE;  // the kind of the statement whose continuation lines follow
    std::size_t start = 0;
    for (int no = 1; start < listing.size(); ++no) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string_view line(listing.data() + start, end - start);
        start = end + 1;
        // "%05d": five digits, more from line 100000 on, which moves the rest.
        std::size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        const std::size_t shift = digits > 5 ? digits - 5 : 0;
        long adr = hex4_at(line, 6 + shift);
        if (digits >= 5 && line.size() > 10 + shift && line[5 + shift] == ' ' && adr >= 0 && line[10 + shift] == ' ') {
            // A statement line: "NNNNN AAAA BYTES    label opcode operand".
            std::size_t n = hex_pairs_at(line, 11 + shift);
            pending = MAP_NONE;
            // A statement without bytes has already reset `pending`, so a continuation line right
            // after it is an error.
            if (n == 0) continue;
            std::size_t pos = 20 + shift;
            if (line.size() <= pos) {
                error = "listing line " + std::to_string(no) + ": bytes without an opcode";
                return false;
            }
            // A blank in the label column means there is no label, and the next word is the opcode
            // already.
            if (line[pos] != ' ') word_at(line, pos);  // the label
            std::string_view opcode = word_at(line, pos);
            // Whatever is not a mnemonic counts as data, directives and a missing opcode included.
            pending = is_mnemonic(opcode) ? MAP_CODE : MAP_DATA;
            map_mark(map, static_cast<std::uint16_t>(adr), n, pending);
        } else if (line.size() > 11 && line.substr(0, 6) == "      " && (adr = hex4_at(line, 6)) >= 0 &&
                   line[10] == ' ') {
            // A continuation line of the statement before: "      AAAA BYTES".
            if (pending == MAP_NONE) {
                error = "listing line " + std::to_string(no) + ": continuation without a statement";
                return false;
            }
            // Marked without map_mark, which would record an instruction start in the middle of
            // the statement.
            for (std::size_t i = 0, n = hex_pairs_at(line, 11); i < n; ++i)
                map.kind[static_cast<std::uint16_t>(adr + i)] = pending;
        }
    }
    return true;
}

bool load_raw(const std::string& path, std::uint16_t load, loaded_image& image, std::string& error) {
    std::string bytes;
    if (!read_text_file(path, bytes)) {
        error = path + ": cannot be read";
        return false;
    }
    // Checked before the first byte is stored, so a refused file leaves the image as it was. At
    // FF00h, 256 bytes just fit and 257 do not.
    if (load + bytes.size() > 65536) {
        error = path + ": does not fit below 10000h when loaded at " + std::to_string(load);
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image.bytes[load + i] = static_cast<std::uint8_t>(bytes[i]);
        image.loaded[load + i] = true;
    }
    return true;
}

bool read_text_file(const std::string& path, std::string& text) {
    // Binary mode keeps each byte as it lies in the file, which load_raw depends on.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_text_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write; its
    // result counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
