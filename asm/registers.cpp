// Placeholder until the register parser lands.
#include "assembler.hpp"
std::size_t parse_reg(assembler& a, std::size_t pos) { a.cur_operand = nullptr; return pos; }
std::size_t parse_cond(assembler& a, std::size_t pos) { a.cur_operand = nullptr; return pos; }
