// What a user knows about a Z8 image, shared by vendrik and quorra (and by
// any later analysis that drafts a description): how the image is loaded
// (a raw file at a load address, or Intel HEX), the description file that
// names its entry points, code and data ranges, labels, registers, inline
// call arguments and comments, and the attribute table that says per
// address what the description made of it.
//
// The road of the data:
//   image file --load_image--> loaded_image (bytes, loaded addresses, runs)
//   description text --read_description--> description (directives, syntax checked)
//   check_description (against the loaded image) --> build_attributes --> attr_table
// A description may as well be built in code (a draft that an analysis
// makes) and go through check_description and build_attributes alike.
// Every reader collects its messages (FILE:LINE: text) in a desc_messages;
// nothing is printed here. prepare_described, at the end, runs the whole
// road as both programs do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "z8dec.hpp"

inline constexpr std::size_t DESC_SPACE = 65536;  // the Z8's program address space

// ---------------------------------------------------------------------------
// Messages: errors stop a run before anything is generated, warnings do not.

struct desc_messages {
    std::vector<std::string> errors;    // each "FILE:LINE: text\n"
    std::vector<std::string> warnings;  // each "FILE:LINE: warning: text\n"
};

// The messages, each told once (the first time it stands), as one text.
std::string once_each(const std::vector<std::string>& messages);

// "FILE:LINE: text\n" (line 0 leaves the line out: "FILE: text\n").
std::string desc_message(const std::string& file, std::uint32_t line, const std::string& text);

// ---------------------------------------------------------------------------
// The loaded image.

struct addr_run {
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // included
};

struct loaded_image {
    std::vector<std::uint8_t> bytes;   // DESC_SPACE bytes; 00h where nothing was loaded
    std::vector<std::uint8_t> loaded;  // DESC_SPACE flags: 1 where a byte was loaded
    std::vector<addr_run> runs;        // the loaded addresses as runs, in address order
    bool is_hex = false;
    bool oversize = false;  // bytes that would lie past FFFFh were left out
};

// How to read an image file's bytes.
struct load_request {
    bool has_load = false;  // a load address was given (-l or LOAD)
    std::uint16_t load = 0;
    bool hex_required = false;  // HEX: a file that is not valid Intel HEX is an error
};

// Reads `file` (the whole image file) into `img`. A file that is valid Intel
// HEX from its first byte to its end (data records, an end record, correct
// lengths and checksums, record types 00 and 01, 02 and 04 only with a zero
// base) is loaded record by record; any other file is a raw image whose
// first byte lies at the load address, and whose trailing 00h and FFh bytes
// are left out. With `hex_required`, a file that is not valid HEX is an
// error naming the first bad line (`name` is the image file's name for the
// message); false then, and `img` is left empty.
bool load_image(const std::vector<std::uint8_t>& file, const load_request& req, const std::string& name,
                loaded_image& img, desc_messages& msgs);

// True when `file` is valid Intel HEX as load_image takes it.
bool is_intel_hex(const std::vector<std::uint8_t>& file);

// A file that begins as Intel HEX (":" and a first record that reads) but
// breaks later is read as a raw image: the warning that says so, naming the
// line and the reason ("" for any other file).
std::string hex_break_warning(const std::vector<std::uint8_t>& file, const std::string& name);

// ---------------------------------------------------------------------------
// The description file.

enum class range_kind : std::uint8_t {
    none,     // not described
    code,     // CODE: decoded as code in address order
    bytes,    // BYTES: .BYTE lines
    text,     // TEXT: .ASCII for printable runs, .BYTE for the rest
    words,    // WORDS: .WORD lines, high byte first
    codeptr,  // CODEPTR: a table of code addresses
    dataptr,  // DATAPTR: a table of data addresses
    rows,     // ROWS: rows of key bytes, each followed by a code address
    inline_bytes,  // bytes that follow a CALL to an INLINE routine (found by the trace)
};

// Which of the writers' data lines form a range's bytes.
enum class data_form : std::uint8_t {
    none,      // instructions (or undeclared bytes)
    bytes,     // .BYTE lines
    text,      // .ASCII for printable runs, .BYTE for the rest
    words,     // .WORD lines of values
    pointers,  // .WORD lines of labels
    rows,      // per row a .BYTE line of the keys and a .WORD line of a label
};

// One kind of range: the directive that declares it, the size of one item
// (the range holds a whole number of them; 0: a row of the range's key
// bytes and a word), whether its bytes are data, the lines that form it, and
// whether its keyword is a reserved name. The one table of the kinds: the
// description's reader, the reserved names and the draft of -a take their
// keywords here.
struct range_kind_row {
    range_kind kind;
    std::string_view keyword;  // "" for the kinds no directive declares
    std::uint8_t item_size;
    bool data;
    data_form form;
    // Keywords added later stay free as names, so that a description that
    // gives such a name reads as before.
    bool reserved;
};

// In the order of range_kind.
inline constexpr range_kind_row range_kinds[] = {
    {range_kind::none, "", 1, false, data_form::none, false},
    {range_kind::code, "CODE", 1, false, data_form::none, true},
    {range_kind::bytes, "BYTES", 1, true, data_form::bytes, true},
    {range_kind::text, "TEXT", 1, true, data_form::text, true},
    {range_kind::words, "WORDS", 2, true, data_form::words, true},
    {range_kind::codeptr, "CODEPTR", 2, true, data_form::pointers, true},
    {range_kind::dataptr, "DATAPTR", 2, true, data_form::pointers, true},
    {range_kind::rows, "ROWS", 0, true, data_form::rows, false},
    // mostly the text that the called routine prints
    {range_kind::inline_bytes, "", 1, true, data_form::text, false},
};

static_assert(range_kinds[static_cast<std::size_t>(range_kind::inline_bytes)].kind == range_kind::inline_bytes);

inline constexpr const range_kind_row& kind_info(range_kind k) {
    return range_kinds[static_cast<std::size_t>(k)];
}

// The row of a range directive (`keyword` in upper case), or null.
const range_kind_row* find_range_keyword(std::string_view keyword);

// The description's other directives and the keyword TO (of INLINE a TO xx),
// in the order of other_keywords.
enum class keyword_id : std::uint8_t { load, hex, novectors, entry, label, reg, inline_call, comment, rp, to };
inline constexpr std::string_view other_keywords[] = {
    "LOAD", "HEX", "NOVECTORS", "ENTRY", "LABEL", "REG", "INLINE", "COMMENT", "RP", "TO",
};
inline constexpr std::string_view keyword_of(keyword_id k) {
    return other_keywords[static_cast<std::size_t>(k)];
}

// True for the kinds whose bytes are data.
inline bool is_data_kind(range_kind k) {
    return kind_info(k).data;
}

struct desc_range {
    range_kind kind = range_kind::none;
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // included
    std::uint32_t line = 0;
    std::uint8_t keys = 0;  // ROWS: key bytes before the address word of each row
    // TEXT a TO xx: the range ends at the first byte xx from `first` on; the
    // reader leaves `last` at `first`, check_description finds the end.
    bool to_stop = false;
    std::uint8_t stop = 0;
};

// The tables whose words are code addresses (CODEPTR, ROWS): where the
// first address word stands, and the bytes from one to the next.
inline bool holds_code_addresses(const desc_range& r) {
    return r.kind == range_kind::codeptr || r.kind == range_kind::rows;
}
inline unsigned address_offset(const desc_range& r) {
    return r.kind == range_kind::rows ? r.keys : 0u;
}
inline unsigned address_step(const desc_range& r) {
    return r.kind == range_kind::rows ? r.keys + 2u : 2u;
}

// A name (LABEL, ENTRY with a name), or a start point (ENTRY, with or without one).
struct desc_label {
    std::uint16_t adr = 0;
    std::string name;     // empty: the generated Lxxxx label
    std::string comment;  // empty: none
    bool entry = false;   // ENTRY: a start point of the trace
    std::uint32_t line = 0;
};

struct desc_reg {
    std::uint8_t reg = 0;  // the register, or the working register's number
    bool working = false;  // REG rN NAME: working register N, named inside the RP ranges
    std::string name;
    std::string comment;
    std::uint32_t line = 0;
};

// INLINE a n / INLINE a TO xx: the bytes after every CALL to `target`.
struct desc_inline {
    std::uint16_t target = 0;
    std::uint16_t count = 0;  // n bytes, when `terminated` is false
    bool terminated = false;  // up to and including the first byte `stop`
    std::uint8_t stop = 0;
    std::uint32_t line = 0;
};

// The bytes that follow one CALL of an INLINE routine, as far as they go.
struct inline_extent {
    unsigned length = 0;  // bytes taken
    bool ended = false;   // they end as the rule says (its n bytes, or its stop byte included)
};

// The one walk over inline bytes, for the trace, the listing and the
// analysis alike: from address `from` on, at most `max` bytes, each taken
// only where `may_take(a)` allows it (loaded, not declared data, ...). The
// walk stops at the rule's end, at an address it may not take, at FFFFh, or
// after `max` bytes.
template <class MayTake>
inline_extent walk_inline(const desc_inline& rule, const std::uint8_t* bytes, unsigned from, unsigned max,
                        MayTake&& may_take) {
    inline_extent span;
    for (unsigned a = from;; ++a, ++span.length) {
        if (!rule.terminated && span.length == rule.count) {
            span.ended = true;
            return span;
        }
        if (span.length >= max || a >= DESC_SPACE || !may_take(a))
            return span;
        if (rule.terminated && bytes[a] == rule.stop) {
            ++span.length;
            span.ended = true;
            return span;
        }
    }
}

struct desc_comment {
    std::uint16_t adr = 0;
    std::string text;
    std::uint32_t line = 0;
};

// RP a-b xx: the register pointer holds xx for the code from a to b.
struct desc_rp {
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // included
    std::uint8_t value = 0;  // a multiple of 10h
    std::uint32_t line = 0;
};

struct description {
    std::string file;  // the description file's name, for messages
    bool has_load = false;
    std::uint16_t load = 0;
    std::uint32_t load_line = 0;
    bool hex = false;
    bool novectors = false;
    std::vector<desc_range> ranges;  // CODE and the data ranges, in file order
    std::vector<desc_label> labels;  // LABEL and ENTRY, in file order
    std::vector<desc_reg> regs;
    std::vector<desc_inline> inlines;
    std::vector<desc_comment> comments;  // in file order
    std::vector<desc_rp> rps;            // RP a-b xx, in file order
};

// The warning of inline bytes that run out before their rule's end: on the
// INLINE line, naming the CALL at `call_at` and the address `stop_at` where
// the walk had to stop (not loaded, or data).
std::string inline_short_warning(const description& desc, const desc_inline& rule, std::uint16_t call_at,
                                 unsigned stop_at);

inline constexpr std::size_t DESC_NAME_MAX = 32;   // characters of a name
inline constexpr std::size_t DESC_TEXT_MAX = 80;   // characters of a comment text

// Reads the description file's text (`file` names it in the messages). Every
// line is checked on its own and against the lines before it (duplicate
// names and addresses, overlapping ranges); errors go to `msgs`. The result
// holds every directive that was read without error.
void read_description(const std::string& text, const std::string& file, description& desc, desc_messages& msgs);

// Puts messages[from..] in the order of the lines of `file` that they name
// (stable; messages about other files first).
void sort_by_line(std::vector<std::string>& messages, std::size_t from, const std::string& file);

// True when `name` may not be a name of the description: a mnemonic, a
// directive or keyword, a condition, a register or control-register name,
// a numbered register (R12, RR4) or the generated label form (L and four
// hexadecimal digits). Case is ignored.
bool is_reserved_name(const std::string& name);

// The checks that need the loaded image: every range and ENTRY lies in loaded
// addresses (LABEL may lie anywhere). Errors go to `msgs`.
// First the ends of the TEXT a TO xx ranges are found in the image's bytes
// (and those ranges checked for overlaps); that is all it changes in `desc`.
void check_description(description& desc, const loaded_image& img, desc_messages& msgs);

// Ranges that share an address, as errors on the later line. With
// `resolved` false the TEXT a TO xx ranges, whose ends are not known yet,
// are left out; with it true only the clashes with one of them are told.
void range_overlap_errors(const description& desc, desc_messages& msgs, bool resolved);

// ---------------------------------------------------------------------------
// The attribute table: per address, what the description made of it.

inline constexpr std::int32_t ATTR_NONE = -1;

struct addr_attr {
    range_kind kind = range_kind::none;
    std::int32_t range = ATTR_NONE;    // index into description.ranges (ATTR_NONE for inline bytes)
    std::int32_t label = ATTR_NONE;    // index into description.labels
    std::int32_t comment = ATTR_NONE;  // position in attr_table.comment_order of this address's first COMMENT
    std::int16_t rp = -1;  // the register pointer of an RP range here, or -1
    std::int32_t inline_call = ATTR_NONE;  // index into description.inlines, for a CALL target
    std::int32_t inline_from = ATTR_NONE;  // inline bytes: index into description.inlines
};

struct attr_table {
    std::unique_ptr<addr_attr[]> at;         // DESC_SPACE entries
    std::vector<std::string> reg_names;  // 256 names, "" where the register has none
    // Inside RP ranges, where REG names working registers: their 16 names,
    // and per register-pointer value v (by v >> 4) the 256 names of reg_names
    // with the working names at v + n besides. Empty without such REG lines.
    std::vector<std::string> work_names;
    std::vector<std::string> rp_reg_names;
    // The COMMENT lines (indexes into description.comments) by address, each
    // address's lines in file order.
    std::vector<std::int32_t> comment_order;
    bool vectors = false;  // 0000h-000Bh hold the vector table (loaded, and no NOVECTORS)
    bool reset = false;    // 000Ch is a start point (loaded, and no NOVECTORS)
};

// Fills `attrs` from a description that passed its checks. False when its
// memory cannot be had.
bool build_attributes(const description& desc, const loaded_image& img, attr_table& attrs);

// The name a source gives address `a`: the description's name, or "L" and
// four hexadecimal digits. Appended to `out`.
void append_label(std::string& out, const description& desc, const attr_table& attrs, std::uint16_t a);

// An address inside a declared data range whose first byte has a name, past
// that byte: "NAME+n" (n in decimal) appended to `out`, and true; false,
// with nothing appended, for any other address.
bool append_range_offset(std::string& out, const description& desc, const attr_table& attrs, std::uint16_t a);

// The settings of the decoder inside an RP range of register pointer `rp`:
// that value, and the names of the working registers that REG gives (in the
// 8-bit fields of the group too, but not in exact notation, where those
// stand as numbers).
inline void use_rp_range(decoder_settings& settings, const attr_table& attrs, std::uint8_t rp) {
    settings.rp_offset = rp;
    if (attrs.work_names.empty())
        return;
    settings.work_names = attrs.work_names.data();
    if (!settings.exact)
        settings.reg_names = attrs.rp_reg_names.data() + (rp >> 4) * 256;
}

// The decoder's label hook for a described image: a target by the
// description's name; one without a name by its generated label where
// `generated` is on (a source), or left to the decoder (a listing).
class description_namer final : public target_namer {
public:
    description_namer(const description& desc, const attr_table& attrs, bool generated)
        : desc_(desc), attrs_(attrs), generated_(generated) {}
    bool append_name(std::string& out, std::uint16_t adr) const override;

private:
    const description& desc_;
    const attr_table& attrs_;
    bool generated_;
};

// ---------------------------------------------------------------------------
// The whole preparation, as vendrik and quorra run it.

// What the command line says beyond a plain run.
struct described_inputs {
    std::string image_name;
    bool has_load = false;  // -lXXXX
    std::uint16_t load = 0;
    std::string desc_name;           // -iFILE; "" without
    bool desc_name_missing = false;  // -i stood last, without its file
};

// The value of -l: hexadecimal digits with an optional trailing H, at most
// FFFFh. `text` is what follows the letter, or the next argument (null when
// there is none). False, with the message for standard error (naming the
// option) in `error`, where the value is missing or is no such address.
bool read_load_option(const char* text, std::uint16_t& load, std::string& error);

struct described_image {
    loaded_image img;
    description desc;
    attr_table attrs;
};

// The whole of a text file (a description file) into `text`; false when it
// cannot be opened or read, or when it holds more than DESC_FILE_MAX bytes
// (`too_large` then set, when given; nothing past the limit is read, so a
// pipe or a device that never ends is no trouble).
inline constexpr std::size_t DESC_FILE_MAX = std::size_t{16} << 20;
bool read_text_file(const std::string& name, std::string& text, bool* too_large = nullptr);

// Reads an image file from `f`: at most 65,536 bytes are kept, and
// `oversize` tells whether the file holds more; but a file that begins with
// ":" (it may be Intel HEX, whose text is longer than its image) is read
// whole, up to 16 MiB. False on a read error.
bool read_image_file(std::FILE* f, std::vector<std::uint8_t>& bytes, bool& oversize);

// True when a run treats its image as described: a load address, a
// description file, or an image file that is Intel HEX.
bool wants_described(const described_inputs& in, const std::vector<std::uint8_t>& file);

// Reads the description file (if any), loads `file` (the image file's bytes)
// as it and the options say (-l wins over LOAD) and checks the one against
// the other, then builds the attribute table. Every error message goes to
// `errors`, every warning to `warnings` (each "FILE:LINE: ...\n"); false when
// there is an error, or when memory ran out (`out_of_memory`).
bool prepare_described(const described_inputs& in, const std::vector<std::uint8_t>& file, described_image& out,
                       std::string& errors, std::string& warnings, bool& out_of_memory);
// The same with the description's text at hand (null: no description;
// in.desc_name names it in the messages).
bool prepare_described_text(const described_inputs& in, const std::string* desc_text,
                            const std::vector<std::uint8_t>& file, described_image& out, std::string& errors,
                            std::string& warnings, bool& out_of_memory);
