// The words a name of the description may not be: talma would read them as
// something else (a mnemonic, a directive, a condition, a register), or they
// have the form of the labels that vendrik generates.
#include "describe.hpp"

#include <string_view>

namespace {

constexpr std::string_view reserved_words[] = {
    // mnemonics
    "ADC", "ADD", "AND", "CALL", "CCF", "CLR", "COM", "CP", "DA", "DEC", "DECW", "DI", "DJNZ", "EI", "INC",
    "INCW", "IRET", "JP", "JR", "LD", "LDC", "LDCI", "LDE", "LDEI", "NOP", "OR", "POP", "PUSH", "RCF", "RET",
    "RL", "RLC", "RR", "RRC", "SBC", "SCF", "SRA", "SRP", "SUB", "SWAP", "TCM", "TM", "XOR",
    // talma's directives without their dot
    "ORG", "EQU", "END", "SETRP", "MACRO", "ENDM", "INCLUDE", "BYTE", "WORD", "ASCII",
    // conditions
    "F", "C", "NC", "Z", "NZ", "PL", "MI", "OV", "NOV", "EQ", "NE", "GE", "LT", "GT", "LE", "UGE", "ULT",
    "UGT", "ULE",
    // ports and control registers
    "P0", "P1", "P2", "P3", "SIO", "TMR", "T1", "PRE1", "T0", "PRE0", "P2M", "P3M", "P01M", "IPR", "IRQ",
    "IMR", "FLAGS", "RP", "SPH", "SPL",
};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_dec(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_dec(c) || (upper(c) >= 'A' && upper(c) <= 'F');
}

}  // namespace

bool is_reserved_name(const std::string& name) {
    std::string up;
    for (char c : name)
        up += upper(c);
    for (std::string_view w : reserved_words)
        if (up == w)
            return true;
    // the description's keywords
    if (const range_kind_row* row = find_range_keyword(up); row && row->reserved)
        return true;
    for (std::string_view w : other_keywords)
        if (up == w)
            return true;
    // R or RR and decimal digits: a numbered register or pair.
    if (!up.empty() && up[0] == 'R') {
        std::size_t i = up.size() > 1 && up[1] == 'R' ? 2 : 1;
        bool digits = i < up.size();
        for (; i < up.size(); ++i)
            digits = digits && is_dec(up[i]);
        if (digits)
            return true;
    }
    // L and four hexadecimal digits: a generated label.
    if (up.size() == 5 && up[0] == 'L') {
        bool digits = true;
        for (std::size_t i = 1; i < 5; ++i)
            digits = digits && is_hex(up[i]);
        if (digits)
            return true;
    }
    return false;
}
