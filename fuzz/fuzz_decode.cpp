// decode_insn over arbitrary bytes, in both target styles, with any
// register-pointer value and SRP tracking on or off. The first two bytes
// choose the settings and the start address; the rest is decoded
// instruction after instruction. Checked on every instruction: the length
// is the number of bytes fetched, the texts stay within their sizes, and the
// two styles agree on everything but the "L" before a target.
#include <cstdint>
#include <string>

#include "z8dec.hpp"

namespace {

class counting_source final : public byte_source {
public:
    counting_source(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::uint8_t fetch() override {
        ++fetched;
        return pos_ < size_ ? bytes_[pos_++] : 0xFF;
    }
    unsigned fetched = 0;

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::string without_l(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == 'L' && i > 0 && (text[i - 1] == '\t' || text[i - 1] == ',') && i + 5 == text.size()))
            out += text[i];
    return out;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    decoder_settings label_style;
    label_style.rp_offset = data[0];
    label_style.srp_track = data[1] & 1;
    label_style.style = target_style::label;
    decoder_settings plain_style = label_style;
    plain_style.style = target_style::plain;
    std::uint16_t adr = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
    for (std::size_t pos = 3; pos < size;) {
        counting_source a(data + pos, size - pos), b(data + pos, size - pos);
        insn x, y;
        x.adr = y.adr = adr;
        decode_insn(x, a, label_style);
        decode_insn(y, b, plain_style);
        check(x.len >= 1 && x.len <= 3 && a.fetched == x.len);
        check(x.text.size() <= 39 && x.note.size() <= 59 && !x.text.empty());
        check(x.len == y.len && x.flow == y.flow && x.target == y.target && x.note == y.note);
        check(without_l(x.text) == y.text);
        check(label_style.rp_offset == plain_style.rp_offset);
        check(x.flow != FLOW_INVALID || (x.len == 1 && x.text == "???"));
        check(x.note.empty() || x.note.compare(0, 2, "\t;") == 0);
        pos += x.len;
        adr = static_cast<std::uint16_t>(adr + x.len);
    }
    return 0;
}
