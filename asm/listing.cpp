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

// The 15 columns after the line number: blanks, or the address and bytes,
// or the value, written into the line in place.
constexpr std::size_t middle_size = 15;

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
// the right two digits at a time, so a five-digit number takes two divisions
// by 100 and one digit, where one a digit took five.
static std::size_t format_number(char* at, std::uint32_t n) {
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

// The sink the statement's line is formed in: the listing file's, or the
// console's with option c. Under option o neither keeps it; it is formed in
// the listing's sink, which then has no file, and not committed.
static sink& line_sink(assembler& a) { return a.opt.opt_nolist && a.opt.opt_console ? a.console : a.lst; }

// Starts the statement's listing line (a.listing.stmt_line, in the room of
// its sink) with the line number, then the 15 middle columns and `tail_size`
// characters for the caller to fill, and the line end; returns where the
// middle columns begin.
static char* start_line(assembler& a, std::size_t tail_size) {
    auto& line = a.listing.stmt_line;
    const std::string_view mark = a.source.mark;
    const std::size_t most = 10 + mark.size() + middle_size + tail_size + 1;  // a line number has up to ten digits
    char* at = line_sink(a).reserve(most);
    line.text = at;
    std::size_t number_size = format_number(at, a.line_no);
    // A line of an included file: its depth right after the line number,
    // which moves the rest of the line by that many columns.
    if (!mark.empty()) {
        std::memcpy(at + number_size, mark.data(), mark.size());
        number_size += mark.size();
    }
    line.size = number_size + middle_size + tail_size + 1;
    at[line.size - 1] = '\n';
    return at + number_size;
}

// The three fields, each left-justified in its columns ("%-8s %-8s %-11s ";
// a longer text is never cut), then what follows them (normally the
// comment) and the line end. Returns where the middle columns are, all blank.
static char* format_fields(assembler& a) {
    const std::string_view label = a.stmt.label;
    const std::string_view opcode = a.stmt.opcode;
    const std::string_view operand = a.stmt.operand;
    const std::size_t rest = a.scan_pos < a.line.size() ? a.line.size() - a.scan_pos : 0;
    const std::size_t label_w = label.size() > 8 ? label.size() : 8;
    const std::size_t opcode_w = opcode.size() > 8 ? opcode.size() : 8;
    const std::size_t operand_w = operand.size() > 11 ? operand.size() : 11;
    const std::size_t fields_w = label_w + 1 + opcode_w + 1 + operand_w + 1;
    char* middle = start_line(a, fields_w + rest);
    char* at = middle + middle_size;
    std::memset(middle, ' ', middle_size + fields_w);
    copy_text(at, label);
    copy_text(at + label_w + 1, opcode);
    copy_text(at + label_w + 1 + opcode_w + 1, operand);
    copy_text(at + fields_w, a.line.substr(a.scan_pos < a.line.size() ? a.scan_pos : a.line.size()));
    return middle;
}

// Raw-line form: the line number and the whole line from column 21.
static void format_raw(assembler& a) {
    char* middle = start_line(a, a.line.size());
    std::memset(middle, ' ', middle_size);
    copy_text(middle + middle_size, a.line);
}

// Value form (.EQU): the value stands where the address would.
static void format_value(assembler& a, std::uint16_t value) { put_hex4(format_fields(a) + 6, value); }

// Bare form: no address, no bytes.
static void format_bare(assembler& a) { format_fields(a); }

// Address form and the byte forms: `loc` and up to four of the statement's bytes.
static void format_bytes(assembler& a) {
    char* middle = format_fields(a);
    put_hex4(middle + 1, a.loc);
    const std::size_t shown = a.code_bytes.size() < 4 ? a.code_bytes.size() : 4;
    for (std::size_t i = 0; i < shown; ++i) put_hex2(middle + 6 + 2 * i, a.code_bytes[i]);
}

// Bytes from the fifth on, four to a line, under the statement's line.
static void write_continuations(assembler& a) {
    const std::size_t count = a.code_bytes.size();
    for (std::size_t first = 4; first < count; first += 4) {
        std::string& out = a.listing.line;
        const std::size_t shown = count - first < 4 ? count - first : 4;
        out.assign(6 + 4 + 1 + 2 * shown + 1, ' ');
        put_hex4(out.data() + 6, static_cast<std::uint16_t>(a.loc + first));
        for (std::size_t i = 0; i < shown; ++i) put_hex2(out.data() + 11 + 2 * i, a.code_bytes[first + i]);
        out.back() = '\n';
        if (!a.opt.opt_nolist) a.lst.put(out);
        if (a.opt.opt_console) a.console.put(out);
    }
}

// The statement's line (cut by option t), to the listing and/or the console.
static void write_listing_line(assembler& a) {
    char* text = a.listing.stmt_line.text;
    std::size_t size = a.listing.stmt_line.size;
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
    switch (a.form) {
    case listing_form::raw: format_raw(a); break;
    case listing_form::value: format_value(a, a.form_value); break;
    case listing_form::bare: format_bare(a); break;
    case listing_form::address: format_bytes(a); break;  // the address, and the bytes of a data directive
    }
    write_listing_line(a);
    if (!a.errors.empty()) err_flush(a);  // most lines have none: no call for them
    write_continuations(a);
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
