// Splitting a source line into its fields: a label from column 1, an opcode
// (directive or mnemonic) looked up in the opcode table, and the operand field.
// What follows (normally a comment from ";") stays in the line for the listing.
#include "assembler.hpp"
#include "fields.hpp"

#include <array>

// The character at `pos`, or NUL past the end of the line (a line is held
// without its line end).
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

std::size_t scan_label(std::string_view line, line_plan& p) {
    // The label ends at a blank, ":" or the line end; at most 32 characters are kept.
    const std::size_t field_end = skip_until(line, 0, CC_BLANK | CC_COLON | CC_LINE_END);
    std::size_t pos = field_end < max_name_len ? field_end : max_name_len;
    p.label_len = pos;
    if (field_end > max_name_len) {
        // Longer than a name may be: the rest of the field is passed over up
        // to a blank, ";" or the line end (a colon does not stop it here).
        pos = skip_until(line, pos, CC_BLANK | CC_SEMICOLON | CC_LINE_END);
    } else if (at(line, pos) == ':') {
        ++pos;
    }
    // Only the first character is tested (and after a "." that makes the
    // label local, the second); the label is taken all the same.
    if (p.label_len > 0 && !starts_label(line)) p.messages |= SCAN_INVALID_LABEL;
    return skip_while(line, pos, CC_BLANK);
}

bool starts_label(std::string_view name) {
    const std::size_t first = !name.empty() && name[0] == '.' ? 1 : 0;
    return first < name.size() && (is_letter(name[first]) || name[first] == '_');
}

// A label written after blanks: a name (dots between its parts, or one in
// front for a local label) that ends with a colon. Returns the position
// after the colon and the blanks behind it, or `pos` when the word there is
// no such label (then it is the opcode).
static std::size_t scan_indented_label(std::string_view line, std::size_t pos, line_plan& p) {
    std::size_t end = pos;
    while (end < line.size() && (char_is(line[end], CC_NAME) || line[end] == '.')) ++end;
    if (end == pos || at(line, end) != ':' || !starts_label(line.substr(pos, end - pos))) return pos;
    p.label_at = pos;
    p.label_len = end - pos < max_name_len ? end - pos : max_name_len;
    return skip_while(line, end + 1, CC_BLANK);
}

// The rows are found through a small open-addressing table built at compile
// time: a lookup nearly always compares the opcode text with one name,
// where a walk over the rows compared up to 55 names for every statement.
// The names are the rows' own and the directives' other names (aliases),
// each with the row it stands for.
constexpr std::size_t longest_opcode = 8;
constexpr unsigned index_bits = 8;  // 256 slots, at least twice the names and aliases
constexpr std::size_t index_size = std::size_t{1} << index_bits;

struct opcode_name {
    std::string_view name;
    std::uint8_t row;
};
constexpr std::size_t name_count = end_row + std::size(directive_aliases);
static_assert(name_count < index_size && name_count < 0xFF, "the index has room for every name");
constexpr std::uint8_t no_name = 0xFF;  // an empty slot

// The rows' names (with their lengths: a name of another length is passed
// over without reading its characters), then the aliases.
constexpr auto opcode_names = [] {
    std::array<opcode_name, name_count> names{};
    std::size_t n = 0;
    for (std::size_t r = 0; r < end_row; ++r) names[n++] = {opcode_table[r].name, static_cast<std::uint8_t>(r)};
    for (const directive_alias& alias : directive_aliases)
        names[n++] = {alias.name, static_cast<std::uint8_t>(alias.code - 1)};
    return names;
}();

// A name's slot follows from its length and its first, second and last
// characters (case ignored), which place the table's names with few steps
// past their slot; the names that meet are told apart by comparing them.
constexpr std::size_t slot_of(std::string_view name) {
    if (name.empty()) return 0;
    auto upper = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(ascii_upper(c))); };
    const std::size_t second = name.size() > 1 ? upper(name[1]) : 0;
    return (name.size() * 8 + upper(name.front()) * 7 + upper(name.back()) * 9 + second) & (index_size - 1);
}

constexpr auto opcode_index = [] {
    std::array<std::uint8_t, index_size> index{};
    for (std::uint8_t& slot : index) slot = no_name;
    // Of two rows with the same name (".END") only the first is placed, so
    // the first row still wins as in a search in table order.
    for (std::size_t n = 0; n < name_count; ++n) {
        const std::string_view name = opcode_names[n].name;
        std::size_t i = slot_of(name);
        bool placed = false;
        for (; index[i] != no_name; i = (i + 1) % index_size)
            if (opcode_names[index[i]].name == name) placed = true;
        if (!placed) index[i] = static_cast<std::uint8_t>(n);
    }
    return index;
}();

constexpr bool names_upper_case() {
    for (const opcode_name& n : opcode_names)
        for (const char c : n.name)
            if (ascii_upper(c) != c || n.name.size() > longest_opcode) return false;
    return true;
}
static_assert(names_upper_case(), "opcode names are compared as upper case");

// Whether `text` is `name` in any case; the table's names are upper case.
static bool is_row_name(std::string_view text, std::string_view name) {
    if (text.size() != name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ascii_upper(text[i]) != name[i]) return false;
    return true;
}

std::uint8_t opcode_row(std::string_view name) {
    if (name.size() > longest_opcode) return end_row;
    for (std::size_t i = slot_of(name); opcode_index[i] != no_name; i = (i + 1) % index_size) {
        const opcode_name& n = opcode_names[opcode_index[i]];
        if (is_row_name(name, n.name)) return n.row;
    }
    return end_row;
}

std::size_t scan_opcode(std::string_view line, std::size_t pos, line_plan& p) {
    p.opcode_at = pos;
    p.opcode_len = 0;
    if (at(line, pos) == ';') {  // no opcode: an empty statement
        p.row = row_empty;
        return pos;
    }
    const std::size_t end = skip_until(line, pos, CC_BLANK | CC_LINE_END);
    p.opcode_len = end - pos;
    p.row = opcode_row(line.substr(pos, end - pos));
    return skip_while(line, end, CC_BLANK);
}

// Past a "..." string that starts at `pos` (its opening quote): a backslash
// takes the character after it along, so \" does not close the string, and
// a "'" inside is an ordinary character. An unclosed string runs to the end
// of the line (never into its line end).
static std::size_t skip_double_quoted(std::string_view line, std::size_t pos) {
    ++pos;
    while (pos < line.size() && line[pos] != '\n') {
        if (line[pos] == '"') return pos + 1;
        pos += line[pos] == '\\' && pos + 1 < line.size() && line[pos + 1] != '\n' ? 2 : 1;
    }
    return pos;
}

// Whether a character ends a term: a name or number, ")", "$" or the quote
// that closes a character.
static bool ends_term(char c) { return char_is(c, CC_NAME | CC_QUOTE) || c == ')' || c == '$'; }

// Whether the blanks from `pos` up to `next_at` (inside an operand field
// that began at `start`, and followed by more than a comment) belong to the
// field: after a comma or "(", before ")", and before and after a binary
// operator. Anything else ends the field, as a blank always did.
[[gnu::noinline]] static bool blanks_inside_operand(std::string_view line, std::size_t start, std::size_t pos, std::size_t next_at) {
    const char prev = line[pos - 1];
    const char next = line[next_at];
    if (prev == ',' || prev == '(' || next == ')') return true;
    if (char_is(next, CC_OPERATOR) && ends_term(prev)) return true;
    if (!char_is(prev, CC_OPERATOR)) return false;
    // After an operator: a binary one when a term ends before it (blanks
    // may stand between them); the operator may be two characters ("<<").
    std::size_t op = pos - 1;
    if (op > start && char_is(line[op - 1], CC_OPERATOR)) --op;
    std::size_t before = op;
    while (before > start && is_blank(line[before - 1])) --before;
    return before > start && ends_term(line[before - 1]);
}

std::size_t scan_operand(std::string_view line, std::size_t start, line_plan& p) {
    std::size_t pos = start;
    std::size_t after = std::string_view::npos;  // where the blanks behind the field end, once known
    for (;;) {
        // Outside quotes the field runs up to a blank, ";", the line end or a quote.
        pos = skip_until(line, pos, CC_BLANK | CC_SEMICOLON | CC_LINE_END | CC_QUOTE | CC_DQUOTE);
        if (pos >= line.size()) break;
        if (line[pos] == '"') {  // kept whole, blanks and ";" inside; the field goes on after it
            pos = skip_double_quoted(line, pos);
            continue;
        }
        if (is_blank(line[pos])) {
            const std::size_t next_at = skip_while(line, pos, CC_BLANK);
            if (next_at < line.size() && !char_is(line[next_at], CC_SEMICOLON | CC_LINE_END) &&
                blanks_inside_operand(line, start, pos, next_at)) {
                pos = next_at;
                continue;
            }
            after = next_at;
            break;
        }
        if (line[pos] != '\'') break;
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
        if (!closed || pos >= line.size() || char_is(line[pos], CC_LINE_END)) break;
        if (is_blank(line[pos])) continue;  // the blanks are judged as anywhere else
        ++pos;  // whatever follows the closing quote is taken, even ";"
    }
    p.operand_at = start;
    p.operand_len = pos - start;
    pos = after != std::string_view::npos ? after : skip_while(line, pos, CC_BLANK);
    if (pos < line.size() && line[pos] != ';' && line[pos] != '\n') p.messages |= SCAN_EXTRA_TEXT;
    return pos;
}

void scan_fields(std::string_view line, line_plan& p) {
    std::size_t pos = scan_label(line, p);
    if (p.label_len == 0 && pos > 0) pos = scan_indented_label(line, pos, p);
    pos = scan_opcode(line, pos, p);
    // No opcode text and nothing but a comment or the line end behind: an
    // empty statement, whose operand field is not scanned.
    if (p.opcode_len == 0 && (pos >= line.size() || line[pos] == ';' || line[pos] == '\n')) p.row = row_empty;
    if (p.row != row_empty) {
        pos = scan_operand(line, pos, p);
    } else {
        p.operand_at = pos;
        p.operand_len = 0;
    }
    p.after = pos;
}
