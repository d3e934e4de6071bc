// Text helpers of the assembler: character classes, name comparison and
// printf-style formatting.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Character classes. ASCII only: bytes above 7Fh are neither letters, digits
// nor name characters.

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_letter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool is_hex_digit(char c) { return is_digit(c) || is_hex_letter(c); }
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The classes the scanners test character by character, as bits of one
// table entry per byte value, so that each test is a single load.
enum : std::uint8_t {
    CC_NAME = 0x01,         // letter, digit or "_"
    CC_BLANK = 0x02,        // blank or tab
    CC_LINE_STOP = 0x04,    // newline or carriage return: where a line may end
    CC_COLON = 0x08,        // ":"
    CC_SEMICOLON = 0x10,    // ";"
    CC_QUOTE = 0x20,        // "'"
    CC_OPERATOR = 0x40,     // a character that begins a binary operator: * / % + - < > & ^ | = !
    CC_DQUOTE = 0x80,       // '"'
};

constexpr std::array<std::uint8_t, 256> char_classes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        if (is_letter(c) || is_digit(c) || c == '_') t[i] |= CC_NAME;
        if (is_blank(c)) t[i] |= CC_BLANK;
    }
    t['\n'] |= CC_LINE_STOP;
    t['\r'] |= CC_LINE_STOP;
    t[':'] |= CC_COLON;
    t[';'] |= CC_SEMICOLON;
    t['\''] |= CC_QUOTE;
    for (const char c : {'*', '/', '%', '+', '-', '<', '>', '&', '^', '|', '=', '!'})
        t[static_cast<unsigned char>(c)] |= CC_OPERATOR;
    t['"'] |= CC_DQUOTE;
    return t;
}();

constexpr bool char_is(char c, std::uint8_t classes) {
    return (char_classes[static_cast<unsigned char>(c)] & classes) != 0;
}
constexpr bool is_name_char(char c) { return char_is(c, CC_NAME); }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Hexadecimal digits as the listing and the object file write them: one
// digit, or the two digits of a byte value taken from a table in one copy.
inline constexpr char hex_digits[] = "0123456789ABCDEF";
inline constexpr auto hex_pairs = [] {
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
        t[2 * b] = hex_digits[b >> 4];
        t[2 * b + 1] = hex_digits[b & 0xF];
    }
    return t;
}();
inline void put_hex2(char* at, unsigned byte) { std::memcpy(at, &hex_pairs[2 * (byte & 0xFF)], 2); }

// Characters taken as a number with the first one in the lowest byte, the
// same on a machine of either byte order: loaded as they lie, their order
// turned round where the machine keeps the highest byte first.
template <typename T>
inline T load_le(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        T turned = 0;
        for (std::size_t i = 0; i < sizeof value; ++i) turned |= static_cast<T>(T{p[i]} << (8 * i));
        value = turned;
    }
    return value;
}

// Case-insensitive (ASCII) equality, as every name comparison of the assembler uses.
bool same_name(std::string_view a, std::string_view b);
// The same against a table's NUL-terminated name, without measuring it first.
bool same_name(std::string_view a, const char* b);

// printf-style formatting into a std::string (the formats are the program's own).
std::string strfmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same, appended to `out` (cheap when `out` is a buffer that is reused).
void strfmt_append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Longest label or name the assembler keeps; longer ones are cut.
constexpr std::size_t max_name_len = 32;
