// Splitting a source line into its fields: a label from column 1, an opcode
// (directive or mnemonic) looked up in the opcode table, and the operand field.
// What follows (normally a comment from ";") stays in the line for the listing.
//
// The scanner walks a line once, from column 1 to where its fields end: each
// field is a tight loop over the character classes of text.hpp, stopped by
// the line end's own character instead of a bounds test at every character,
// and the next field starts where the one before stopped. The opcode word is
// read eight characters at a time, and the number that finds its end is its
// key in the opcode index, which answers with one slot. Where the scan
// stops at the line's end, that is where the line ends: its characters are
// not searched for the newline as well (the figures of that step are at
// plan_line in plan.cpp).
//
// Against the scanner before it (a bounds test at every character, the
// opcode's characters read by the label test, the scan and the lookup, an
// index probed by comparing characters): 5.8 % fewer instructions on the
// 1,000,000-line benchmark source (1,983 M -> 1,869 M) and 5.4 % on the
// 100,000-line one (193.7 M -> 183.3 M, the scanner 29.5 M -> 19.1 M);
// paired time 0.967 (41 pairs, load 7) and 0.990 (101 pairs); plan_line
// alone (micro_bench BM_scan_fields) 0.80 of the time.
#include "assembler.hpp"
#include "fields.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace {

// The scanners read a line through a pointer to its characters, without its
// size: the line ends at the first "\n" or "\r\n" (plan_line gives the last
// line of a text one of its own), so that a scan stops at the line's end by
// the class of that character, without testing the position at every
// character: only where it stops, to tell the end from a "\r" inside the
// line, which is an ordinary character. Where the scan stops is thus where
// the line ends, on every line without a comment or text after its fields:
// the line's characters are read once, not searched for the newline first.
struct text_line {
    const char* c;
    std::size_t readable;  // the bytes from c on that may be read (the newline among them)
};

// Whether the line ends at `pos`: at its newline or the "\r" of "\r\n". The
// byte after a "\r" may be read, as a "\n" comes after it.
bool ends_at(text_line l, std::size_t pos) {
    return char_is(l.c[pos], CC_LINE_STOP) && (l.c[pos] == '\n' || l.c[pos + 1] == '\n');
}

// The first character from `at` on of one of `stops` (which hold the line
// end), four a round, each tested in turn: none is read past the first that
// stops. Out of line, so that the compiler keeps nothing of the characters
// passed over: three instructions each.
[[gnu::noinline]] const char* first_of(const char* at, std::uint8_t stops) {
    for (;; at += 4) {
        if (char_is(at[0], stops)) return at;
        if (char_is(at[1], stops)) return at + 1;
        if (char_is(at[2], stops)) return at + 2;
        if (char_is(at[3], stops)) return at + 3;
    }
}

// The first position from `pos` on whose character is of one of `classes`
// (which hold no line end); the line's end when there is none.
std::size_t find_class(text_line l, std::size_t pos, std::uint8_t classes) {
    for (;; ++pos) {
        pos = static_cast<std::size_t>(first_of(l.c + pos, classes | CC_LINE_STOP) - l.c);
        // Else a "\r" or "\n": the end unless a "\r" stands inside the line.
        if (char_is(l.c[pos], classes) || ends_at(l, pos)) return pos;
    }
}

// The first position from `pos` on that is no blank (the line end is none).
std::size_t skip_blanks(text_line l, std::size_t pos) {
    while (char_is(l.c[pos], CC_BLANK)) ++pos;
    return pos;
}

// ---------------------------------------------------------------------------
// Eight characters as one number (the first in the lowest byte, see load_le),
// and which of its bytes are below a value or equal to a character.

constexpr std::uint64_t every_byte(std::uint8_t b) { return 0x0101010101010101u * b; }

// The high bit of each byte of `w` below `n` (at most 80h). Only the lowest
// bit set is sure: a borrow may set bits above it, never below.
constexpr std::uint64_t bytes_below(std::uint64_t w, std::uint8_t n) {
    return (w - every_byte(n)) & ~w & every_byte(0x80);
}
constexpr std::uint64_t bytes_equal(std::uint64_t w, char c) {
    return bytes_below(w ^ every_byte(static_cast<std::uint8_t>(c)), 1);
}

// The eight bytes at `at`, the first in the lowest byte.
std::uint64_t eight_at(const char* at) { return load_le<std::uint64_t>(reinterpret_cast<const unsigned char*>(at)); }

// ---------------------------------------------------------------------------
// The opcode index: every name of the opcode table (the rows' own, then the
// directives' other names, the aliases), each with the row it stands for. A
// name is at most eight characters, so its characters as one number, case
// folded, are its key: a lookup compares one number (and the length, which
// tells "NOP" from "NOP" and a NUL) instead of the characters. The key's
// slot is a multiplicative hash, with a multiplier chosen at compile time
// under which no two names meet, so a lookup reads one slot.

constexpr std::size_t longest_opcode = 8;
constexpr unsigned index_bits = 10;  // 1,024 slots of one byte: ten times the names and aliases
constexpr std::size_t index_size = std::size_t{1} << index_bits;
constexpr std::uint8_t no_name = 0xFF;  // the length of the name no key matches

// Case folded the cheap way: every byte with its 40h bit gets its 20h bit
// too, which makes "A".."Z" their small letters. As the names' characters
// are capital letters, "." and digits (names_fit), a byte without the 40h
// bit must then match as it is, a byte with it only as a letter of either
// case: a text folds onto a name exactly when ascii_upper makes it that name.
constexpr std::uint64_t folded(std::uint64_t w) { return w | (w & every_byte(0x40)) >> 1; }

// The key of a name of at most eight characters.
constexpr std::uint64_t key_of(std::string_view name) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < name.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return folded(w);
}

constexpr bool names_fit() {
    auto fits = [](std::string_view name) {
        for (const char c : name)
            if (!((c >= 'A' && c <= 'Z') || c == '.' || is_digit(c))) return false;
        return name.size() <= longest_opcode;
    };
    for (std::size_t r = 0; r < end_row; ++r)
        if (!fits(opcode_table[r].name)) return false;
    for (const directive_alias& alias : directive_aliases)
        if (!fits(alias.name)) return false;
    return end_row + std::size(directive_aliases) < no_name;
}
static_assert(names_fit(), "opcode names are capital letters, dots and digits, at most eight of them");

struct opcode_name {
    std::uint64_t key = 0;
    std::uint8_t length = no_name;
    std::uint8_t row = end_row;
};

// The names, each once: of two rows with the same name (".END") the first
// wins, as in a search in table order. After them, the name no key matches
// (length no_name), which every free slot of the index holds.
struct name_list {
    std::array<opcode_name, end_row + std::size(directive_aliases) + 1> names{};
    std::uint8_t count = 0;
};
constexpr name_list opcode_names = [] {
    name_list list;
    auto add = [&list](std::string_view name, std::size_t row) {
        const std::uint64_t key = key_of(name);
        for (std::size_t i = 0; i < list.count; ++i)
            if (list.names[i].key == key && list.names[i].length == name.size()) return;
        list.names[list.count++] = {key, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(row)};
    };
    for (std::size_t r = 0; r < end_row; ++r) add(opcode_table[r].name, r);
    for (const directive_alias& alias : directive_aliases) add(alias.name, alias.code - 1u);
    return list;
}();
constexpr std::uint8_t unmatched = opcode_names.count;

constexpr std::size_t slot_of(std::uint64_t key, std::uint64_t multiplier) {
    return static_cast<std::size_t>((key * multiplier) >> (64 - index_bits));
}

// The first multiplier, from the golden ratio on in steps of it, under which
// every name has a slot of its own.
constexpr std::uint64_t hash_multiplier = [] {
    std::uint64_t m = 0x9E3779B97F4A7C15u;
    for (int tries = 0; tries < 1000; ++tries, m += 0x9E3779B97F4A7C16u) {
        std::array<bool, index_size> taken{};
        bool apart = true;
        for (std::size_t i = 0; i < opcode_names.count && apart; ++i) {
            bool& slot = taken[slot_of(opcode_names.names[i].key, m)];
            apart = !slot;
            slot = true;
        }
        if (apart) return m;
    }
    return std::uint64_t{0};
}();
static_assert(hash_multiplier != 0, "a multiplier keeps the names apart");

constexpr auto opcode_index = [] {
    std::array<std::uint8_t, index_size> index{};
    for (std::uint8_t& slot : index) slot = unmatched;
    for (std::uint8_t i = 0; i < opcode_names.count; ++i) index[slot_of(opcode_names.names[i].key, hash_multiplier)] = i;
    return index;
}();

// The row of an opcode of `length` (at most eight) characters whose key is `key`.
std::uint8_t row_of_key(std::uint64_t key, std::size_t length) {
    const opcode_name& n = opcode_names.names[opcode_index[slot_of(key, hash_multiplier)]];
    return n.key == key && n.length == length ? n.row : end_row;
}

// ---------------------------------------------------------------------------
// The fields, in the order of the line.

// The label from column 1: it ends at a blank, ":" or the line end; at most
// 32 characters are kept. Returns the position after it (and its colon) and
// the blanks behind it.
std::size_t scan_label(text_line l, line_plan& p) {
    p.label_len = 0;
    if (char_is(l.c[0], CC_BLANK)) return skip_blanks(l, 1);  // no label: most lines
    const std::size_t field_end = find_class(l, 0, CC_BLANK | CC_COLON);
    std::size_t pos = field_end < max_name_len ? field_end : max_name_len;
    p.label_len = pos;
    if (field_end > max_name_len) {
        // Longer than a name may be: the rest of the field is passed over up
        // to a blank, ";" or the line end (a colon does not stop it here).
        pos = find_class(l, pos, CC_BLANK | CC_SEMICOLON);
    } else if (l.c[pos] == ':') {
        ++pos;
    }
    // Only the first character is tested (and after a "." that makes the
    // label local, the second); the label is taken all the same.
    if (p.label_len > 0 && !starts_label({l.c, p.label_len})) p.messages |= SCAN_INVALID_LABEL;
    return skip_blanks(l, pos);
}

// Where the name that starts at `pos` ends: name characters, and dots
// between its parts or one in front for a local label.
std::size_t name_end(text_line l, std::size_t pos) {
    while (char_is(l.c[pos], CC_NAME) || l.c[pos] == '.') ++pos;
    return pos;
}

// Past a "..." string that starts at `pos` (its opening quote): a backslash
// takes the character after it along, so \" does not close the string, and
// a "'" inside is an ordinary character. An unclosed string runs to the end
// of the line.
std::size_t skip_double_quoted(text_line l, std::size_t pos) {
    ++pos;
    while (!ends_at(l, pos)) {
        if (l.c[pos] == '"') return pos + 1;
        pos += l.c[pos] == '\\' && !ends_at(l, pos + 1) ? 2 : 1;
    }
    return pos;
}

// Past a '...' string that starts at `pos` (its opening quote): only the
// closing quote ends it, a doubled quote stays inside. The position after
// the closing quote, or the line's end when it comes first.
std::size_t skip_quoted(text_line l, std::size_t pos) {
    ++pos;
    while (!ends_at(l, pos)) {
        if (l.c[pos] != '\'') {
            ++pos;
        } else if (l.c[pos + 1] == '\'') {
            pos += 2;
        } else {
            return pos + 1;
        }
    }
    return pos;
}

// Whether a character ends a term: a name or number, ")", "$" or the quote
// that closes a character.
bool ends_term(char c) { return char_is(c, CC_NAME | CC_QUOTE) || c == ')' || c == '$'; }

// Whether the blanks from `pos` up to `next_at` (inside an operand field
// that began at `start`, and followed by more than a comment) belong to the
// field: after a comma or "(", before ")", and before and after a binary
// operator. Anything else ends the field, as a blank always did.
[[gnu::noinline]] bool blanks_inside_operand(text_line l, std::size_t start, std::size_t pos, std::size_t next_at) {
    const char prev = l.c[pos - 1];
    const char next = l.c[next_at];
    if (prev == ',' || prev == '(' || next == ')') return true;
    if (char_is(next, CC_OPERATOR) && ends_term(prev)) return true;
    if (!char_is(prev, CC_OPERATOR)) return false;
    // After an operator: a binary one when a term ends before it (blanks
    // may stand between them); the operator may be two characters ("<<").
    std::size_t op = pos - 1;
    if (op > start && char_is(l.c[op - 1], CC_OPERATOR)) --op;
    std::size_t before = op;
    while (before > start && is_blank(l.c[before - 1])) --before;
    return before > start && ends_term(l.c[before - 1]);
}

// The operand field from `start`; returns where scanning stopped (after the
// blanks behind the field).
std::size_t scan_operand(text_line l, std::size_t start, line_plan& p) {
    std::size_t pos = start;
    for (;;) {
        // Outside quotes the field runs up to a blank, ";", the line end or a quote.
        pos = find_class(l, pos, CC_BLANK | CC_SEMICOLON | CC_QUOTE | CC_DQUOTE);
        if (char_is(l.c[pos], CC_SEMICOLON | CC_LINE_STOP)) break;  // a "\r" here is the end
        if (l.c[pos] == '"') {  // kept whole, blanks and ";" inside; the field goes on after it
            pos = skip_double_quoted(l, pos);
            continue;
        }
        if (l.c[pos] == '\'') {
            // The line end also ends an unclosed quote; whatever follows the
            // closing quote is taken, even ";", but blanks are judged as
            // anywhere else.
            pos = skip_quoted(l, pos);
            if (ends_at(l, pos)) break;
            if (!is_blank(l.c[pos])) ++pos;
            continue;
        }
        const std::size_t next_at = skip_blanks(l, pos);
        const bool more = l.c[next_at] != ';' && !ends_at(l, next_at);
        if (more && blanks_inside_operand(l, start, pos, next_at)) {
            pos = next_at;
            continue;
        }
        p.operand_at = start;
        p.operand_len = pos - start;
        if (more) p.messages |= SCAN_EXTRA_TEXT;
        return next_at;
    }
    p.operand_at = start;
    p.operand_len = pos - start;
    // Stopped at ";" or the line end: nothing is left but a comment.
    return pos;
}

}  // namespace

bool starts_label(std::string_view name) {
    const std::size_t first = !name.empty() && name[0] == '.' ? 1 : 0;
    return first < name.size() && (is_letter(name[first]) || name[first] == '_');
}

std::uint8_t opcode_row(std::string_view name) {
    return name.size() > longest_opcode ? end_row : row_of_key(key_of(name), name.size());
}

void find_line_end(const char* line, std::size_t from, std::size_t readable, line_plan& p) {
    const void* nl = std::memchr(line + from, '\n', readable - from);
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nl) - line);
    p.line_end = 1;
    if (length > 0 && line[length - 1] == '\r') {
        --length;
        ++p.line_end;
    }
    p.length = length;
}

void scan_fields(const char* line, std::size_t readable, line_plan& p) {
    const text_line l{line, readable};
    std::size_t pos = scan_label(l, p);
    // After blanks, a word that ends with a colon may be the label.
    bool may_be_label = p.label_len == 0 && pos > 0;
    p.row = row_empty;
    // The opcode, unless the line ends or a comment starts here: then the
    // statement is empty and its operand field is not scanned.
    for (;;) {
        p.opcode_at = pos;
        p.opcode_len = 0;
        if (l.c[pos] == ';' || ends_at(l, pos)) break;
        if (l.readable - pos >= 8) {
            // The common word: eight characters in one load, and the first
            // of them below "!" (or a colon that could make the word a
            // label) a blank or the line's end.
            const std::uint64_t w = eight_at(l.c + pos);
            const std::uint64_t ends = bytes_below(w, '!') | (may_be_label ? bytes_equal(w, ':') : 0);
            const std::uint64_t stop = ends & (~ends + 1);
            const int bit = std::countr_zero(stop);  // 64 when there is none
            const std::size_t length = static_cast<std::size_t>(bit / 8);
            if (stop != 0 && (is_blank(static_cast<char>(w >> (bit - 7))) || ends_at(l, pos + length))) {
                p.opcode_len = length;
                p.row = row_of_key(folded(w & ((stop >> 7) - 1)), length);
                pos = skip_blanks(l, pos + length);
                break;
            }
        }
        // Any other word, character by character. After blanks, a name
        // that ends with a colon is the label.
        std::size_t end = name_end(l, pos);
        if (may_be_label && end > pos && l.c[end] == ':' && starts_label({l.c + pos, end - pos})) {
            p.label_at = pos;
            p.label_len = end - pos < max_name_len ? end - pos : max_name_len;
            pos = skip_blanks(l, end + 1);
            may_be_label = false;
            continue;
        }
        // Name characters and "." are neither blanks nor the line end: the
        // opcode goes on from where the name stopped.
        end = find_class(l, end, CC_BLANK);
        p.opcode_len = end - pos;
        p.row = opcode_row({l.c + pos, end - pos});
        pos = skip_blanks(l, end);
        break;
    }
    if (p.row != row_empty) {
        pos = scan_operand(l, pos, p);
    } else {
        p.operand_at = pos;
        p.operand_len = 0;
    }
    p.after = pos;
    // Scanning stopped at the line's end, or at a comment or text after the
    // fields, from where the newline is searched.
    if (ends_at(l, pos)) {
        p.length = pos;
        p.line_end = static_cast<std::uint8_t>(2 - (l.c[pos] == '\n'));
    } else {
        find_line_end(l.c, pos, l.readable, p);
    }
}
