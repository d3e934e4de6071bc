// Splitting a source line into its fields: a label from column 1, an opcode
// (directive or mnemonic) looked up in the opcode table, and the operand field.
// What follows (normally a comment from ";") stays in the line for the listing.
#include "assembler.hpp"
#include "fields.hpp"

#include <array>
#include <cstring>


// The character at `pos`, or NUL past the end of the line (a piece of a long
// line has no newline of its own).
static char at(std::string_view s, std::size_t pos) { return pos < s.size() ? s[pos] : '\0'; }

// The first position from `pos` on whose character is of none of `classes`
// (skip_while) or of one of them (skip_until); the line's size when there is none.
static std::size_t skip_while(std::string_view s, std::size_t pos, std::uint8_t classes) {
    while (pos < s.size() && char_is(s[pos], classes)) ++pos;
    return pos;
}
static std::size_t skip_until(std::string_view s, std::size_t pos, std::uint8_t classes) {
    while (pos < s.size() && !char_is(s[pos], classes)) ++pos;
    return pos;
}

static void skip_blanks(assembler& a) { a.scan_pos = skip_while(a.line, a.scan_pos, CC_BLANK); }

void scan_label(assembler& a) {
    const std::string_view line = a.line;
    // The label ends at a blank, ":" or the line end; at most 32 characters are kept.
    const std::size_t field_end = skip_until(line, 0, CC_BLANK | CC_COLON | CC_LINE_END);
    std::size_t pos = field_end < max_name_len ? field_end : max_name_len;
    a.stmt.label = line.substr(0, pos);
    if (field_end > max_name_len) {
        // Longer than a name may be: the rest of the field is passed over up
        // to a blank, ";" or the line end (a colon does not stop it here).
        pos = skip_until(line, pos, CC_BLANK | CC_SEMICOLON | CC_LINE_END);
    } else if (at(line, pos) == ':') {
        ++pos;
    }
    if (!a.stmt.label.empty()) {
        char first = a.stmt.label[0];
        if (!is_letter(first) && first != '_') err_queue(a, "invalid label\n");
    }
    a.scan_pos = pos;
    skip_blanks(a);
}

// Every name of the table fits in 8 characters, so a name packs into one
// 64-bit word (upper case, first character in the low byte) and the search
// compares words instead of texts.
constexpr std::size_t longest_opcode = 8;

constexpr std::uint64_t pack_name(std::string_view text) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(ascii_upper(text[i]))) << (8 * i);
    return key;
}

// The rows are found through a small open-addressing table built at compile
// time: a lookup is one multiplication and nearly always one probe, where a
// walk over the rows compared up to 55 words for every statement.
constexpr std::size_t end_row = std::size(opcode_table) - 1;
constexpr unsigned index_bits = 7;  // 128 slots for 55 names
constexpr std::size_t index_size = std::size_t{1} << index_bits;

constexpr std::size_t slot_of(std::uint64_t key, std::size_t length) {
    return static_cast<std::size_t>(((key ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - index_bits));
}

struct opcode_slot {
    std::uint64_t key = 0;
    std::uint8_t length = 0;
    std::uint8_t row = end_row;  // end_row: an empty slot
};

constexpr auto opcode_index = [] {
    std::array<opcode_slot, index_size> index{};
    // Of two rows with the same name (".END") only the first is placed, so
    // the first row still wins as in a search in table order.
    for (std::size_t r = 0; r < end_row; ++r) {
        std::string_view name = opcode_table[r].name;
        const std::uint64_t key = pack_name(name);
        std::size_t i = slot_of(key, name.size());
        bool placed = false;
        for (; index[i].row != end_row; i = (i + 1) % index_size)
            if (index[i].key == key && index[i].length == name.size()) placed = true;
        if (!placed) index[i] = {key, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(r)};
    }
    return index;
}();

// pack_name at run time: the characters loaded as one word (two overlapping
// halves, so nothing past the name is read; first character lowest, as in
// pack_name, on either byte order) and upper-cased all at once.
static std::uint64_t pack_upper(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();  // at most 8
    std::uint64_t word = 0;
    if (n >= 4) {
        const std::uint32_t low = load_le<std::uint32_t>(p);
        const std::uint32_t high = load_le<std::uint32_t>(p + n - 4);  // overlaps `low` where n < 8, with the same bytes
        word = low | (std::uint64_t{high} << (8 * (n - 4)));
    } else if (n >= 2) {
        const std::uint16_t low = load_le<std::uint16_t>(p);
        const std::uint16_t high = load_le<std::uint16_t>(p + n - 2);
        word = low | (std::uint64_t{high} << (8 * (n - 2)));
    } else if (n == 1) {
        word = p[0];
    }
    // A byte a-z has its 20h bit cleared. Seven-bit arithmetic per byte (no
    // carry reaches the next byte): the top bit of `from_a` is set where the
    // byte is 'a' or above, that of `past_z` where it is above 'z'; bytes of
    // 80h and up are left alone, as ascii_upper leaves them.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t seven = word & (0x7F * ones);
    const std::uint64_t from_a = seven + (0x80 - 'a') * ones;
    const std::uint64_t past_z = seven + (0x80 - 'z' - 1) * ones;
    const std::uint64_t lower = from_a & ~past_z & ~word & (0x80 * ones);
    return word ^ (lower >> 2);
}

const opcode_entry& find_opcode(std::string_view name) {
    if (name.size() > longest_opcode) return opcode_table[end_row];
    const std::uint64_t key = pack_upper(name);
    for (std::size_t i = slot_of(key, name.size()); opcode_index[i].row != end_row; i = (i + 1) % index_size)
        if (opcode_index[i].key == key && opcode_index[i].length == name.size()) return opcode_table[opcode_index[i].row];
    return opcode_table[end_row];
}

void scan_opcode(assembler& a) {
    const std::string_view line = a.line;
    a.stmt.opcode = {};
    if (at(line, a.scan_pos) == ';') {
        a.stmt.op_class = class_directive;
        a.stmt.op_code = dir_empty;
        return;
    }
    const std::size_t start = a.scan_pos;
    const std::size_t pos = skip_until(line, start, CC_BLANK | CC_LINE_END);
    a.stmt.opcode = line.substr(start, pos - start);
    const opcode_entry& row = find_opcode(a.stmt.opcode);
    a.stmt.op_code = static_cast<std::uint8_t>(row.code & 0xFF);
    a.stmt.op_class = row.op_class == class_end ? no_class : std::int16_t{row.op_class};
    a.scan_pos = pos;
    skip_blanks(a);
}

void scan_operand(assembler& a) {
    const std::string_view line = a.line;
    const std::size_t start = a.scan_pos;
    std::size_t pos = start;
    for (;;) {
        // Outside quotes the field runs up to a blank, ";", the line end or a quote.
        pos = skip_until(line, pos, CC_BLANK | CC_SEMICOLON | CC_LINE_END | CC_QUOTE);
        if (pos >= line.size() || line[pos] != '\'') break;
        ++pos;  // the opening quote
        // Inside quotes only the closing quote ends the string; the line end
        // also ends an unclosed quote: it is never part of the operand.
        bool closed = false;
        while (pos < line.size() && line[pos] != '\n') {
            if (line[pos] != '\'') {
                ++pos;
            } else if (at(line, pos + 1) == '\'') {  // a doubled quote stays inside
                pos += 2;
            } else {
                ++pos;  // the closing quote
                closed = true;
                break;
            }
        }
        if (!closed || pos >= line.size() || char_is(line[pos], CC_BLANK | CC_LINE_END)) break;
        ++pos;  // whatever follows the closing quote is taken, even ";"
    }
    a.stmt.operand = line.substr(start, pos - start);
    a.scan_pos = pos;
    skip_blanks(a);
    if (pos = a.scan_pos; pos < line.size() && line[pos] != ';' && line[pos] != '\n')
        err_queue(a, "extra character after statement\n");
}
