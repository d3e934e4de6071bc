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

void ignored(quorra_options& options, const std::string& arg, const char* why) {
    options.option_warnings += arg + ": warning: " + why + ", ignored\n";
}

void read_argument(const std::string& arg, quorra_options& options) {
    if (arg.empty() || arg[0] != '-') {
        unsigned value = 0;
        if (!read_hex(arg.c_str(), value))
            ignored(options, arg, "no register-pointer value (hexadecimal digits first)");
        read_rp_value(arg, options.settings.rp_offset);
        return;
    }
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    if (letter == 'r' || letter == 'R')
        options.settings.srp_track = true;
    else if (letter == 'f' || letter == 'F')
        options.opt_file = true;
    else  // the listing goes on as without it
        ignored(options, arg, "an option quorra does not know");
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
            // -lXXXX or -l XXXX
            const char* value = arg.size() > 2 ? arg.c_str() + 2 : i + 1 < args.size() ? args[++i].c_str() : nullptr;
            if (read_load_option(value, options.load, options.option_error))
                options.opt_load = true;
        } else if (letter == 'i' || letter == 'I') {
            if (arg.size() > 2)
                options.desc_name = arg.substr(2);
            else if (i + 1 < args.size())
                options.desc_name = args[++i];
            else
                options.desc_name_missing = true;
        } else if (++counted <= 2) {  // arguments after the third are ignored
            read_argument(arg, options);
        } else {
            ignored(options, arg, "quorra reads two arguments besides -l and -i");
        }
    }
    return true;
}
