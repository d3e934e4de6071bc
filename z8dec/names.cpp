// Register naming under the register-pointer rule, and the constant texts
// the decoding core prints: condition names, control-register names and
// their notes, interrupt-vector notes.
#include "z8dec.hpp"
#include "text_out.hpp"

// Condition codes stand in the high nibble of JR cc / JP cc. Code 8 ("always")
// is written without a condition, so its entry is empty.
const char* const cc_names[16] = {
    "F", "LT", "LE", "ULE", "OV", "MI", "Z", "C",
    "",  "GE", "GT", "UGT", "NOV", "PL", "NZ", "NC",
};

// Control registers F0h-FFh.
const char* const ctl_names[16] = {
    "SIO", "TMR", "T1",  "PRE1", "T0",    "PRE0", "P2M", "P3M",
    "P01M", "IPR", "IRQ", "IMR", "FLAGS", "RP",   "SPH", "SPL",
};

// A short reminder of each control register's bits, printed after the
// instruction text that names it (the leading tab separates the two).
const char* const ctl_notes[16] = {
    "\t;serial I/O",
    "\t;TMR |Tout..|Tin..|enT1|ldT1|enT0|ldT0|",
    "\t;timer/counter1",
    "\t;PRE1|prescaler(1-64)|ext/int|cont/sgl|",
    "\t;timer/counter0",
    "\t;PRE0|prescaler(1-64)|notused|cont/sgl|",
    "\t;P2M | 1=input/0=output|",
    "\t;P3M |PRTY|SER|DAV2|DAV1.|DAV0|X|P2-PU|",
    "\t;P01M|A12-15|EMT|AD0-7|STK INT|A8-11|",
    "\t;IPR |XX|3>5|grp pr..|0>2|4>1|grp pr|",
    "\t;IRQ |XX|IRQ5-0|",
    "\t;IMR |EN|not|En IRQ5-0|",
    "\t;flag  |C|Z|S|V|D|H|F2|F1",
    "\t;RP    |r7|r6|r5|r4|don't care..",
    "\t;stack |sp15-8|",
    "\t;stack |sp 7-0|",
};

// The sources of the six interrupt vectors at 0000h, 0002h, ..., 000Ah.
const char* const irq_notes[6] = {
    "\t;IRQ0: DAV0,IRQ0",
    "\t;IRQ1: DAV1,IRQ1",
    "\t;IRQ2: DAV2,IRQ2,Tin",
    "\t;IRQ3: SERIAL IN,IRQ3",
    "\t;IRQ4: T0,SERIAL OUT",
    "\t;IRQ5: T1",
};

namespace z8dec_detail {

void append_reg_text(std::string& out, std::uint8_t n, bool index_form, const decoder_settings& settings) {
    if (settings.reg_names && !settings.reg_names[n].empty()) {
        out += settings.reg_names[n];
    } else if (n < 4) {  // ports P0-P3, whatever the register pointer
        out += 'P';
        out += static_cast<char>('0' + n);
    } else if (n >= 0xF0) {
        out += ctl_names[n - 0xF0];
    } else if ((n & 0xF0) == settings.rp_offset && !index_form && !settings.exact) {
        // In the group the register pointer selects: a working register.
        out += 'R';
        append_dec(out, n & 0x0F);
    } else {
        out += 'R';
        append_dec(out, n);
    }
}

void take_note(std::uint8_t n, std::string& note) {
    if (n >= 0xF0)
        note = ctl_notes[n - 0xF0];
}

}  // namespace z8dec_detail

std::string reg_name(std::uint8_t n, bool index_form, const decoder_settings& settings, std::string& note) {
    std::string text;
    z8dec_detail::append_reg_text(text, n, index_form, settings);
    z8dec_detail::take_note(n, note);
    return text;
}

// The comparison is with the whole rp_offset byte: an offset whose low nibble
// is not zero matches no pair. Ports and control registers have no special
// pair names. Exact notation keeps every pair's full number.
unsigned pair_num(std::uint8_t n, const decoder_settings& settings) {
    return (n & 0xF0) == settings.rp_offset && !settings.exact ? (n & 0x0Fu) : n;
}
