// The run on the console: --help and --version, and a shortage of memory
// anywhere in the run.
#include "runner.hpp"

#include <cstdlib>
#include <exception>
#include <new>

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

namespace {

constexpr const char* memory_message = "Can't allocate momory buffer\n";

// The console of the run under way, for the terminate handler below.
out_sink* running_console = nullptr;

// A shortage that ends in terminate: said the same way as any other.
[[noreturn]] void shortage_at_terminate() {
    abort_unless_shortage();
    if (running_console)
        sink_write_out(*running_console);
    std::fputs(memory_message, stdout);
    std::fflush(stdout);
    std::exit(1);  // exit handlers remove a temporary output file
}

}  // namespace

void abort_unless_shortage() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            std::abort();
        }
    }
}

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
