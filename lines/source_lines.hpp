// The line writer: every line that vendrik's source and quorra's listing
// have in common is formed here, and both programs' walks over the image
// call it. A source line and a listing line differ only in what stands
// before the tab: a label (or nothing) in the source, the address and the
// bytes in the listing; what follows the tab is the same text in both.
//
// Each writer appends one whole line, line end included, to `out`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "z8dec.hpp"

// A character that a .ASCII string holds as it is.
inline bool printable(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}

inline constexpr std::string_view VECTOR_HEAD = "; irq vector\n";
inline constexpr std::string_view RESET_HEAD = "; reset start\n";
inline constexpr std::string_view EXACT_HEAD = "; exact source: talma -r assembles it to the image's bytes";
inline constexpr std::string_view EQUATES_HEAD = "; labels that no line stands at\n";

// "\t.WORD\t", the target and the note of the k-th interrupt vector.
void line_vector(std::string& out, unsigned k, std::string_view target);

// The generated label of `adr`: "L0812".
inline void append_generated_name(std::string& out, std::uint16_t adr) {
    out += 'L';
    append_hex4(out, adr);
}

// "NAME:", with "\t; comment" where the label has one.
void line_label(std::string& out, std::string_view name, const std::string* comment = nullptr);
// The generated label of `adr` alone on its line: "L0812:".
void line_generated_label(std::string& out, std::uint16_t adr);

// "; text": a comment line of the description.
void line_comment(std::string& out, std::string_view text);
// "; L0812:": where a stretch of data that no directive declared begins.
void line_data_head(std::string& out, std::uint16_t adr);

// The bytes of a data line: "\t.BYTE\t0C3h,041h".
void line_bytes(std::string& out, const std::uint8_t* bytes, std::size_t n);
// Printable characters: "\t.ASCII\t'it''s'" (an apostrophe written twice).
void line_ascii(std::string& out, const std::uint8_t* bytes, std::size_t n);
// A character with bit 7 set, as a keyword table ends its words: "\t.BYTE\t'T'+80h".
void line_word_end(std::string& out, std::uint8_t b);
// One byte's value as a .BYTE item: "0C3h".
void append_byte_item(std::string& out, std::uint8_t b);
// One word's value as a .WORD item of the source: "01234h".
void append_word_item(std::string& out, unsigned word);
// "\t.WORD\t" before the items of a word line.
inline constexpr std::string_view WORD_DIRECTIVE = "\t.WORD\t";

// The listing's column before the tab: the address, the bytes, and blanks
// that pad one byte with six, two bytes with two, three or more with none.
// (Inline, as both stand on every line of a listing.)
inline void append_listing_column(std::string& out, std::uint16_t adr, const std::uint8_t* bytes, std::size_t n) {
    append_hex4(out, adr);
    out += ' ';
    for (std::size_t i = 0; i < n; ++i)
        append_hex2(out, bytes[i]);
    if (n < 3)
        out.append(n == 1 ? 6 : 2, ' ');
}
// The same for an instruction's one to three bytes, as they stand in `in`.
inline void append_listing_column(std::string& out, const insn& in) {
    append_hex4(out, in.adr);
    out += ' ';
    append_hex2(out, in.op);
    if (in.len >= 2)
        append_hex2(out, in.byte2);
    if (in.len == 3)
        append_hex2(out, in.byte3);
    out.append(in.len == 1 ? 6 : in.len == 2 ? 2 : 0, ' ');
}

// An instruction after its label (or column): "\t", the text, the note.
inline void line_insn(std::string& out, std::string_view text, std::string_view note, bool with_note = true) {
    out += '\t';
    out += text;
    if (with_note)
        out += note;
    out += '\n';
}
inline void line_insn(std::string& out, const insn& in, bool with_note = true) {
    out += '\t';
    out += in.text;
    if (with_note)
        out += in.note;
    out += '\n';
}

// Option -n: the line just written (from `line_start` to its line end at
// the end of `out`) gets the address of its first byte, "\t; 0812" where it
// has no comment, or " 0812" after its comment or note. A ";" inside a
// string is no comment.
void line_address(std::string& out, std::size_t line_start, std::uint16_t adr);
// The most that line_address adds to a line.
inline constexpr std::size_t LINE_ADDRESS_ROOM = 7;

// "NAME\t.EQU\t01234H": a label that no line stands at.
void line_label_equate(std::string& out, std::string_view name, std::uint16_t adr);
// "NAME\t.EQU\tregister", with "\t; comment": a register the description
// names. In exact notation every register by its number (R229), otherwise
// as the decoder writes it (P0-P3, the control registers' names, R number).
void line_register_equate(std::string& out, std::string_view name, std::uint8_t reg, bool exact,
                          const std::string& comment);
// "NAME\t.EQU\tR5" (exact notation "r5"): a working register the
// description names, which talma then reads as that working register.
void line_working_equate(std::string& out, std::string_view name, unsigned n, bool exact, const std::string& comment);
