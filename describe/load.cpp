// Loading an image file: Intel HEX record by record, or a raw file from its
// load address on, and the runs of loaded addresses.
#include "describe.hpp"
#include "image.hpp"

namespace {

int hex_digit(std::uint8_t c) {
    return hex_digit_value(static_cast<char>(c));
}

// What reading a file as Intel HEX found: nothing wrong, or the first bad
// line and why.
struct hex_result {
    bool ok = false;
    std::uint32_t line = 0;
    std::string why;
};

// Reads every record; with `img` the data records' bytes are placed in it.
hex_result read_hex_records(const std::vector<std::uint8_t>& file, loaded_image* img) {
    hex_result r;
    std::size_t pos = 0;
    std::uint32_t line = 0;
    bool ended = false;
    auto fail = [&](const char* why) {
        r.line = line;
        r.why = why;
        return r;
    };
    while (pos < file.size()) {
        ++line;
        if (ended)
            return fail("text after the end record");
        std::size_t end = pos;
        while (end < file.size() && file[end] != '\n')
            ++end;
        std::size_t stop = end;  // the record without its line end
        if (stop > pos && file[stop - 1] == '\r')
            --stop;
        if (file[pos] != ':')
            return fail("not an Intel HEX record");
        const std::size_t digits = stop - pos - 1;
        if (digits % 2 != 0 || digits < 10)
            return fail("bad record length");
        std::vector<std::uint8_t> rec;
        for (std::size_t i = pos + 1; i < stop; i += 2) {
            const int hi = hex_digit(file[i]);
            const int lo = hex_digit(file[i + 1]);
            if (hi < 0 || lo < 0)
                return fail("bad hexadecimal digit");
            rec.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        if (rec.size() != rec[0] + 5u)
            return fail("byte count does not match the record");
        unsigned sum = 0;
        for (std::uint8_t b : rec)
            sum += b;
        if ((sum & 0xFF) != 0)
            return fail("bad checksum");
        const unsigned count = rec[0];
        const unsigned adr = rec[1] * 256u + rec[2];
        switch (rec[3]) {
        case 0x00:
            if (adr + count > DESC_SPACE)
                return fail("record runs past FFFFh");
            if (img) {
                for (unsigned i = 0; i < count; ++i) {
                    img->bytes[adr + i] = rec[4 + i];
                    img->loaded[adr + i] = 1;
                }
            }
            break;
        case 0x01:
            if (count != 0)
                return fail("bad end record");
            ended = true;
            break;
        case 0x02:
        case 0x04:
            // Segment and linear bases: only a zero base fits 16-bit addresses.
            if (count != 2 || rec[4] != 0 || rec[5] != 0)
                return fail("base address above FFFFh");
            break;
        default:
            return fail("unknown record type");
        }
        pos = end < file.size() ? end + 1 : end;
    }
    if (!ended) {
        line = line == 0 ? 1 : line;
        return fail("no end record");
    }
    r.ok = true;
    return r;
}

void find_runs(loaded_image& img) {
    img.runs.clear();
    for (std::size_t a = 0; a < DESC_SPACE; ++a) {
        if (!img.loaded[a])
            continue;
        if (img.runs.empty() || img.runs.back().last + 1u != a)
            img.runs.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a)});
        else
            img.runs.back().last = static_cast<std::uint16_t>(a);
    }
}

}  // namespace

std::string desc_message(const std::string& file, std::uint32_t line, const std::string& text) {
    if (line == 0)
        return file + ": " + text + "\n";
    return file + ":" + std::to_string(line) + ": " + text + "\n";
}

std::string hex_break_warning(const std::vector<std::uint8_t>& file, const std::string& name) {
    if (file.empty() || file[0] != ':')
        return "";
    const hex_result probe = read_hex_records(file, nullptr);
    // Only a file whose first record reads: any other is plainly no HEX file.
    if (probe.ok || (probe.line <= 1 && probe.why != "no end record"))
        return "";
    return desc_message(name, probe.line, "warning: " + probe.why + ": the file is read as a raw image, not as Intel HEX");
}

bool is_intel_hex(const std::vector<std::uint8_t>& file) {
    return !file.empty() && file[0] == ':' && read_hex_records(file, nullptr).ok;
}

bool load_image(const std::vector<std::uint8_t>& file, const load_request& req, const std::string& name,
                loaded_image& img, desc_messages& msgs) {
    img.bytes.assign(DESC_SPACE, 0);
    img.loaded.assign(DESC_SPACE, 0);
    img.runs.clear();
    img.is_hex = false;
    img.oversize = false;
    if (!file.empty() && file[0] == ':') {
        const hex_result probe = read_hex_records(file, nullptr);
        if (probe.ok) {
            read_hex_records(file, &img);
            img.is_hex = true;
            find_runs(img);
            return true;
        }
        if (req.hex_required) {
            msgs.errors.push_back(desc_message(name, probe.line, probe.why));
            return false;
        }
        const std::string broken = hex_break_warning(file, name);
        if (!broken.empty())
            msgs.warnings.push_back(broken);
    } else if (req.hex_required) {
        msgs.errors.push_back(desc_message(name, 1, "not an Intel HEX record"));
        return false;
    }
    // A raw image: file offset n is address load + n. Trailing erased or
    // unprogrammed bytes (00h, FFh) are no part of it, as in a plain run.
    std::size_t size = file.size();
    while (size > 1 && (file[size - 1] == 0x00 || file[size - 1] == 0xFF))
        --size;
    const std::size_t room = DESC_SPACE - req.load;
    if (size > room) {
        size = room;
        img.oversize = true;
    }
    for (std::size_t i = 0; i < size; ++i) {
        img.bytes[req.load + i] = file[i];
        img.loaded[req.load + i] = 1;
    }
    find_runs(img);
    return true;
}
