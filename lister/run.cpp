// quorra's run: banner, arguments, the image file, the listing to the console
// or to the ".LIS" file as it is produced, and the exit status.
#include <cstdio>
#include <memory>
#include <new>

#include "quorra.hpp"
#include "whole_file.hpp"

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

// Reads at most IMAGE_SIZE bytes of the file into `image` (a file that
// begins with ":" whole: it may be Intel HEX); `oversize` tells whether the
// file holds more. A file that opens but cannot be read (a directory, a
// read error) counts as not found.
enum class load_result { ok, not_found };

load_result load_image(const std::string& name, std::vector<std::uint8_t>& image, bool& oversize) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return load_result::not_found;
    const bool read = read_image_file(f, image, oversize);
    std::fclose(f);
    return read ? load_result::ok : load_result::not_found;
}

// The listing of the image as it was read: a plain one, or with -l, -i or
// an Intel HEX file the listing of the described image.
void list_any(const std::vector<std::uint8_t>& image, const described_image* described, decoder_settings& settings,
              out_sink& out) {
    if (!described) {
        list_image(image, settings, out);
        return;
    }
    std::vector<std::string> warnings;
    list_described(described->img, described->desc, described->attrs, settings, out, warnings);
    std::fputs(once_each(warnings).c_str(), stderr);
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

    put_warning(console, options.option_warnings);
    if (!options.option_error.empty()) {
        put_warning(console, options.option_error);
        return finish(console, 1);
    }
    std::vector<std::uint8_t> image;
    bool oversize = false;
    if (load_image(options.bin_name, image, oversize) != load_result::ok) {
        console.buf += message("File not found [", options.bin_name);
        return finish(console, 1);
    }

    described_inputs inputs;
    inputs.image_name = options.bin_name;
    inputs.has_load = options.opt_load;
    inputs.load = options.load;
    inputs.desc_name = options.desc_name;
    inputs.desc_name_missing = options.desc_name_missing;
    std::unique_ptr<described_image> described;
    if (wants_described(inputs, image)) {
        // Every error of the description and the image is reported before
        // anything is listed; then no listing file is created or touched.
        described = std::make_unique<described_image>();
        std::string errors, warnings;
        bool out_of_memory = false;
        const bool ready = prepare_described(inputs, image, *described, errors, warnings, out_of_memory);
        if (out_of_memory)
            throw std::bad_alloc();
        sink_write_out(console);
        std::fputs(warnings.c_str(), stderr);
        std::fputs(errors.c_str(), stderr);
        if (!ready)
            return finish(console, 1);
        oversize = described->img.oversize || (oversize && !described->img.is_hex);
        if (!described->desc.regs.empty())
            options.settings.reg_names = described->attrs.reg_names.data();
    } else {
        put_warning(console, hex_break_warning(image, options.bin_name));
        if (image.size() > IMAGE_SIZE)
            image.resize(IMAGE_SIZE);  // a long file that is not Intel HEX after all
    }

    if (!options.opt_file) {
        if (oversize)
            console.buf += oversize_message;
        list_any(image, described.get(), options.settings, console);
        return finish(console, 0);
    }

    const std::string lis_name = output_name(options.bin_name, ".LIS");
    // "quorra prog.LIS -f" names the image itself as the listing file, and
    // the description file may be it too (or a link to it): an output is
    // never an input. The listing is put in place only when it is complete.
    whole_file lis_out;
    if (same_file(lis_name, options.bin_name) ||
        (!options.desc_name.empty() && same_file(lis_name, options.desc_name)) ||
        !whole_open(lis_out, lis_name, spelling::exact)) {
        console.buf += message("Can't open File [", lis_name);
        return finish(console, 1);
    }
    if (oversize)
        console.buf += oversize_message;
    sink_write_out(console);  // the banner (and that message) come before the listing
    out_sink listing;
    sink_attach(listing, lis_out.file, lis_name);
    list_any(image, described.get(), options.settings, listing);
    const bool written = sink_end(listing);
    listing.file = nullptr;
    // A console that could not be written fails the run: the listing stays
    // as the run before left it.
    if (!sink_end(console)) {
        whole_discard(lis_out);
        return finish(console, 1);
    }
    if (!written || !whole_commit(lis_out)) {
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
