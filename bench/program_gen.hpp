// Synthetic Z8 programs whose code/data map is known, for the discovery
// benchmark: talma source of a program at 0000h with the interrupt vectors,
// reset code and routines that are reached in the ways real firmware reaches
// them (direct calls, dispatch tables of code addresses read with LDC/LDCI
// and entered with JP @rr or CALL @rr after a pair load, routines that take
// inline text or bytes after their CALL), mixed with keyword tables whose
// words end in a byte with bit 7 set, texts ended by 00h or 0Dh, and FFh
// padding. The generator tracks every statement's address and size, so the
// map it returns is the truth of the bytes talma makes of the source.
#pragma once

#include <cstdint>
#include <string>

#include "code_map.hpp"

struct generated_program {
    std::string source;  // talma source
    code_map truth;      // code and data of the assembled bytes
    std::size_t size;    // bytes from 0000h on
};

// The same seed gives the same program on every machine.
generated_program generate_program(std::uint64_t seed);
