// The object file writer: Intel HEX with 16-bit addresses.
#pragma once

#include <cstddef>
#include <cstdint>

struct assembler;

// Intel HEX object writer state (pending record).

struct hex_writer {
    std::uint8_t rec_count = 0;
    std::uint16_t rec_addr = 0;
    std::uint16_t next_addr = 0;
    std::uint8_t rec_sum = 0;
    char rec_text[64];     // two hex digits per byte of the pending record (at most 32)
    bool any_written = false;  // has any byte been put since hex_init
};

void hex_init(assembler& a);
void hex_put(assembler& a, std::uint16_t addr, std::uint8_t byte);
// The same for `count` bytes at `addr` and the addresses after it.
void hex_put_bytes(assembler& a, std::uint16_t addr, const std::uint8_t* bytes, std::size_t count);
void hex_flush(assembler& a);
void hex_end(assembler& a);
