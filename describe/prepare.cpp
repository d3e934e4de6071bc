// The whole preparation of a described image, as both programs run it: the
// description file read, the image loaded as it and the options say, the
// two checked against each other, and the attribute table built.
#include <cstdio>

#include "describe.hpp"
#include "image.hpp"

// Counted on the bytes read, not on a size the file system tells: a pipe or
// a device has none.
bool read_text_file(const std::string& name, std::string& text, bool* too_large) {
    if (too_large)
        *too_large = false;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    char block[4096];
    std::size_t got;
    bool over = false;
    while (!over && (got = std::fread(block, 1, sizeof block, f)) > 0) {
        text.append(block, got);
        over = text.size() > DESC_FILE_MAX;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (over) {
        text.clear();
        if (too_large)
            *too_large = true;
    }
    return !failed && !over;
}

namespace {

constexpr std::size_t HEX_FILE_MAX = std::size_t{16} << 20;  // far more than any 64 KiB image in HEX

// The rest of a long file that may be Intel HEX, after the first 65,536
// bytes and `extra`, the byte after them.
void read_rest_of_hex(std::FILE* f, std::uint8_t extra, std::vector<std::uint8_t>& bytes) {
    bytes.push_back(extra);
    std::uint8_t block[4096];
    std::size_t got;
    while (bytes.size() < HEX_FILE_MAX && (got = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + got);
}

}  // namespace

// Reads the whole image file: at most 65,536 bytes are kept; `oversize`
// tells whether the file holds more. A file that may be Intel HEX (it
// begins with ":") is read whole, up to HEX_FILE_MAX bytes, since its text
// is larger than its image. False on a read error.
bool read_image_file(std::FILE* f, std::vector<std::uint8_t>& bytes, bool& oversize) {
    bytes.resize(DESC_SPACE);
    const std::size_t got = std::fread(bytes.data(), 1, DESC_SPACE, f);
    bytes.resize(got);
    oversize = false;
    if (got == DESC_SPACE) {
        std::uint8_t extra;
        oversize = std::fread(&extra, 1, 1, f) == 1;
        if (oversize && bytes[0] == ':')
            read_rest_of_hex(f, extra, bytes);
    }
    return !std::ferror(f);
}

bool prepare_described(const described_inputs& in, const std::vector<std::uint8_t>& file, described_image& out,
                       std::string& errors, std::string& warnings, bool& out_of_memory) {
    out_of_memory = false;
    if (in.desc_name_missing) {
        errors += "-i: the name of the description file is missing\n";
        return false;
    }
    std::string text;
    bool too_large = false;
    if (!in.desc_name.empty() && !read_text_file(in.desc_name, text, &too_large)) {
        errors += desc_message(in.desc_name, 0,
                               too_large ? "description file too large" : "can't read the description file");
        return false;
    }
    return prepare_described_text(in, in.desc_name.empty() ? nullptr : &text, file, out, errors, warnings,
                                  out_of_memory);
}

bool prepare_described_text(const described_inputs& in, const std::string* desc_text,
                            const std::vector<std::uint8_t>& file, described_image& out, std::string& errors,
                            std::string& warnings, bool& out_of_memory) {
    out_of_memory = false;
    desc_messages msgs;
    if (desc_text)
        read_description(*desc_text, in.desc_name, out.desc, msgs);
    load_request req;
    req.has_load = in.has_load || out.desc.has_load;
    req.load = in.has_load ? in.load : out.desc.load;  // the option wins over LOAD
    req.hex_required = out.desc.hex;
    if (load_image(file, req, in.image_name, out.img, msgs))
        check_description(out.desc, out.img, msgs);
    sort_by_line(msgs.errors, 0, in.desc_name);
    sort_by_line(msgs.warnings, 0, in.desc_name);
    for (const std::string& m : msgs.errors)
        errors += m;
    warnings += once_each(msgs.warnings);  // a table that names one bad target twice: one warning
    if (!msgs.errors.empty())
        return false;
    if (!build_attributes(out.desc, out.img, out.attrs)) {
        out_of_memory = true;
        return false;
    }
    return true;
}

bool wants_described(const described_inputs& in, const std::vector<std::uint8_t>& file) {
    return in.has_load || !in.desc_name.empty() || in.desc_name_missing || is_intel_hex(file);
}

bool read_load_option(const char* text, std::uint16_t& load, std::string& error) {
    if (!text || *text == '\0') {
        error = "-l: the load address is missing\n";
        return false;
    }
    std::string digits = text;
    if (digits.size() > 1 && (digits.back() == 'H' || digits.back() == 'h'))
        digits.pop_back();
    unsigned value = 0;
    bool good = true;
    for (char c : digits) {
        const int d = hex_digit_value(c);
        if (d < 0 || (value = value * 16 + static_cast<unsigned>(d)) > 0xFFFF) {
            good = false;
            break;
        }
    }
    if (!good) {
        error = std::string("-l: '") + text + "' is no load address (hexadecimal, 0000 to FFFF)\n";
        return false;
    }
    load = static_cast<std::uint16_t>(value);
    return true;
}
