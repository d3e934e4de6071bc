// quorra's command line: quorra file.bin [-r|rp-value] [-f]
#include "quorra.hpp"

namespace {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The leading hexadecimal digits of `text`; their low eight bits become the
// register-pointer value. No digit at all leaves the value as it was.
void read_rp_value(const std::string& text, std::uint8_t& rp_offset) {
    unsigned value = 0;
    bool any = false;
    for (char c : text) {
        const int d = hex_digit_value(c);
        if (d < 0)
            break;
        value = (value << 4 | static_cast<unsigned>(d)) & 0xFF;  // only the low byte counts
        any = true;
    }
    if (any)
        rp_offset = static_cast<std::uint8_t>(value);
}

void read_argument(const std::string& arg, quorra_options& options) {
    if (arg.empty() || arg[0] != '-') {
        read_rp_value(arg, options.settings.rp_offset);
        return;
    }
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    if (letter == 'r' || letter == 'R')
        options.settings.srp_track = true;
    else if (letter == 'f' || letter == 'F')
        options.opt_file = true;
    // any other letter is ignored without a message
}

}  // namespace

bool parse_command_line(const std::vector<std::string>& args, quorra_options& options) {
    if (args.empty())
        return false;
    options.bin_name = args[0];
    options.settings.rp_offset = 0;
    options.settings.srp_track = false;
    options.settings.style = target_style::plain;
    options.opt_file = false;
    for (std::size_t i = 1; i < args.size() && i <= 2; ++i)  // arguments after the third are ignored
        read_argument(args[i], options);
    return true;
}

std::string lis_name_for(const std::string& bin_name) {
    const std::size_t slash = bin_name.find_last_of('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = bin_name.find('.', base);  // a dot in a directory name is kept
    return bin_name.substr(0, dot) + ".LIS";
}
