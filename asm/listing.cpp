// The listing writer: every line the listing file and the console show is
// formed here. A statement's line with its fields, the continuation lines of
// its bytes from the fifth on, the error lines under it, the symbol list and
// the closing total. A new column is a change to this file alone.
#include "listing.hpp"

#include "assembler.hpp"

#include <array>
#include <cstring>

// Statement lines. Hand-made rather than printf'ed: they are the bulk of the
// output, and no text (whatever bytes it holds, however long) is ever cut by
// a format.
// Every line of a statement has the same frame: the line number ("%05u"),
// 15 columns for the address and bytes (or the value, or blanks), then the
// fields, or the raw line. The line is sized once and each piece copied into
// its place.
//
// A line of short fields (each up to 16 characters, the line up to 128) is
// formed in fixed pieces of 16 characters, which the compiler turns into a
// few stores rather than a call per field: the line is staged once in a
// buffer of the listing's, each field is copied from there as one piece,
// and a piece of blanks after it covers what the piece carried past the
// field; the room is reserved with a piece to spare. The line number is
// counted up in its text from line to line (put_number). On the
// 100,000-line benchmark source the listing takes 23.4 M instructions
// instead of 30.8 M; with the code buffer's growth and the object writer's
// state kept out of the way (assembler.hpp, hexout.cpp) the run takes 4.9%
// fewer instructions (5.4% on 1,000,000 lines) and 0.967 of the time paired
// (41 pairs; 0.965 in 21 on 1,000,000 lines). The test at its edge is
// Listing.ShortFieldPiecesAtTheirLimits.
//
// A second step, measured as one with the object writer's single test
// (hexout.hpp): the three fields' limits taken as one test
// (short_fields_at), an operand of up to two pieces (the .BYTE lists) on
// the same path, the line kept by one test where no option c, o or t asks
// more, and the continuation lines formed in the sink's room. Together
// 2.6% fewer instructions (158.4 M to 154.2 M on the 100,000-line benchmark
// source, 1,596 M to 1,554 M on the 1,000,000-line one; this file's part
// about half) and 0.994 of the time paired (21 pairs on 1,000,000 lines,
// load 6; 0.995 in 31 on 100,000 lines). Tests at its edge: the operands
// of 31 to 33 characters in Listing.ShortFieldPiecesAtTheirLimits.

// The 15 columns after the line number: blanks, or the address and bytes,
// or the value, written into the line in place.
constexpr std::size_t middle_size = 15;

// The fixed piece, and the longest field and line formed in pieces.
constexpr std::size_t piece = 16;
static_assert(listing_state::stage_size == listing_state::stage_line + 2 * piece);
constexpr auto blank_piece = [] {
    std::array<char, piece> b{};
    for (char& c : b) c = ' ';
    return b;
}();

static void put_blanks(char* at) { std::memcpy(at, blank_piece.data(), piece); }

// Copies a field or line into its place (an empty one may have no text at
// all: a blank line inside .MACRO).
static void copy_text(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
}

static void put_hex4(char* at, unsigned word) {
    put_hex2(at, word >> 8);
    put_hex2(at + 2, word);
}

// The two decimal digits of 0-99, taken from a table in one copy.
constexpr auto decimal_pairs = [] {
    std::array<char, 200> t{};
    for (int n = 0; n < 100; ++n) {
        t[2 * n] = static_cast<char>('0' + n / 10);
        t[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
    return t;
}();

// "%05u": at least five digits with leading zeros, more when needed.
// Returns the number of digits written to `at` (room for ten). Written from
// the right two digits at a time.
[[gnu::noinline]] static std::size_t format_number(char* at, std::uint32_t n) {
    std::size_t width = 5;
    for (std::uint64_t limit = 100000; n >= limit; limit *= 10) ++width;
    char* digit = at + width;
    for (; digit - at >= 2; n /= 100) {
        digit -= 2;
        std::memcpy(digit, &decimal_pairs[2 * (n % 100)], 2);
    }
    if (digit > at) *at = static_cast<char>('0' + n % 10);
    return width;
}

// The line number ("%05u") at `at`, from the text of the number before it
// (`last`): the same number again (the lines of an expansion) is that text,
// and the next one, where its last digit is not 9 (nine lines in ten), that
// text with its last digit counted up; any other is formatted anew. Writes
// a whole piece, the characters after the digits for the caller to write
// over; returns the number of digits.
static std::size_t put_number(char* at, std::uint32_t n, listing_state::number_text& last) {
    if (n != last.value) {
        char& digit = last.text[last.width - 1];
        if (std::uint64_t{n} == std::uint64_t{last.value} + 1 && digit != '9') {
            ++digit;
        } else {
            last.width = format_number(last.text.data(), n);
        }
        last.value = n;
    }
    std::memcpy(at, last.text.data(), piece);
    return last.width;
}

// The sink the statement's line is formed in: the listing file's, or the
// console's with option c. Under option o neither keeps it; it is formed in
// the listing's sink, which then has no file, and not committed.
static sink& line_sink(assembler& a) { return a.opt.opt_nolist && a.opt.opt_console ? a.console : a.lst; }

// Starts the statement's listing line (a.listing.stmt_line, in the room of
// its sink, with a piece to spare after it) with the line number, then the
// 15 middle columns, blank, and room for `tail_size` characters for the
// caller to fill; the line end is written when the line is finished
// (write_listing_line). Returns where the middle columns begin.
static char* start_line(assembler& a, std::size_t tail_size) {
    auto& line = a.listing.stmt_line;
    const std::string_view mark = a.source.mark;
    // a line number has up to ten digits
    const std::size_t most = 10 + mark.size() + middle_size + tail_size + 1 + piece;
    char* at = line_sink(a).reserve(most);
    line.text = at;
    std::size_t number_size = put_number(at, a.line_no, a.listing.number);
    // A line of an included file: its depth right after the line number,
    // which moves the rest of the line by that many columns.
    if (!mark.empty()) {
        std::memcpy(at + number_size, mark.data(), mark.size());
        number_size += mark.size();
    }
    line.size = number_size + middle_size + tail_size + 1;
    char* middle = at + number_size;
    put_blanks(middle);  // the middle columns and the first of the tail
    return middle;
}

// Where a field lies in the line: its offset, as an unsigned distance from
// the line's start (huge for a text before it or elsewhere).
static std::size_t offset_in(std::string_view field, std::string_view line) {
    return reinterpret_cast<std::uintptr_t>(field.data()) - reinterpret_cast<std::uintptr_t>(line.data());
}

// Whether the three fields are short (label and opcode up to a piece each,
// the operand up to two) and lie in the line (of up to stage_line
// characters), taken as one test: each offset below stage_line (no field
// before the line or far from it) and each end at most at the line's end.
// A label or opcode of a piece beside the other one not empty, and an
// empty field at the end of a line of stage_line, fail it (the
// field-by-field form takes them).
static bool short_fields_at(const statement& st, std::string_view line, std::size_t (&offset)[3]) {
    offset[0] = offset_in(st.label, line);
    offset[1] = offset_in(st.opcode, line);
    offset[2] = offset_in(st.operand, line);
    const std::size_t sizes = st.label.size() | st.opcode.size();
    const std::size_t offsets = offset[0] | offset[1] | offset[2];
    std::size_t end = offset[0] + st.label.size();
    const std::size_t opcode_end = offset[1] + st.opcode.size();
    const std::size_t operand_end = offset[2] + st.operand.size();
    end = opcode_end > end ? opcode_end : end;
    end = operand_end > end ? operand_end : end;
    static_assert((listing_state::stage_line & (listing_state::stage_line - 1)) == 0);
    return sizes <= piece && st.operand.size() <= 2 * piece && offsets < listing_state::stage_line &&
           end <= line.size();
}

// Copies `line` (up to stage_line characters) to the stage without reading
// a character outside it: in pieces, the last one ending at the line's end;
// a line shorter than a piece in two overlapping halves of 8 or 4, or
// character by character below 4.
static void stage_text(char* stage, std::string_view line) {
    const char* from = line.data();
    const std::size_t n = line.size();
    if (n >= piece) {
        for (std::size_t k = 0; k + piece < n; k += piece) std::memcpy(stage + k, from + k, piece);
        std::memcpy(stage + n - piece, from + n - piece, piece);
    } else if (n >= 8) {
        std::memcpy(stage, from, 8);
        std::memcpy(stage + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(stage, from, 4);
        std::memcpy(stage + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t k = 0; k < n; ++k) stage[k] = from[k];
    }
}

// A short field at `to` from its staged text: its piece, then blanks from
// its end over what the piece carried past it.
static void put_short_field(char* to, const char* staged, std::size_t size) {
    std::memcpy(to, staged, piece);
    put_blanks(to + size);
}

// The columns of the three fields, each left-justified in its columns
// ("%-8s %-8s %-11s "; a longer text is never cut), and what follows them
// (normally the comment) up to the line end.
struct field_columns {
    std::size_t opcode_col, operand_col, fields_w;  // from the first field's column
    std::size_t rest_at, rest;                      // what follows: where in the line, how long
};

static field_columns columns_of(const assembler& a) {
    const std::size_t label_w = a.stmt.label.size() > 8 ? a.stmt.label.size() : 8;
    const std::size_t opcode_w = a.stmt.opcode.size() > 8 ? a.stmt.opcode.size() : 8;
    const std::size_t operand_w = a.stmt.operand.size() > 11 ? a.stmt.operand.size() : 11;
    field_columns c;
    c.opcode_col = label_w + 1;
    c.operand_col = c.opcode_col + opcode_w + 1;
    c.fields_w = c.operand_col + operand_w + 1;
    c.rest_at = a.scan_pos < a.line.size() ? a.scan_pos : a.line.size();
    c.rest = a.line.size() - c.rest_at;
    return c;
}

// Any line in the field forms: sized, blanked and each field copied.
[[gnu::noinline]] static char* format_any_fields(assembler& a) {
    const field_columns c = columns_of(a);
    char* middle = start_line(a, c.fields_w + c.rest);
    char* at = middle + middle_size;
    std::memset(at, ' ', c.fields_w);
    copy_text(at, a.stmt.label);
    copy_text(at + c.opcode_col, a.stmt.opcode);
    copy_text(at + c.operand_col, a.stmt.operand);
    copy_text(at + c.fields_w, a.line.substr(c.rest_at));
    return middle;
}

// A statement's line in the field forms: the line number, the middle
// columns blank, the fields and the rest of the line. Returns where the
// middle columns are. Most lines take the pieces (see the top of the file):
// no include mark, short fields of the line's own text, a line of up to
// stage_line characters, and room in the sink.
static char* format_fields(assembler& a) {
    const std::string_view line = a.line;
    const field_columns c = columns_of(a);
    const std::size_t tail = middle_size + c.fields_w + c.rest + 1;  // all after the line number
    sink& out = line_sink(a);
    std::size_t at_[3];
    if (!a.source.mark.empty() || line.size() > listing_state::stage_line || !out.has_room(10 + tail + piece) ||
        !short_fields_at(a.stmt, line, at_))
        return format_any_fields(a);
    // start_line's work, in line: a call of it (which also serves the
    // include mark) cost 1.7 % more instructions on the 100,000-line source.
    char* at = out.reserve(10 + tail + piece);  // a line number has up to ten digits
    const std::size_t number_size = put_number(at, a.line_no, a.listing.number);
    a.listing.stmt_line.text = at;
    a.listing.stmt_line.size = number_size + tail;
    char* middle = at + number_size;
    put_blanks(middle);
    char* staged = a.listing.stage.data();
    stage_text(staged, line);
    char* fields = middle + middle_size;
    put_short_field(fields, staged + at_[0], a.stmt.label.size());
    put_short_field(fields + c.opcode_col, staged + at_[1], a.stmt.opcode.size());
    // An operand of more than a piece (a list of .BYTE values) as two.
    char* operand = fields + c.operand_col;
    if (a.stmt.operand.size() > piece) std::memcpy(operand + piece, staged + at_[2] + piece, piece);
    put_short_field(operand, staged + at_[2], a.stmt.operand.size());
    for (std::size_t k = 0; k < c.rest; k += piece) std::memcpy(fields + c.fields_w + k, staged + c.rest_at + k, piece);
    return middle;
}

// Raw-line form: the line number and the whole line from column 21.
static void format_raw(assembler& a) { copy_text(start_line(a, a.line.size()) + middle_size, a.line); }

// Address form and the byte forms: `loc` and up to four of the statement's
// bytes, in the middle columns.
static void put_address_and_bytes(const assembler& a, char* middle) {
    put_hex4(middle + 1, a.loc);
    const std::uint8_t* bytes = a.code_bytes.begin();
    switch (a.code_bytes.size()) {
    default: put_hex2(middle + 12, bytes[3]); [[fallthrough]];
    case 3: put_hex2(middle + 10, bytes[2]); [[fallthrough]];
    case 2: put_hex2(middle + 8, bytes[1]); [[fallthrough]];
    case 1: put_hex2(middle + 6, bytes[0]); [[fallthrough]];
    case 0: break;
    }
}

// Bytes from the fifth on, four to a line, under the statement's line:
// formed in place in the room of the statement line's sink.
[[gnu::noinline]] static void write_continuations(assembler& a) {
    const std::size_t count = a.code_bytes.size();
    sink& out = line_sink(a);
    for (std::size_t first = 4; first < count; first += 4) {
        const std::size_t shown = count - first < 4 ? count - first : 4;
        const std::size_t size = 6 + 4 + 1 + 2 * shown + 1;
        char* line = out.reserve(piece + 4);
        put_blanks(line);
        put_hex4(line + 6, static_cast<std::uint16_t>(a.loc + first));
        for (std::size_t i = 0; i < shown; ++i) put_hex2(line + 11 + 2 * i, a.code_bytes[first + i]);
        line[size - 1] = '\n';
        if (!a.opt.opt_nolist) {
            out.commit(size);
            if (a.opt.opt_console) a.console.put(std::string_view(line, size));
        } else if (a.opt.opt_console) {
            out.commit(size);
        }
    }
}

// The statement's line (cut by option t), to the listing and/or the console.
static void write_listing_line(assembler& a) {
    char* text = a.listing.stmt_line.text;
    std::size_t size = a.listing.stmt_line.size;
    text[size - 1] = '\n';
    // Without options c, o and t (most runs) the line is kept as it is.
    if (!(a.opt.opt_trunc | a.opt.opt_nolist | a.opt.opt_console)) {
        a.lst.commit(size);
        return;
    }
    // Option t: cut at 79 columns, the 80th character becoming the line end.
    if (a.opt.opt_trunc && size > 79) {
        size = 80;
        text[79] = '\n';
    }
    if (!a.opt.opt_nolist) {
        a.lst.commit(size);
        if (a.opt.opt_console) a.console.put(std::string_view(text, size));
    } else if (a.opt.opt_console) {
        a.console.commit(size);
    }
}

void list_statement(assembler& a) {
    // Under .NOLIST only a line with messages is listed (and the .NOLIST itself).
    // Under .NOLIST MACRO the same for the lines of an expansion.
    if ((a.list_off || (!a.list_expansions && a.source.expansions)) && !a.list_this && a.errors.empty()) {
        a.page_after = false;
        return;
    }
    a.list_this = false;
    if (a.form == listing_form::raw) {
        format_raw(a);
    } else {
        char* middle = format_fields(a);
        // The value form (.EQU) shows the value where the address would
        // be; the address form the address and the bytes of an instruction
        // or data directive; the bare form neither.
        if (a.form == listing_form::value) put_hex4(middle + 6, a.form_value);
        if (a.form == listing_form::address) put_address_and_bytes(a, middle);
    }
    write_listing_line(a);
    if (!a.errors.empty()) err_flush(a);  // most lines have none: no call for them
    if (a.code_bytes.size() > 4) write_continuations(a);
    if (a.page_after) {
        a.page_after = false;
        if (!a.opt.opt_nolist) a.lst.put("\f\n");
        if (a.opt.opt_console) a.console.put("\f\n");
    }
}

// ---------------------------------------------------------------------------
// Error lines: "***** " and the message under the statement's line; on the
// console with the line number in front unless the console gets the listing.

// Option e: "FILE:LINE: error: TEXT", the form editors and build tools read
// to jump to the line (TEXT is the message without its newline).
static void put_error_location(assembler& a, std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    char number[32];  // ":4294967295: error: " at most
    const int n = std::snprintf(number, sizeof number, ":%u: error: ", static_cast<unsigned>(a.line_no));
    a.diag.put(current_file_name(a));
    a.diag.put(std::string_view(number, static_cast<std::size_t>(n)));
    a.diag.put(text);
    a.diag.put("\n");
}

void err_flush(assembler& a) {
    if (a.pass != 2) return;
    for (const std::string& text : a.errors) {
        a.listing.line.assign("***** ");
        a.listing.line.append(text);
        if (!a.opt.opt_nolist) a.lst.put(a.listing.line);
        if (a.opt.opt_console) {
            a.console.put(a.listing.line);
        } else {
            // Without the console listing the line number tells where the
            // error is, and a line with the file's name before it where
            // the file is another than that of the error before (never
            // in a source without include files).
            const std::uint32_t file = current_file_index(a.source);
            if (file != a.source.named_file) {
                a.source.named_file = file;
                a.console.put(current_file_name(a));
                a.console.put(":\n");
            }
            char prefix[32];
            int n = std::snprintf(prefix, sizeof prefix, "%05u  ", static_cast<unsigned>(a.line_no));
            a.console.put(std::string_view(prefix, static_cast<std::size_t>(n)));
            a.console.put(a.listing.line);
        }
        if (a.opt.opt_stderr) put_error_location(a, text);
    }
    a.errors.clear();
}

// ---------------------------------------------------------------------------
// The symbol list (option s) and the closing total.

void sym_list(assembler& a) {
    auto emit = [&a]() {
        if (!a.opt.opt_nolist) a.lst.put(a.listing.line);
        if (a.opt.opt_console) a.console.put(a.listing.line);
    };
    a.listing.line.assign("\nSymbols:\n\n");
    emit();
    for (const symbol* s = a.symbols.head; s; s = sym_next(a, s)) {
        a.listing.line.clear();
        const std::string name(s->name());
        strfmt_append(a.listing.line, "%-32s|  value %04X  flag %c%c%c(%02X)  line %5u\n", name.c_str(),
                      static_cast<unsigned>(s->value), (s->flags & SYM_DEFINED) ? ' ' : 'U',
                      (s->flags & SYM_MULTI) ? 'M' : ' ', (s->flags & SYM_EQU) ? '=' : ' ',
                      static_cast<unsigned>(s->flags), static_cast<unsigned>(s->line));
        emit();
    }
    a.listing.line.assign("\n");
    emit();
}

void list_total(assembler& a, std::uint64_t free_bytes) {
    std::string& total = a.listing.line;
    total.clear();
    strfmt_append(total, "\nTotal error(s) = %5llu", static_cast<unsigned long long>(a.error_count));
    if (!a.opt.opt_nolist) a.lst.put(total);
    a.console.put(total);
    total.clear();
    strfmt_append(total, "\t\t\t%llu bytes free\n", static_cast<unsigned long long>(free_bytes));
    a.console.put(total);
}
