// The object file: Intel HEX with 16-bit addresses. Consecutive bytes are
// gathered into data records of up to 32 bytes; a record is written when it
// is full, when the next byte does not continue it, and at the end.
#include "assembler.hpp"

// Data bytes per record.
static constexpr std::uint8_t max_record = 32;

void hex_init(assembler& a) {
    a.hex = hex_writer{};
}

void hex_flush(assembler& a) {
    hex_writer& h = a.hex;
    const std::uint32_t count = h.limit ? h.next_addr - h.rec_addr : 0;
    if (count > 0 && !a.opt.opt_noobj) {
        // Checksum: two's complement of the sum of length, address and data bytes.
        unsigned base = (count + (h.rec_addr >> 8) + (h.rec_addr & 0xFF) + h.rec_sum) & 0xFF;
        // ":", count, address and record type 00, then the data and the
        // checksum; formed digit by digit, as a record is written for every
        // 32 bytes of object.
        const char head[9] = {':',
                              hex_digits[count >> 4], hex_digits[count & 0xF],
                              hex_digits[(h.rec_addr >> 12) & 0xF], hex_digits[(h.rec_addr >> 8) & 0xF],
                              hex_digits[(h.rec_addr >> 4) & 0xF], hex_digits[h.rec_addr & 0xF],
                              '0', '0'};
        const unsigned sum = (256 - base) & 0xFF;
        const char tail[3] = {hex_digits[sum >> 4], hex_digits[sum & 0xF], '\n'};
        a.obj.put(std::string_view(head, sizeof head));
        a.obj.put(std::string_view(h.rec_text, 2 * std::size_t{count}));
        a.obj.put(std::string_view(tail, sizeof tail));
    }
    h.rec_addr = h.next_addr = hex_writer::no_record;
    h.limit = 0;
    h.rec_sum = 0;
}

void hex_put(assembler& a, std::uint16_t addr, std::uint8_t byte) { hex_put_bytes(a.hex, a, addr, &byte, 1); }

// A byte opens a new record when none has been written yet, when it does
// not continue the pending record, when that one is full, and at 0000h: a
// record ends at FFFFh even when the bytes go on at 0000h, since a HEX
// reader places a record's bytes at its address plus their offset, so the
// bytes behind FFFFh would land at 10000h and up instead of at 0000h. All
// of these are one test, as the pending record's state is kept (hexout.hpp).
void hex_put_more(hex_writer& h, assembler& a, std::uint16_t addr, const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t at = addr;
    while (count > 0) {
        if (at != h.next_addr || at == h.limit) {
            hex_flush(a);
            h.rec_addr = h.next_addr = at;
            h.limit = at + max_record < 0x10000u ? at + max_record : 0x10000u;
        }
        // As many of the bytes as the record takes: up to its 32, and up to FFFFh.
        std::size_t n = h.limit - at;
        if (n > count) n = count;
        hex_put_bytes(h, a, static_cast<std::uint16_t>(at), bytes, n);
        at = (at + static_cast<std::uint32_t>(n)) & 0xFFFF;  // wraps at 65536
        bytes += n;
        count -= n;
    }
}

void hex_end(assembler& a) {
    hex_flush(a);
    if (!a.opt.opt_noobj) a.obj.put(":00000001FF\n");
}
