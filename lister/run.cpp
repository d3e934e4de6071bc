// quorra's run: banner, arguments, the image file, the listing to the console
// or to the ".LIS" file as it is produced, and the exit status.
#include <cstdio>

#include "quorra.hpp"
#include "out_file.hpp"

namespace {

constexpr const char* banner =
    "Disassembler for Z8 microprocessor ver1.00 (c) 2026 the Z8 tool set developers\n\n";

constexpr const char* usage_lines[] = {
    "usage: quorra file.bin [-r|rp-value] [-f]\n\n",
    "\tnn : set value to RegisterPointer offset\n",
    "\t-r : load SRP instruction value to offset\n",
    "\t-f : disassemble list to file.lis\n\n",
    "\tif RP offset specified, R16 -> R0 etc(when RP=10h)\n",
};

// Reads at most IMAGE_SIZE bytes of the file into `image`; `oversize`
// tells whether the file holds more. A file that opens but cannot be read
// (a directory, a read error) counts as not found.
enum class load_result { ok, not_found };

load_result load_image(const std::string& name, std::vector<std::uint8_t>& image, bool& oversize) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return load_result::not_found;
    image.resize(IMAGE_SIZE);
    const std::size_t got = std::fread(image.data(), 1, image.size(), f);
    std::uint8_t extra;
    oversize = got == IMAGE_SIZE && std::fread(&extra, 1, 1, f) == 1;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    image.resize(got);
    return failed ? load_result::not_found : load_result::ok;
}

// Writes out what the console still holds; a failure to write standard
// output, at any time of the run, turns the status into 1.
int finish(out_sink& console, int status) {
    if (!sink_end(console)) {
        std::fputs("Can't write File [-]\n", stderr);
        return 1;
    }
    return status;
}

// vendrik's message for the same image: only the first 64 KiB are listed,
// up to the last significant byte among them.
constexpr const char* oversize_message = "Image larger than 64 KiB: bytes past FFFFh ignored\n";

std::string message(const char* head, const std::string& name) {
    return std::string(head) + name + "]\n";
}

// The run after the console is set up; an allocation that fails anywhere
// in it throws std::bad_alloc, which run_quorra answers.
int run(out_sink& console, int argc, char** argv) {
    if (long_option_text(argc, argv, "quorra", quorra_full_help, console.buf))
        return finish(console, 0);
    console.buf = banner;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    quorra_options options;
    if (!parse_command_line(args, options)) {
        for (const char* line : usage_lines)
            console.buf += line;
        return finish(console, 1);
    }

    std::vector<std::uint8_t> image;
    bool oversize = false;
    if (load_image(options.bin_name, image, oversize) != load_result::ok) {
        console.buf += message("File not found [", options.bin_name);
        return finish(console, 1);
    }

    if (!options.opt_file) {
        if (oversize)
            console.buf += oversize_message;
        list_image(image, options.settings, console);
        return finish(console, 0);
    }

    const std::string lis_name = output_name(options.bin_name, ".LIS");
    // "quorra prog.LIS -f" names the image itself as the listing file. The
    // listing is put in place only when it is complete.
    out_file lis_out;
    if (same_file(lis_name, options.bin_name) || !out_file_open(lis_out, lis_name)) {
        console.buf += message("Can't open File [", lis_name);
        return finish(console, 1);
    }
    if (oversize)
        console.buf += oversize_message;
    sink_write_out(console);  // the banner (and that message) come before the listing
    out_sink listing;
    sink_attach(listing, lis_out.file, lis_name);
    list_image(image, options.settings, listing);
    const bool written = sink_end(listing);
    listing.file = nullptr;
    if (!written || !out_file_commit(lis_out)) {
        std::fputs(message("Can't write File [", lis_name).c_str(), stderr);
        finish(console, 1);
        return 1;
    }
    return finish(console, 0);
}

}  // namespace

int run_quorra(int argc, char** argv) {
    // The image buffer, a listing line or the output buffer may find no
    // memory: said as vendrik says it, and no listing is put in place.
    return run_on_console(run, argc, argv);
}
