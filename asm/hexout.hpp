// The object file writer: Intel HEX with 16-bit addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.hpp"

struct assembler;

// Intel HEX object writer state: the pending record. Its bytes run from
// rec_addr to next_addr; it takes more up to `limit` (32 bytes past its
// address, or 10000h: a record never goes on past FFFFh). With no record
// pending, next_addr is an address no byte has and `limit` 0, so that the
// one test of hex_put_bytes (the bytes continue the record and fit in it)
// also stands for "none written yet", "the record is full" and "the bytes
// go on at 0000h after FFFFh". Measured as one step with the listing's
// second (listing.cpp): 2.6% fewer instructions on both benchmark sources
// and 0.994 of the time paired; this single test and the append in line
// give 1.3% of it (158.4 M to 156.3 M on the 100,000-line source, 1,596 M to
// 1,575 M on the 1,000,000-line one). The test at its edge is
// HexOut.StatementsAcrossRecordEndsAndFFFFh (a record filled to its 32nd
// byte, a statement ending at FFFFh).
struct hex_writer {
    static constexpr std::uint32_t no_record = 0x20000;
    std::uint32_t rec_addr = no_record;
    std::uint32_t next_addr = no_record;
    std::uint32_t limit = 0;
    std::uint8_t rec_sum = 0;  // the sum of the record's bytes, modulo 256
    char rec_text[64];         // two hex digits per byte of the pending record (at most 32)
};

void hex_init(assembler& a);
void hex_put(assembler& a, std::uint16_t addr, std::uint8_t byte);
// Bytes that do not continue the pending record or do not fit in it.
void hex_put_more(hex_writer& h, assembler& a, std::uint16_t addr, const std::uint8_t* bytes, std::size_t count);
// `count` bytes at `addr` and the addresses after it. Nearly every
// statement's bytes continue the pending record and fit in it: appended
// here with the running sum, the rest out of line (hex_put_more).
inline void hex_put_bytes(hex_writer& h, assembler& a, std::uint16_t addr, const std::uint8_t* bytes,
                          std::size_t count) {
    const std::uint32_t at = addr;
    if (at == h.next_addr && count <= h.limit - at) {
        char* text = h.rec_text + 2 * (at - h.rec_addr);
        unsigned sum = h.rec_sum;
        for (std::size_t k = 0; k < count; ++k) {
            put_hex2(text + 2 * k, bytes[k]);
            sum += bytes[k];
        }
        h.rec_sum = static_cast<std::uint8_t>(sum);
        h.next_addr = at + static_cast<std::uint32_t>(count);
        return;
    }
    hex_put_more(h, a, addr, bytes, count);
}
void hex_flush(assembler& a);
void hex_end(assembler& a);
