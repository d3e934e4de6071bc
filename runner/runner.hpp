// What a program's run needs around its work, shared by the three programs:
// the run on the console (--help and --version, the shortage of memory), the
// buffered output sink, the output file's name and the check that two names
// lead to one file.
#pragma once

#include <cstdio>
#include <string>

// The output file's name for an input name: the final path component is cut
// at its first dot (a dot in a directory name stays), and `extension` is
// appended (".ASM", ".LIS", ".hex"). The leading dots of a hidden file's
// name start no extension (.rom.bin gives .rom.ASM).
std::string output_name(const std::string& input_name, const char* extension);

// True when both names lead to one existing file: opening the output would
// wipe the input out. False when either cannot be examined.
bool same_file(const std::string& a, const std::string& b);
// True when two names of outputs, existing or not, lead to one file: the
// same existing file, or one place once symbolic links, "." and ".." are
// followed (two outputs of a run that would be written over each other).
bool same_output(const std::string& a, const std::string& b);

// --help or --version as the only argument: true, with `text` the full help
// or the version text, which the program prints alone and exits with 0.
bool long_option_text(int argc, char** argv, const char* program, const char* full_help, std::string& text);

// A buffered output stream: lines are appended to `buf` as they are produced
// and written out in large blocks, or at once when the file is a terminal,
// where someone watches them come. A sink without a file only collects (used
// by the tests). A failed write is remembered and reported when the run ends.
struct out_sink {
    std::FILE* file = nullptr;
    std::string name;  // shown when writing fails ("-" for standard output)
    std::string buf;
    bool failed = false;
    bool at_terminal = false;  // every line goes out as soon as it is complete
};

// Points the sink at an open file; a terminal gets its lines as they come.
void sink_attach(out_sink& sink, std::FILE* file, const std::string& name);
// Writes `buf` to the file and empties it (on a terminal, flushed through).
void sink_write_out(out_sink& sink);
// Called after each line: writes out a full block, or every line on a terminal.
inline void sink_maybe_write(out_sink& sink) {
    if (sink.file && (sink.at_terminal || sink.buf.size() >= (1u << 16)))
        sink_write_out(sink);
}
// Messages for standard error (each with its line end), after what the
// console holds so far; nothing when `text` is empty.
inline void put_warning(out_sink& console, const std::string& text) {
    if (text.empty())
        return;
    sink_write_out(console);
    std::fputs(text.c_str(), stderr);
}
// At the end of the run: writes out what is left and flushes the file;
// false when any write to it failed. The file stays open.
bool sink_end(out_sink& sink);

// Runs a program's `run` with a console sink on standard output and returns
// its status. An allocation that fails anywhere in it ends the run with
// "Can't allocate momory buffer" after what the console held, and status 1.
using console_run = int (*)(out_sink& console, int argc, char** argv);
int run_on_console(console_run run, int argc, char** argv);

// For a terminate handler: where so little memory is left that the C++
// runtime could not set aside its reserve for exceptions, a failed
// allocation cannot even be thrown and ends in terminate instead. Returns
// when that is what ended the run (a shortage, to be said as any other);
// anything else that reached terminate aborts here, as it would have.
void abort_unless_shortage();
