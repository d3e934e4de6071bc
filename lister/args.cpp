// quorra's command line: quorra file.bin [-r|rp-value] [-f]
#include "quorra.hpp"

namespace {

// The leading hexadecimal digits of `text`; their low eight bits become the
// register-pointer value. No digit at all leaves the value as it was.
void read_rp_value(const std::string& text, std::uint8_t& rp_offset) {
    unsigned value = 0;
    if (read_hex(text.c_str(), value))
        rp_offset = static_cast<std::uint8_t>(value & 0xFF);  // only the low byte counts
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
    // -l and -i are taken wherever they stand; of the other arguments only
    // the first two count, as without them.
    std::size_t counted = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const char letter = arg.size() > 1 && arg[0] == '-' ? arg[1] : '\0';
        if (letter == 'l' || letter == 'L') {
            unsigned value = 0;
            if (read_hex(arg.c_str() + 2, value)) {
                options.opt_load = true;
                options.load = static_cast<std::uint16_t>(value);
            }
        } else if (letter == 'i' || letter == 'I') {
            if (arg.size() > 2)
                options.desc_name = arg.substr(2);
            else if (i + 1 < args.size())
                options.desc_name = args[++i];
            else
                options.desc_name_missing = true;
        } else if (++counted <= 2) {  // arguments after the third are ignored
            read_argument(arg, options);
        }
    }
    return true;
}
