// Placeholder until the encoder lands: every instruction is one byte.
#include "assembler.hpp"
std::size_t encode_insn(assembler& a) { return a.stmt.operand.size(); }
