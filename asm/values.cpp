// Placeholder until the value parser lands.
#include "assembler.hpp"
int first_kind(char c) { return is_letter(c) ? 1 : is_digit(c) ? 2 : c == '$' ? 3 : 4; }
std::size_t collect_name(const std::string& text, std::size_t pos, std::string& name) {
    name.clear();
    while (pos < text.size() && (name.empty() || is_name_char(text[pos]))) name += text[pos++];
    return pos;
}
std::size_t parse_value(assembler& a, std::size_t pos) { a.cur_operand = nullptr; return pos; }
