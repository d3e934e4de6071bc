// The main routine of vendrik: banner, command line, the image and the
// output file, the two passes, and the exit status.
#include <algorithm>
#include <cctype>
#include <vector>

#include "discover.hpp"
#include "map_svg.hpp"
#include "srcgen.hpp"
#include "whole_file.hpp"

namespace {

constexpr const char* banner =
    "Source generater for Z8 microprocessor ver1.10 (c) 2026 the Z8 tool set developers\n\n";

constexpr const char* usage_text =
    "usage: vendrik file.bin [-r|rp-value] [-f] [-sXXXX]...\n\n"
    "\tnn : set value to RegisterPointer offset\n"
    "\t-r : load SRP instruction value to offset\n"
    "\t-f : generate source to file.asm\n"
    "\t-sXXXX : start address of code segment\n\n"
    "\tif RP offset specified, R16 -> R0 etc(when RP=10h)\n";

// Writes out what the console still holds; a failure to write standard
// output turns the status into 1.
int finish(out_sink& console, int status) {
    if (!sink_end(console)) {
        std::fprintf(stderr, "Can't write File [%s]\n", console.name.c_str());
        return 1;
    }
    return status;
}

// The arguments after the image name, each acting as it is examined.
void examine_options(gen_state& st, int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        unsigned value;
        if (arg[0] != '-') {
            warn_bare_after_start(arg, argv[i - 1], st.option_warnings);
            // A register-pointer value in hexadecimal; R16 -> R0 etc. when it is 10h.
            if (read_hex(arg, value))
                st.settings.rp_offset = static_cast<std::uint8_t>(value & 0xFF);
            continue;
        }
        switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
        case 'f':
            st.opt_file = true;
            break;
        case 'r':
            st.settings.srp_track = true;
            break;
        case 'n':  // every instruction and data line ends with its address
            st.opt_addresses = true;
            break;
        case 'v':  // the summary of the bytes by kind, on standard error
            st.opt_verbose = true;
            break;
        case 'e':  // exact mode: source that talma -r assembles to the image's bytes
            st.settings.exact = true;
            break;
        case 's':
            warn_start_option(arg, st.option_warnings);
            if (read_hex(arg + 2, value)) {
                st.adr = static_cast<std::uint16_t>(value);
                st.memflg[st.adr] |= FLG_LABEL;
            }
            break;
        case 'l':  // -lXXXX or -l XXXX: the raw image's first byte lies at XXXX
            if (read_load_option(arg[2] != '\0' ? arg + 2 : i + 1 < argc ? argv[++i] : nullptr, st.inputs.load,
                                 st.option_error))
                st.inputs.has_load = true;
            break;
        case 'i':  // -iFILE or -i FILE: the description file
            if (arg[2] != '\0')
                st.inputs.desc_name = arg + 2;
            else if (i + 1 < argc)
                st.inputs.desc_name = argv[++i];
            else
                st.inputs.desc_name_missing = true;
            break;
        case 'a':  // -aFILE or -a FILE: draft a description file from the bytes
            if (arg[2] != '\0')
                st.draft_name = arg + 2;
            else if (i + 1 < argc)
                st.draft_name = argv[++i];
            else
                st.draft_missing = true;
            break;
        case 'm':  // -mFILE or -m FILE: the SVG picture of the image
            if (arg[2] != '\0')
                st.map_name = arg + 2;
            else if (i + 1 < argc)
                st.map_name = argv[++i];
            else
                st.map_missing = true;
            break;
        default: {
            std::string& con = st.console->buf;
            con += "Unknown option '";
            if (arg[1] != '\0')
                con += arg[1];
            con += "'\n";
            break;
        }
        }
    }
}

// The run after the console is set up; an allocation that fails anywhere
// in it throws std::bad_alloc, which vendrik_main answers.
int run(out_sink& console, int argc, char** argv) {
    if (long_option_text(argc, argv, "vendrik", vendrik_full_help, console.buf))
        return finish(console, 0);
    console.buf = banner;
    if (argc < 2) {
        console.buf += usage_text;
        return finish(console, 1);
    }

    const std::string image_name = argv[1];
    std::FILE* bin_file = std::fopen(image_name.c_str(), "rb");
    std::vector<std::uint8_t> file_bytes;
    bool oversize = false;
    if (!bin_file || !read_image_file(bin_file, file_bytes, oversize)) {
        // A path that opens but cannot be read (a directory) counts as missing.
        if (bin_file)
            std::fclose(bin_file);
        console.buf += "File not found [" + image_name + "]\n";
        return finish(console, 1);
    }

    gen_state st;
    int which_failed = 0;
    if (!gen_alloc(st, which_failed)) {
        std::fclose(bin_file);
        console.buf += which_failed == 0 ? "Can't allocate momory buffer\n" : "Can't allocate flag table\n";
        return finish(console, 1);
    }
    st.settings.rp_offset = 0;
    st.settings.srp_track = false;
    st.settings.style = target_style::label;
    st.opt_file = false;
    st.console = &console;
    st.source = &console;
    examine_options(st, argc, argv);
    st.inputs.image_name = image_name;
    put_warning(console, st.option_warnings);
    if (!st.option_error.empty()) {
        std::fclose(bin_file);
        put_warning(console, st.option_error);
        return finish(console, 1);
    }
    if (st.draft_missing) {
        std::fclose(bin_file);
        sink_write_out(console);
        std::fputs("-a: the name of the draft description file is missing\n", stderr);
        return finish(console, 1);
    }
    if (st.map_missing) {
        std::fclose(bin_file);
        sink_write_out(console);
        std::fputs("-m: the name of the map file is missing\n", stderr);
        return finish(console, 1);
    }
    // The draft or the map would wipe the image out: refused like a file that cannot be created.
    for (const std::string* name : {&st.draft_name, &st.map_name}) {
        if (!name->empty() && same_file(image_name, *name)) {
            std::fclose(bin_file);
            console.buf += "Can't open File [" + *name + "]\n";
            return finish(console, 1);
        }
    }
    const bool described = wants_described(st.inputs, file_bytes) || !st.draft_name.empty();
    if (!described)  // a described run's loading says it with the description's warnings
        put_warning(console, hex_break_warning(file_bytes, image_name));
    if (!described && file_bytes.size() > IMAGE_SIZE)
        file_bytes.resize(IMAGE_SIZE);  // a long file that is not Intel HEX after all
    if (described) {
        // Every error of the description and the image is reported before
        // anything is generated; then no source file is created or touched.
        std::string errors, warnings;
        bool out_of_memory = false;
        const bool ready = gen_prepare_described(st, file_bytes, errors, warnings, out_of_memory);
        sink_write_out(console);
        std::fputs(warnings.c_str(), stderr);
        std::fputs(errors.c_str(), stderr);
        if (!ready) {
            std::fclose(bin_file);
            if (out_of_memory)
                console.buf += "Can't allocate flag table\n";
            return finish(console, 1);
        }
        oversize = st.dsc->img.oversize || (oversize && !st.dsc->img.is_hex);
    }
    if ((st.settings.exact || described) && !gen_alloc_label_use(st)) {
        std::fclose(bin_file);
        console.buf += "Can't allocate flag table\n";
        return finish(console, 1);
    }

    out_sink asm_sink;
    whole_file asm_out;  // put in place only when the source is complete
    if (st.opt_file) {
        const std::string asm_name = output_name(image_name, ".ASM");
        console.buf += "Input  file:[" + image_name + "]\n";
        console.buf += "Output file:[" + asm_name + "]\n";
        // An output is never an input: an image or a description file that
        // is itself the output (prog.ASM, or a link to it) would be wiped out
        // by it, and a draft of the same file would be written over by the
        // source. Each is refused like a file that cannot be created.
        for (const std::string* name : {&st.draft_name, &st.map_name}) {
            if (!name->empty() && same_output(*name, asm_name)) {
                std::fclose(bin_file);
                console.buf += "Can't open File [" + *name + "]\n";
                return finish(console, 1);
            }
        }
        if (same_file(image_name, asm_name) ||
            (!st.inputs.desc_name.empty() && same_file(st.inputs.desc_name, asm_name)) ||
            !whole_open(asm_out, asm_name, spelling::exact)) {
            std::fclose(bin_file);
            console.buf += "Can't open File [" + asm_name + "]\n";
            return finish(console, 1);
        }
        sink_attach(asm_sink, asm_out.file, asm_name);
        st.source = &asm_sink;
        // Messages written before the source (banner, file lines) come out first.
        sink_write_out(console);
    }

    whole_file map_out;  // the picture, put in place with the source
    // Nor is the map an input, the draft or (above) the source.
    const bool map_clash = !st.map_name.empty() &&
                           ((!st.inputs.desc_name.empty() && same_file(st.inputs.desc_name, st.map_name)) ||
                            (!st.draft_name.empty() && same_output(st.draft_name, st.map_name)));
    if (!st.map_name.empty() && (map_clash || !map_open(map_out, st.map_name))) {
        std::fclose(bin_file);
        sink_write_out(console);
        console.buf += "Can't open File [" + st.map_name + "]\n";
        return finish(console, 1);
    }

    if (!described)
        std::copy(file_bytes.begin(), file_bytes.end(), st.image.get());
    const std::size_t plain_size = file_bytes.size();
    if (oversize) {
        console.buf += "Image larger than 64 KiB: bytes past FFFFh ignored\n";
        sink_maybe_write(console);
    }
    if (!described)
        st.last = find_last(st.image.get(), file_bytes.size());
    file_bytes = {};

    st.run_len = 0;
    st.run_ascii = false;
    st.in_data = false;
    std::string summary;
    // The draft is written with the source, once the source is complete:
    // a run that fails on the way leaves the draft of the run before.
    std::string draft;
    if (st.draft_name.empty()) {
        gen_pass1(st);
    } else {
        std::string errors;
        if (!gen_discover(st, draft, summary, errors)) {
            std::fclose(bin_file);
            sink_write_out(console);
            std::fputs(errors.c_str(), stderr);
            return finish(console, 1);
        }
    }
    if (described && !st.dsc->warnings.empty()) {
        sink_write_out(console);
        std::fputs(once_each(st.dsc->warnings).c_str(), stderr);
    }
    if (st.opt_verbose && st.draft_name.empty())  // -a has it in its summary
        put_warning(console, byte_summary(st));
    std::string map_text;
    if (!st.map_name.empty())
        map_text = map_svg(st, plain_size);
    gen_pass2(st);

    int status = std::fclose(bin_file) == 0 ? 0 : 1;
    if (!summary.empty()) {
        // With the source on the console, the line goes to standard error,
        // so that the source stays whole for talma.
        sink_write_out(console);
        std::fputs(summary.c_str(), st.opt_file ? stdout : stderr);
    }
    if (st.opt_file) {
        sink_write_out(asm_sink);
        asm_sink.file = nullptr;
    }
    // A draft file that holds the text already is left as it is (its time too).
    whole_file draft_out;
    std::string draft_now;
    const bool draft_kept = st.draft_name.empty() || (read_text_file(st.draft_name, draft_now) && draft_now == draft);
    const bool draft_failed = !draft_kept && !whole_write(draft_out, st.draft_name, draft, spelling::exact);
    const bool map_failed = !st.map_name.empty() && !map_write(map_out, map_text);
    // Every output of the run is put in place together, and only when all of
    // them and the console were written: the source (or the console that
    // carries it), the draft, the map.
    const bool console_written = sink_end(console);
    if (asm_sink.failed || draft_failed || map_failed || !console_written) {
        whole_discard(asm_out);
        whole_discard(draft_out);
        whole_discard(map_out);
    } else {
        whole_commit_all({&asm_out, &draft_out, &map_out});
    }
    if (st.opt_file) {
        if (asm_sink.failed || asm_out.failed) {
            std::fprintf(stderr, "Can't write File [%s]\n", asm_sink.name.c_str());
            status = 1;
        } else {
            status = 0;
        }
    }
    if (map_failed || map_out.failed) {
        sink_write_out(console);
        std::fprintf(stderr, "Can't write File [%s]\n", st.map_name.c_str());
        status = 1;
    }
    if (draft_failed || draft_out.failed) {
        sink_write_out(console);
        std::fprintf(stderr, "Can't write File [%s]\n", st.draft_name.c_str());
        status = 1;
    }
    return finish(console, status);
}

}  // namespace

int vendrik_main(int argc, char** argv) {
    // Out of memory after the two tables (a line of source, the output
    // buffer): the memory message, and the output file is not put in place.
    return run_on_console(run, argc, argv);
}
