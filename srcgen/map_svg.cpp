// vendrik -mFILE: a picture of the 64 KiB as an SVG 1.1 file. One row per
// 256 bytes, each byte coloured by exactly one kind (an instruction's first
// byte, its other bytes, declared data, text, a table of addresses, inline
// bytes, loaded but not reached, not loaded), a legend with the count of
// each kind (they add up to 65,536), and each label's name as the title of
// the stretch that begins at it. The picture reads what the run found and
// changes nothing of it.
#include <array>
#include <cstdio>

#include "map_svg.hpp"
#include "whole_file.hpp"

namespace {

enum map_kind : std::uint8_t { K_START, K_INSIDE, K_DATA, K_TEXT, K_TABLE, K_INLINE, K_UNREACHED, K_UNLOADED, K_COUNT };

struct kind_row {
    const char* id;      // the class of its stretches and the id of its count in the legend
    const char* name;    // the legend's text
    const char* colour;
};

constexpr std::array<kind_row, K_COUNT> kinds{{
    {"start", "instruction start", "#1f4e9c"},
    {"inside", "other instruction byte", "#7fa8e6"},
    {"data", "declared data", "#d9892b"},
    {"text", "text", "#3c9a3c"},
    {"table", "pointer table", "#b8336a"},
    {"inline", "inline data", "#8e62c8"},
    {"unreached", "loaded but unreached", "#c4c4c4"},
    {"unloaded", "not loaded", "#f6f6f6"},
}};

constexpr unsigned CELL = 3;      // pixels a byte
constexpr unsigned LEFT = 44;     // room for the row addresses
constexpr unsigned TOP = 24;      // room for the heading
constexpr unsigned ROWS = 256;
constexpr unsigned LEGEND_LINE = 16;

map_kind range_map_kind(range_kind k) {
    switch (k) {
    case range_kind::text:
        return K_TEXT;
    case range_kind::codeptr:
    case range_kind::dataptr:
    case range_kind::rows:
        return K_TABLE;
    case range_kind::inline_bytes:
        return K_INLINE;
    case range_kind::none:
    case range_kind::code:
        return K_UNREACHED;
    default:
        return K_DATA;  // BYTES, WORDS and the other data ranges
    }
}

// The kind of every address, after the run's trace.
std::vector<std::uint8_t> byte_kinds(const gen_state& st, std::size_t plain_size) {
    const gen_described* d = st.dsc.get();
    std::vector<std::uint8_t> kind(IMAGE_SIZE, K_UNLOADED);
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        const bool loaded = d ? d->img.loaded[a] != 0 : a < plain_size;
        if (loaded)
            kind[a] = d ? range_map_kind(d->attrs.at[a].kind) : K_UNREACHED;
    }
    // The vector table: six code addresses after the reset word pair.
    const bool vectors = d ? d->attrs.vectors : plain_size > 0;
    for (unsigned a = 0; vectors && a < RESET_ADR; ++a)
        if (kind[a] != K_UNLOADED)
            kind[a] = K_TABLE;
    decoder_settings plain = st.settings;
    plain.srp_track = false;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if (!(st.memflg[a] & FLG_CODE) || kind[a] == K_UNLOADED)
            continue;
        insn in;
        in.adr = static_cast<std::uint16_t>(a);
        wrap_source src(st.image.get(), in.adr);
        decode_flow(in, src, plain);
        kind[a] = K_START;
        for (unsigned i = 1; i < in.len && a + i < IMAGE_SIZE; ++i)
            if (kind[a + i] != K_START && kind[a + i] != K_UNLOADED)
                kind[a + i] = K_INSIDE;
    }
    return kind;
}

void xml_escaped(std::string& out, const std::string& s) {
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;  // no control character is XML
        }
    }
}

// The name of the label at `a`, or "" where none stands.
std::string label_name(const gen_state& st, unsigned a) {
    if (!(st.memflg[a] & (FLG_LABEL | FLG_NAME)))
        return "";
    if (const gen_described* d = st.dsc.get(); d && d->attrs.at[a].label != ATTR_NONE) {
        const std::string& name = d->desc.labels[d->attrs.at[a].label].name;
        if (!name.empty())
            return name;
    }
    char text[8];
    std::snprintf(text, sizeof text, "L%04X", a);
    return text;
}

void number_to(std::string& out, unsigned v) {
    out += std::to_string(v);
}

}  // namespace

std::string map_svg(const gen_state& st, std::size_t plain_size) {
    const std::vector<std::uint8_t> kind = byte_kinds(st, plain_size);
    std::array<unsigned, K_COUNT> count{};
    for (std::uint8_t k : kind)
        ++count[k];
    const unsigned width = LEFT + 256 * CELL + 8;
    const unsigned legend_top = TOP + ROWS * CELL + 12;
    const unsigned height = legend_top + (K_COUNT + 1) * LEGEND_LINE + 8;

    std::string s;
    s.reserve(1u << 18);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    number_to(s, width);
    s += "\" height=\"";
    number_to(s, height);
    s += "\">\n<title>";
    xml_escaped(s, st.inputs.image_name);
    s += ": the 64 KiB, one row per 256 bytes</title>\n<style type=\"text/css\"><![CDATA[\n";
    for (const kind_row& k : kinds)
        s += std::string("rect.") + k.id + " { fill: " + k.colour + "; }\n";
    s += "text { font-family: monospace; font-size: 10px; }\n]]></style>\n";
    s += "<text x=\"";
    number_to(s, LEFT);
    s += "\" y=\"14\">";
    xml_escaped(s, st.inputs.image_name);
    s += "</text>\n";

    // The stretches of each row: a new one where the kind changes or a label stands.
    for (unsigned row = 0; row < ROWS; ++row) {
        const unsigned y = TOP + row * CELL;
        if (row % 16 == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "<text x=\"4\" y=\"%u\">%04Xh</text>\n", y + 8, row * 256);
            s += text;
        }
        unsigned col = 0;
        while (col < 256) {
            const unsigned a = row * 256 + col;
            const std::string name = label_name(st, a);
            unsigned end = col + 1;
            while (end < 256 && kind[row * 256 + end] == kind[a] && !(st.memflg[row * 256 + end] & (FLG_LABEL | FLG_NAME)))
                ++end;
            s += "<rect class=\"";
            s += kinds[kind[a]].id;
            s += "\" x=\"";
            number_to(s, LEFT + col * CELL);
            s += "\" y=\"";
            number_to(s, y);
            s += "\" width=\"";
            number_to(s, (end - col) * CELL);
            s += "\" height=\"";
            number_to(s, CELL);
            if (name.empty()) {
                s += "\"/>\n";
            } else {
                char at[8];
                std::snprintf(at, sizeof at, "%04Xh", a);
                s += "\"><title>";
                xml_escaped(s, name);
                s += " (";
                s += at;
                s += ")</title></rect>\n";
            }
            col = end;
        }
    }

    // The legend: a swatch and the count of each kind, then the total.
    unsigned total = 0;
    for (unsigned k = 0; k < K_COUNT; ++k) {
        const unsigned y = legend_top + k * LEGEND_LINE;
        total += count[k];
        s += "<rect class=\"";
        s += kinds[k].id;
        s += "\" x=\"";
        number_to(s, LEFT);
        s += "\" y=\"";
        number_to(s, y);
        s += "\" width=\"10\" height=\"10\" stroke=\"#808080\" stroke-width=\"0.5\"/>\n<text id=\"count-";
        s += kinds[k].id;
        s += "\" x=\"";
        number_to(s, LEFT + 16);
        s += "\" y=\"";
        number_to(s, y + 9);
        s += "\">";
        s += kinds[k].name;
        s += ": ";
        number_to(s, count[k]);
        s += "</text>\n";
    }
    s += "<text id=\"count-total\" x=\"";
    number_to(s, LEFT + 16);
    s += "\" y=\"";
    number_to(s, legend_top + K_COUNT * LEGEND_LINE + 9);
    s += "\">all bytes: ";
    number_to(s, total);
    s += "</text>\n</svg>\n";
    return s;
}

bool map_open(whole_file& out, const std::string& name) {
    return whole_open(out, name);
}

bool map_write(whole_file& out, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out.file) != text.size() || !whole_close(out)) {
        whole_discard(out);
        return false;
    }
    return true;
}
