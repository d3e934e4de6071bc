// The image helpers of vendrik and quorra.
#include "image.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include <unistd.h>

// The search starts at the first address that was not loaded (its byte is
// 00h, or it holds nothing); an image that fills the whole address space
// starts at FFFFh.
std::uint16_t find_last(const std::uint8_t* image, std::size_t loaded) {
    std::size_t a = loaded < IMAGE_SIZE ? loaded : IMAGE_SIZE;
    while (a > 0 && (image[a - 1] == 0x00 || image[a - 1] == 0xFF))
        --a;
    return static_cast<std::uint16_t>(a > 0 ? a - 1 : 0);
}

std::string output_name(const std::string& image_name, const char* extension) {
    const std::size_t slash = image_name.find_last_of('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    while (base < image_name.size() && image_name[base] == '.')
        ++base;
    const std::size_t dot = image_name.find('.', base);
    return image_name.substr(0, dot) + extension;
}

bool long_option_text(int argc, char** argv, const char* program, const char* full_help, std::string& text) {
    if (argc != 2)
        return false;
    const std::string arg = argv[1];
    if (arg == "--help") {
        text = full_help;
        return true;
    }
    if (arg == "--version") {
        text = std::string(program) + " (Z8 tool set) " Z8_TOOLSET_VERSION "\n"
               "Copyright (c) 2026 the Z8 tool set developers\n"
               "Free software under the MIT licence (see LICENSE); there is no warranty.\n";
        return true;
    }
    return false;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool read_hex(const char* text, unsigned& value) {
    value = 0;
    bool any = false;
    for (int d; (d = hex_digit_value(*text)) >= 0; ++text) {
        value = (value << 4 | static_cast<unsigned>(d)) & 0xFFFF;
        any = true;
    }
    return any;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void sink_attach(out_sink& sink, std::FILE* file, const std::string& name) {
    sink.file = file;
    sink.name = name;
    sink.at_terminal = isatty(fileno(file)) == 1;
}

void sink_write_out(out_sink& sink) {
    if (!sink.file || sink.buf.empty())
        return;
    if (!sink.failed && std::fwrite(sink.buf.data(), 1, sink.buf.size(), sink.file) != sink.buf.size())
        sink.failed = true;
    if (sink.at_terminal && !sink.failed && std::fflush(sink.file) != 0)
        sink.failed = true;
    sink.buf.clear();
}

bool sink_end(out_sink& sink) {
    sink_write_out(sink);
    if (sink.file && std::fflush(sink.file) != 0)
        sink.failed = true;
    return !sink.failed;
}

namespace {

constexpr const char* memory_message = "Can't allocate momory buffer\n";

// The console of the run under way, for the terminate handler below.
out_sink* running_console = nullptr;

// Where so little memory is left that the C++ runtime could not set aside
// its reserve for exceptions, a failed allocation cannot even be thrown, and
// the runtime calls terminate instead: the same shortage, said the same way.
// Anything else that reaches terminate aborts as before.
[[noreturn]] void shortage_at_terminate() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            std::abort();
        }
    }
    if (running_console)
        sink_write_out(*running_console);
    std::fputs(memory_message, stdout);
    std::fflush(stdout);
    std::exit(1);  // exit handlers remove a temporary output file
}

}  // namespace

int run_on_console(console_run run, int argc, char** argv) {
    out_sink console;
    sink_attach(console, stdout, "-");
    running_console = &console;
    std::set_terminate(shortage_at_terminate);
    int status;
    try {
        status = run(console, argc, argv);
    } catch (const std::bad_alloc&) {
        // Writing out what the console holds needs no memory.
        sink_write_out(console);
        std::fputs(memory_message, stdout);
        if (!sink_end(console))
            std::fputs("Can't write File [-]\n", stderr);
        status = 1;
    }
    running_console = nullptr;
    return status;
}
