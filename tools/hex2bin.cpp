// hex2bin: turns an Intel HEX object file (as talma writes it) into a raw
// Z8 program-memory image for vendrik and quorra, in which file offset n
// holds the byte of address n.
//
//   hex2bin [-fHH] input.hex output.bin
//
// The image starts at address 0000h and ends with the highest address that a
// data record writes; addresses that no record writes are filled with FFh, the
// value of erased EPROM (-fHH chooses another fill byte, e.g. -f00). Records
// are loaded in file order, so a later record overwrites an earlier one at the
// same address, and a record that runs past FFFFh continues at 0000h, as the
// Z8's 16-bit program counter would. Only the record types talma writes are
// accepted: 00 (data) and 01 (end). Every record's checksum is verified.
//
// Exit status: 0 on success, 1 on a bad or unreadable input or an output that
// cannot be written, 2 on a usage error.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t address_space = 65536;

std::optional<int> hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

// The byte written as two hexadecimal digits at `pos` of `text`.
std::optional<int> hex_byte(const std::string& text, std::size_t pos)
{
    if (pos + 2 > text.size()) return std::nullopt;
    auto hi = hex_digit(text[pos]);
    auto lo = hex_digit(text[pos + 1]);
    if (!hi || !lo) return std::nullopt;
    return *hi * 16 + *lo;
}

struct image_state {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(address_space, 0);
    std::vector<bool> written = std::vector<bool>(address_space, false);
    long highest = -1;  // highest address written, -1 when none
};

bool fail(const std::string& name, long line_no, const std::string& why)
{
    std::cerr << "hex2bin: " << name << ":" << line_no << ": " << why << "\n";
    return false;
}

// Loads one record; returns false (after a message) when it is malformed.
// Sets `at_end` on the end record.
bool load_record(std::string line, const std::string& name, long line_no, image_state& img,
                 bool& at_end)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.empty()) return true;  // blank lines are tolerated
    if (line[0] != ':') return fail(name, line_no, "record does not start with ':'");
    if (line.size() < 11 || (line.size() - 1) % 2 != 0)
        return fail(name, line_no, "record too short or of odd length");

    std::vector<int> fields;
    for (std::size_t pos = 1; pos < line.size(); pos += 2) {
        auto b = hex_byte(line, pos);
        if (!b) return fail(name, line_no, "not a hexadecimal digit");
        fields.push_back(*b);
    }
    const int count = fields[0];
    if (fields.size() != static_cast<std::size_t>(count) + 5)
        return fail(name, line_no, "length field does not match the record");
    int sum = 0;
    for (int f : fields) sum += f;
    if (sum % 256 != 0) return fail(name, line_no, "checksum error");

    const unsigned address = static_cast<unsigned>(fields[1] * 256 + fields[2]);
    const int type = fields[3];
    if (type == 1) {
        at_end = true;
        return true;
    }
    if (type != 0) return fail(name, line_no, "record type " + std::to_string(type) + " not supported");
    for (int i = 0; i < count; ++i) {
        const unsigned a = (address + static_cast<unsigned>(i)) % address_space;
        img.bytes[a] = static_cast<unsigned char>(fields[4 + static_cast<std::size_t>(i)]);
        img.written[a] = true;
        if (static_cast<long>(a) > img.highest) img.highest = static_cast<long>(a);
    }
    return true;
}

int usage()
{
    std::cerr << "usage: hex2bin [-fHH] input.hex output.bin\n"
                 "\tturns an Intel HEX file into a raw image from address 0000h;\n"
                 "\tunwritten addresses are filled with FFh (or with HH given by -fHH)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int fill = 0xFF;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') {
            auto b = hex_byte(arg, 2);
            if (arg[1] != 'f' || arg.size() != 4 || !b) return usage();
            fill = *b;
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) return usage();

    std::ifstream in(names[0], std::ios::binary);
    if (!in) {
        std::cerr << "hex2bin: cannot open " << names[0] << "\n";
        return 1;
    }
    image_state img;
    std::string line;
    long line_no = 0;
    bool at_end = false;
    while (!at_end && std::getline(in, line)) {
        ++line_no;
        if (!load_record(line, names[0], line_no, img, at_end)) return 1;
    }
    if (in.bad() || (!at_end && !in.eof())) {
        std::cerr << "hex2bin: read error on " << names[0] << "\n";
        return 1;
    }
    if (!at_end) {
        std::cerr << "hex2bin: " << names[0] << ": no end record\n";
        return 1;
    }

    const std::size_t size = static_cast<std::size_t>(img.highest + 1);
    std::string out_bytes(size, static_cast<char>(fill));
    for (std::size_t a = 0; a < size; ++a)
        if (img.written[a]) out_bytes[a] = static_cast<char>(img.bytes[a]);

    std::ofstream out(names[1], std::ios::binary | std::ios::trunc);
    out.write(out_bytes.data(), static_cast<std::streamsize>(out_bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "hex2bin: cannot write " << names[1] << "\n";
        return 1;
    }
    return 0;
}
