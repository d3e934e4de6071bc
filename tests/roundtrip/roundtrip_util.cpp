/*
 * Turns instruction bytes, listings, Intel HEX text and generated source into records keyed by
 * address or line number, so that one form can be compared with another. The line-based readers
 * cut their text with split_lines and take numbers with hex_run. Two of them yield placed_line
 * records: place_listing reads addresses from the text, while place_generated_source keeps a
 * counter and advances it by the lengths decode_bytes gives. Problems are handed back as an error
 * string, a flag or an empty path, and the functions keep no state between calls.
 */
#include "roundtrip_util.hpp"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace rt {

// Decodes the one instruction at the start of `bytes` as if it stood at `adr`, which matters for
// relative jumps. The settings come by value, so nothing the decoder sets in them carries over to
// the next call.
insn decode_bytes(const std::vector<std::uint8_t>& bytes, std::uint16_t adr, decoder_settings settings) {
    padded_source src(bytes.data(), bytes.size());
    insn in;
    in.adr = adr;
    decode_insn(in, src, settings);
    return in;
}

const std::vector<std::uint8_t> operand_bytes = {
    0x00, 0x03,              // ports P0, P3
    0x04, 0x0F,              // general registers that are written R4-R15
    0x10, 0x1F, 0x20, 0x5A,  // general registers, pairs even and odd
    0x7F, 0x80,              // largest forward and backward displacement
    0xDF, 0xE0, 0xE5, 0xEF,  // around the working-register group E0h-EFh
    0xF0, 0xFC, 0xFD, 0xFE, 0xFF,  // control registers; FEh/FFh also short backward branches
};

namespace {

// High opcode digits whose columns 4 to 7 hold the arithmetic and logic instructions. In the other
// rows those columns hold loads, calls or nothing, so register_fields names the loads one by one.
bool in_arith_row(unsigned hi) { return hi <= 7 || hi == 0xA || hi == 0xB; }

}  // namespace

// Picks out the operand bytes that are full 8-bit register addresses, going by the opcode's low
// digit for the format and by its high digit for exceptions. Registers packed into half a byte,
// register pairs named directly, immediates and jump targets are left out. E6 FC 01 gives {FC}, as
// 01 is the immediate; no bytes give an empty result.
std::vector<std::uint8_t> register_fields(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> regs;
    if (bytes.empty()) return regs;
    const std::uint8_t op = bytes[0];
    const unsigned hi = op >> 4, lo = op & 0x0F;
    // A missing operand reads FFh, the value the lister also takes past the end of an image.
    auto b = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : std::uint8_t{0xFF}; };
    switch (lo) {
    case 0x0:
    case 0x1:
        // 30h, 80h and A0h name a register pair and 31h (SRP) takes an immediate, so their second
        // byte is no single register.
        if (op != 0x30 && op != 0x31 && op != 0x80 && op != 0xA0) regs.push_back(b(1));
        break;
    case 0x4:
    case 0x5:
        if (in_arith_row(hi) || op == 0xE4 || op == 0xE5 || op == 0xF5) {
            // The source is encoded before the destination: E4 05 E5 is LD R229,R5 and gives {05,
            // E5}.
            regs.push_back(b(1));
            regs.push_back(b(2));
        }
        break;
    case 0x6:
        if (in_arith_row(hi) || op == 0xE6) regs.push_back(b(1));
        break;
    case 0x7:
        if (in_arith_row(hi) || op == 0xE7) regs.push_back(b(1));
        if (op == 0xC7 || op == 0xD7) regs.push_back(b(2));  // the index base
        break;
    case 0x8:
    case 0x9:
        regs.push_back(b(1));
        break;
    default:
        break;
    }
    return regs;
}

// True when a register byte lies in 04h-0Fh. The ports 00h-03h and the group E0h-EFh do not count:
// E4 05 E5 is true because of 05, E4 E5 20 is false.
bool names_working_register(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t r : register_fields(bytes))
        if (r >= 0x04 && r <= 0x0F) return true;
    return false;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads exactly `digits` hex digits at `pos`. After a false result `value` is not usable: it is
// untouched when the text is too short, and holds the digits read so far when a bad one stops the
// loop.
bool hex_run(const std::string& s, std::size_t pos, std::size_t digits, unsigned& value) {
    if (pos + digits > s.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int d = hex_digit(s[pos + i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// Empty lines inside the text are kept, so counting the results gives true line numbers. A final
// newline adds no empty line, and a last line without one is still returned.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::vector<listed_line> parse_listing(const std::string& listing) {
    std::vector<listed_line> out;
    for (const std::string& l : split_lines(listing)) {
        // An error line belongs to the last numbered line before it. Continuation lines are not
        // recorded, so they do not come between; an error before any numbered line is dropped.
        if (l.rfind("***** ", 0) == 0) {
            if (!out.empty()) out.back().errors.push_back(l.substr(6));
            continue;
        }
        std::size_t p = 0;
        while (p < l.size() && l[p] >= '0' && l[p] <= '9') ++p;
        if (p < 5 || p >= l.size() || l[p] != ' ') continue;  // continuation, totals, symbols
        listed_line ll;
        ll.line = static_cast<std::uint32_t>(std::strtoul(l.substr(0, p).c_str(), nullptr, 10));
        unsigned v = 0;
        // The space after the four digits is what marks them as an address; without it the line is
        // kept with no address or bytes. In "00012 0106 E405E5" p is 5, the address starts at 6
        // and the bytes at 11.
        if (hex_run(l, p + 1, 4, v) && p + 5 < l.size() && l[p + 5] == ' ') {
            ll.has_address = true;
            ll.address = static_cast<std::uint16_t>(v);
            std::size_t q = p + 6;
            while (ll.bytes.size() < 4 && hex_run(l, q, 2, v)) {
                ll.bytes.push_back(static_cast<std::uint8_t>(v));
                q += 2;
            }
        }
        out.push_back(std::move(ll));
    }
    return out;
}

// Stops at the first bad record with its line number in `error`; `ok` is set only after all lines
// passed and an end record was seen. Memory may already hold earlier records when `ok` is not set.
hex_image parse_intel_hex(const std::string& text) {
    hex_image img;
    std::size_t n = 0;
    for (const std::string& l : split_lines(text)) {
        ++n;
        auto fail = [&](const std::string& why) {
            img.error = "line " + std::to_string(n) + ": " + why;
            return img;
        };
        if (img.saw_end) return fail("record after the end record");
        unsigned count = 0, addr = 0, type = 0, v = 0;
        if (l.empty() || l[0] != ':') return fail("no colon");
        if (!hex_run(l, 1, 2, count) || !hex_run(l, 3, 4, addr) || !hex_run(l, 7, 2, type))
            return fail("bad header");
        // Eleven characters are fixed: the colon, two for the count, four for the address, two for
        // the type and two for the checksum. ":02010000FFAF4F" has 11 + 4 = 15.
        if (l.size() != 11 + 2 * count) return fail("bad length");
        unsigned sum = count + (addr >> 8) + (addr & 0xFF) + type;
        std::vector<std::uint8_t> data;
        for (unsigned i = 0; i < count; ++i) {
            hex_run(l, 9 + 2 * i, 2, v);
            data.push_back(static_cast<std::uint8_t>(v));
            sum += v;
        }
        hex_run(l, 9 + 2 * count, 2, v);
        // All bytes including the checksum must add up to 0 modulo 256: 02+01+00+00+FF+AF is 1B1h,
        // and 4Fh more makes 200h.
        if (((sum + v) & 0xFF) != 0) return fail("bad checksum");
        if (type == 1) {
            if (count != 0 || addr != 0) return fail("odd end record");
            img.saw_end = true;
            continue;
        }
        if (type != 0) return fail("record type " + std::to_string(type));
        if (count == 0 || count > 32) return fail("data record of " + std::to_string(count) + " bytes");
        for (unsigned i = 0; i < count; ++i) {
            // A record that runs past FFFFh goes on at 0000h; a later record overwrites an earlier
            // one at the same address.
            std::size_t a = (addr + i) & 0xFFFF;
            img.mem[a] = data[i];
            img.written[a] = true;
        }
    }
    if (!img.saw_end) {
        img.error = "no end record";
        return img;
    }
    img.ok = true;
    return img;
}

std::string srec_cat_path() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With `<=` the end of the string still counts as a start, and the step past the last colon
    // position ends the loop. Empty PATH entries are skipped, not taken as the current directory.
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string candidate = dirs.substr(start, colon - start) + "/srec_cat";
        if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return "";
}

// On failure `why` tells a missing tool from one that ran and failed, so a caller can treat the
// two differently.
bool srec_to_binary(const std::string& hex_path, const std::string& bin_path, bool multiple,
                    std::string& why) {
    const std::string tool = srec_cat_path();
    if (tool.empty()) {
        why = "srec_cat is not installed";
        return false;
    }
    std::vector<std::string> args;
    if (multiple) args.push_back("-multiple");  // later records win at the same address
    args.insert(args.end(), {hex_path, "-intel", "-o", bin_path, "-binary"});
    program_result r = run_program(tool, args);
    if (r.status != 0) {
        why = "srec_cat exited with " + std::to_string(r.status) + ": " + r.err;
        return false;
    }
    return true;
}

// "0100 0200" gives -s0100 and -s0200; blank text gives no options.
std::vector<std::string> start_options(const std::string& starts_text) {
    std::vector<std::string> opts;
    std::istringstream in(starts_text);
    std::string word;
    while (in >> word) opts.push_back("-s" + word);
    return opts;
}

std::size_t count_lines_with(const std::string& text, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& l : split_lines(text))
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Built from a range, so zero bytes do not end the string.
std::string to_string(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> to_bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace rt

namespace rt {

namespace {

// Looks only at the L and its four hex digits; what follows is left to the caller.
bool is_label_at(const std::string& s, std::size_t pos) {
    if (pos + 5 > s.size() || s[pos] != 'L') return false;
    for (std::size_t i = 1; i <= 4; ++i)
        if (hex_digit(s[pos + i]) < 0) return false;
    return true;
}

}  // namespace

// Gives each instruction line of the source its address. The text holds no addresses except in
// labels and data headers, so these serve as checks on the counter: a mismatch is reported but
// does not correct it.
std::vector<placed_line> place_generated_source(const std::string& source,
                                                const std::vector<std::uint8_t>& image,
                                                std::string& problem) {
    std::vector<placed_line> out;
    std::uint32_t cur = 0, line_no = 0;
    auto complain = [&](const std::string& what, const std::string& line) {
        // Only the first problem is kept, since later ones often follow from it; `problem` must
        // therefore be empty on entry.
        if (problem.empty()) problem = what + " at " + std::to_string(cur) + ": " + line;
    };
    for (const std::string& l : split_lines(source)) {
        ++line_no;
        if (l == "; irq vector") { cur = 0; continue; }
        if (l == "; reset start") { cur = 0x000C; continue; }
        unsigned v = 0;
        if (l.rfind("; L", 0) == 0) {  // data header
            if (!hex_run(l, 3, 4, v) || v != cur) complain("data header off", l);
            continue;
        }
        std::size_t tab = l.find('\t');
        if (is_label_at(l, 0)) {
            hex_run(l, 1, 4, v);
            if (v != (cur & 0xFFFF)) complain("label off", l);
        } else if (tab != 0) {
            continue;  // a comment or a line of some other kind
        }
        if (tab == std::string::npos) continue;  // a label on its own line
        std::string body = l.substr(tab + 1);
        if (body.rfind(".WORD\t", 0) == 0) { cur += 2; continue; }
        if (body.rfind(".BYTE\t", 0) == 0) { cur += 1; continue; }
        if (body.rfind(".ASCII\t'", 0) == 0) {
            // Drops the eight characters up to the opening quote and the closing quote at the end.
            // A doubled quote stands for one byte, so IT''S advances the counter by 4, not 5.
            std::string s = body.substr(8, body.size() - 9);
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (s[i] == '\'') ++i;
                ++cur;
            }
            continue;
        }
        placed_line p;
        p.address = static_cast<std::uint16_t>(cur);
        p.instruction = true;
        p.body = body;
        p.line = line_no;
        std::vector<std::uint8_t> bytes;
        // Three bytes are enough for the longest instruction. The length comes from the image, not
        // from the text; addresses wrap at 64 KiB and bytes beyond the image read 0.
        for (std::uint32_t k = 0; k < 3; ++k) {
            std::uint32_t a = (cur + k) & 0xFFFF;
            bytes.push_back(a < image.size() ? image[a] : 0);
        }
        cur += decode_bytes(bytes, p.address).len;
        out.push_back(std::move(p));
    }
    return out;
}

// Starts after "; reset start", which leaves out the vector words. "0106 E405E5", a tab and the
// text give address 0106h and the text as body; lines without a leading address or a tab are
// skipped.
std::vector<placed_line> place_listing(const std::string& listing) {
    std::vector<placed_line> out;
    bool in_code = false;
    for (const std::string& l : split_lines(listing)) {
        if (l == "; reset start") { in_code = true; continue; }
        unsigned v = 0;
        std::size_t tab = l.find('\t');
        if (!in_code || tab == std::string::npos || !hex_run(l, 0, 4, v)) continue;
        placed_line p;
        p.address = static_cast<std::uint16_t>(v);
        p.instruction = true;
        p.body = l.substr(tab + 1);
        out.push_back(std::move(p));
    }
    return out;
}

// Drops the L of a label operand and keeps its digits, which is how the listing writes targets:
// "JR Z,L0014" becomes "JR Z,0014". The operand must follow a tab or comma and end at a tab or the
// end of the body, so longer names stay whole.
std::string without_label_prefix(const std::string& body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        bool after_separator = i > 0 && (body[i - 1] == '\t' || body[i - 1] == ',');
        if (after_separator && is_label_at(body, i) &&
            (i + 5 == body.size() || body[i + 5] == '\t'))
            continue;
        out += body[i];
    }
    return out;
}

}  // namespace rt
