// Placeholder until the directives land.
#include "assembler.hpp"
std::size_t run_directive(assembler& a, std::uint16_t& equ_value) {
    equ_value = 0;
    return a.stmt.operand.size();
}
