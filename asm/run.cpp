// talma's main routine: banner, source name and options from the command line
// or from two prompts, the three files, both passes, the symbol list, the
// error total, the free-memory line and the exit status.
#include "run.hpp"
#include "messages.hpp"

#include "assembler.hpp"
#include "help.hpp"
#include "values.hpp"
#include "platform.hpp"
#include "runner.hpp"
#include "whole_file.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* banner = "TALMA Zilog's Z8 Cross assembler Ver1.01 (c) 2026 the Z8 tool set developers\n\n";

constexpr const char* help_text[] = {
    "\noptions:\n\n",
    "-c -C    : console list(list file not generate)\n",
    "-o -O    : object only (list file not generate)\n",
    "-l -L    : list only   (object file not generate)\n",
    "-s -S    : Symbol list \n",
    "-t -T    : Trancate list at 79 column\n",
    "-r -R    : r0-r15 means 4bit register, R0-R15 is 8bit\n",
    "           else not casesencitive. R0-R15 is 4bit, if allowed.\n",
    "-h -H -? : help        (command usage)\n",
};

constexpr const char* option_list[] = {
    "options:\n",
    "\tc or C : console list(list file not generate)\n",
    "\to or O : object only (list file not generate)\n",
    "\tl or L : list only   (object file not generate)\n",
    "\tt or T : Trancate list at 79 column\n",
    "\ts or S : Symbol list \n",
    "\tr or R : r0-r15 means 4bit register, R0-R15 is 8bit\n",
};

// Printed when standard input ends while a prompt waits for its answer.
constexpr const char* end_of_input_message = message(msg::no_more_input);

// The files of one run and what is needed to finish it. The object file
// and the listing are written whole or not at all (whole_file.hpp): only a
// run that gets to its end puts them in place.
struct run_files {
    std::string src_name, obj_name, lst_name, dep_name;
    std::FILE* src = nullptr;
    whole_file obj;
    whole_file lst;
    whole_file dep;  // -M
    bool dep_failed = false;
};

// Sets the flags of one option letter; false when the letter names no option.
bool set_option(options& opt, char letter) {
    switch (ascii_upper(letter)) {
    case 'C': opt.opt_console = true; opt.opt_nolist = true; return true;
    case 'O': opt.opt_nolist = true; return true;
    case 'L': opt.opt_noobj = true; return true;
    case 'S': opt.opt_symlist = true; return true;
    case 'T': opt.opt_trunc = true; return true;
    case 'R': opt.opt_rcase = true; return true;
    case 'E': opt.opt_stderr = true; return true;  // left out of the option list and the short help
    default: return false;
    }
}

void put_lines(sink& out, const char* const* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.put(lines[i]);
}

// Writes out everything pending and closes the files. A run that got to its
// end (`complete`) puts all its outputs in place together, unless any of them
// or the console failed; any other leaves the files of an earlier run as they
// were. A failed write on an output file, or on the console, is
// reported and makes the run fail: output that was not written is never
// reported as success.
int finish(assembler& a, run_files& f, int status, bool complete = false) {
    // Everything pending goes out; a write that failed is in each sink's `failed`.
    sink_end(a.console);
    sink_end(a.obj);
    sink_end(a.lst);
    sink_end(a.diag);
    a.obj.file = a.lst.file = nullptr;
    if (f.src) std::fclose(f.src);
    f.src = nullptr;
    if (f.dep.file && (std::fflush(f.dep.file) != 0 || std::ferror(f.dep.file))) f.dep_failed = true;
    // The console is part of the run's output: a listing on it (-c) that
    // was cut short, or messages that were lost, replace no file.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) a.console.failed = true;
    // Option e's lines that could not be written: nowhere left to say so.
    const bool diag_failed = a.diag.failed || (a.diag.file && std::fflush(a.diag.file) != 0);
    if (!complete || a.obj.failed || a.lst.failed || f.dep_failed || a.console.failed || diag_failed) {
        whole_discard(f.obj);
        whole_discard(f.lst);
        whole_discard(f.dep);
    } else if (!whole_commit_all({&f.obj, &f.lst, &f.dep})) {
        // The files are closed before any is put in place, so that a
        // failure of one to close leaves none.
        if (f.obj.failed) a.obj.failed = true;
        if (f.lst.failed) a.lst.failed = true;
        if (f.dep.failed) f.dep_failed = true;
    }
    bool failed = false;
    if (a.obj.failed) {
        std::fprintf(stderr, message(msg::object_write), f.obj_name.c_str());
        failed = true;
    }
    if (a.lst.failed) {
        std::fprintf(stderr, message(msg::listing_write), f.lst_name.c_str());
        failed = true;
    }
    if (f.dep_failed) {
        std::fprintf(stderr, message(msg::depend_write), f.dep_name.c_str());
        failed = true;
    }
    if (a.console.failed) {
        std::fputs(message(msg::console_write), stderr);
        failed = true;
    }
    return failed || diag_failed ? 1 : status;
}

// A run of the passes that ended early: its message (written after what the
// console already holds), and the outputs left as far as they were written.
int end_early(assembler& a, run_files& f, run_end end) {
    a.console.flush();
    switch (end) {
    case run_end::done: break;
    case run_end::symbol_table_full: std::fputs(message(msg::symbol_overflow), stdout); return finish(a, f, 2);
    case run_end::no_memory_node: std::fputs(message(msg::memory_node), stderr); return finish(a, f, 1);
    case run_end::no_memory_storage:
        std::fputs(message(msg::memory_storage), stderr);
        return finish(a, f, 1);
    case run_end::plan_differs:  // only in a build with the plan check
        std::fprintf(stderr, "%s:%u: line plan differs\n", f.src_name.c_str(), static_cast<unsigned>(a.end_line));
        return finish(a, f, 1);
    }
    return finish(a, f, 0);
}

// One whole line from `in`, without its line end; false at the end of input.
bool read_answer(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// What an empty answer to the first prompt shows: the assembler sources of
// the current directory, sorted, one per line.
void list_sources(sink& out) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 4 && same_name(std::string_view(name).substr(name.size() - 4), ".asm") &&
            !it->is_directory(ec))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        out.put(n);
        out.put("\n");
    }
}

// Interactive mode: both prompts. False when the input ended first.
bool ask(assembler& a, std::FILE* in, std::string& src_name) {
    std::string line;
    for (;;) {
        a.console.put("Enter source file :");
        a.console.flush();
        if (!read_answer(in, line)) return false;
        if (!line.empty()) break;
        list_sources(a.console);
        a.console.put("\n");
    }
    src_name = line;
    a.opt = options{};
    for (;;) {
        a.console.put("Enter option :");
        a.console.flush();
        if (!read_answer(in, line)) return false;
        // Letters separated by commas; flags set before a bad line stay set.
        bool again = false;
        for (std::size_t i = 0; i < line.size();) {
            if (!set_option(a.opt, line[i])) {
                put_lines(a.console, option_list, std::size(option_list));
                again = true;
                break;
            }
            ++i;
            if (i == line.size()) break;
            if (line[i] != ',') {
                a.console.put(message(msg::option_separate));
                again = true;
                break;
            }
            ++i;  // a comma at the very end is accepted
        }
        if (!again) return true;
    }
}

// Opens the source and makes sure it can be read: a directory opens on some
// systems but yields nothing.
std::FILE* open_source(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return nullptr;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// -D NAME or -D NAME=VALUE (VALUE a value of numbers, read as an operand
// is): kept for the passes, a later one of the same name in place of the
// earlier. False when either part is not what it must be.
bool add_define(assembler& a, std::string_view define) {
    const std::size_t equals = define.find('=');
    const std::string_view name = define.substr(0, equals);
    if (name.empty() || name.size() > max_name_len || !(is_letter(name[0]) || name[0] == '_')) return false;
    for (const char c : name)
        if (!is_name_char(c)) return false;
    std::uint16_t value = 1;
    if (equals != std::string_view::npos) {
        assembler reader;  // an empty table: only numbers have a value
        reader.pass = 2;
        reader.line_store = define.substr(equals + 1);
        reader.stmt.operand = reader.line_store;
        const std::size_t end = parse_value(reader, 0);
        if (reader.line_store.empty() || end != reader.line_store.size() || !reader.errors.empty() ||
            !(cur_flags(reader) & SYM_DEFINED))
            return false;
        value = cur_value(reader);
    }
    for (assembler::define& d : a.defines) {
        if (d.name.size() == name.size() && same_name(name, d.name.c_str())) {
            d.value = value;
            return true;
        }
    }
    a.defines.push_back({std::string(name), value, nullptr});
    return true;
}

// A file name as a make rule writes it: blanks and "#" behind a backslash,
// "$" doubled.
void put_make_name(std::FILE* out, std::string_view name) {
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '#') std::fputc('\\', out);
        if (c == '$') std::fputc('$', out);
        std::fputc(c, out);
    }
}

// -M: "OBJECT: SOURCE INCLUDES...", one prerequisite to a line after the
// first, as compilers write their dependency files.
void write_make_rule(const assembler& a, const std::string& object, std::FILE* out) {
    put_make_name(out, object);
    std::fputc(':', out);
    bool first = true;
    for (const std::string& name : source_dependencies(a)) {
        std::fputs(first ? " " : " \\\n ", out);
        put_make_name(out, name);
        first = false;
    }
    std::fputc('\n', out);
}

}  // namespace

// Where the file name proper starts: after the last "/".
static std::size_t name_start(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string source_file_name(const std::string& name) {
    std::string_view file = std::string_view(name).substr(name_start(name));
    // "", "." and ".." name directories, not files: left alone (they do not open).
    if (file.empty() || file == "." || file == "..") return name;
    // No extension: the first "." after the leading dots of a hidden file's name.
    if (output_name(name, "") == name) return name + ".asm";
    return name;
}

std::string derived_file_name(const std::string& src_name, const char* ext) { return output_name(src_name, ext); }

std::uint64_t free_memory_bytes(const char* meminfo) {
    // 64-bit arithmetic throughout: a figure above 4 GiB must not wrap where
    // `long` has 32 bits.
    if (std::FILE* f = std::fopen(meminfo, "r")) {
        std::uint64_t kib = 0;
        bool found = false;
        char key[64];
        unsigned long long value;
        while (std::fscanf(f, "%63s %llu%*[^\n]", key, &value) == 2) {
            if (std::string_view(key) == "MemAvailable:") {
                kib = value;
                found = true;
                break;
            }
        }
        std::fclose(f);
        if (found) return kib * 1024;
    }
    // Without the kernel's estimate, the system's own count of free memory.
    return system_free_memory();
}

// Printed on standard error for each argument after the source name that
// does not begin with "-": it is ignored, and an option meant by it is not set.
constexpr const char* ignored_argument_message = message(msg::argument_ignored);

static int run(assembler& a, run_files& f, int argc, char** argv, std::FILE* in) {
    sink_attach(a.console, stdout, "-");
    // --help and --version as the only argument print their text alone.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "--version")) {
        a.console.put(std::string_view(argv[1]) == "--help" ? talma_full_help : talma_version);
        return finish(a, f, 0);
    }
    a.console.put(banner);

    if (argc == 2 && argv[1][0] == '-' && (argv[1][1] == 'h' || argv[1][1] == 'H' || argv[1][1] == '?')) {
        put_lines(a.console, help_text, std::size(help_text));
        return finish(a, f, 0);
    }

    std::string name;
    if (argc < 2) {
        if (!ask(a, in, name)) {
            a.console.put(end_of_input_message);
            return finish(a, f, 1);
        }
    } else {
        name = argv[1];
        a.opt = options{};
        for (int i = 2; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // -I DIR and -M (each a whole argument, the value attached or
            // the next argument), before the option letters, whose rule
            // passes over what follows the letter.
            if (arg.substr(0, 2) == "-I") {
                if (arg.size() == 2 && i + 1 == argc) {
                    a.console.flush();
                    std::fprintf(stderr, message(msg::option_needs_value), argv[i]);
                    return finish(a, f, 4);
                }
                a.source.include_dirs.emplace_back(arg.size() > 2 ? arg.substr(2) : std::string_view(argv[++i]));
                continue;
            }
            if (arg.substr(0, 2) == "-D") {
                if (arg.size() == 2 && i + 1 == argc) {
                    a.console.flush();
                    std::fprintf(stderr, message(msg::option_needs_value), argv[i]);
                    return finish(a, f, 4);
                }
                const std::string_view define = arg.size() > 2 ? arg.substr(2) : std::string_view(argv[++i]);
                if (!add_define(a, define)) {
                    a.console.flush();
                    std::fprintf(stderr, message(msg::bad_define), std::string(define).c_str());
                    return finish(a, f, 4);
                }
                continue;
            }
            if (arg == "-M") {
                a.opt.opt_depend = true;
                continue;
            }
            if (argv[i][0] != '-') {  // not an option: ignored, and the user told so
                a.console.flush();      // after what the console shows before it
                std::fprintf(stderr, ignored_argument_message, argv[i]);
                continue;
            }
            if (!set_option(a.opt, argv[i][1])) {
                put_lines(a.console, option_list, std::size(option_list));
                return finish(a, f, 4);
            }
        }
    }

    f.src_name = source_file_name(name);
    if (a.opt.opt_stderr) {
        sink_attach(a.diag, stderr, "-");
        a.diag_name = f.src_name;
    }
    a.console.put(strfmt("Source file:%s\n", f.src_name.c_str()));
    f.src = open_source(f.src_name);
    if (!f.src) {
        a.console.put(strfmt(message(msg::source_open), f.src_name.c_str()));
        return finish(a, f, 1);
    }
    if (!a.opt.opt_nolist) f.lst_name = derived_file_name(f.src_name, ".lst");
    // An object file that is the listing file too (one a link to the other)
    // would hold both outputs mixed: the listing is then refused below, and
    // the object file is not created, so that nothing is overwritten.
    const bool outputs_clash = !a.opt.opt_noobj && !a.opt.opt_nolist &&
                               (same_file(derived_file_name(f.src_name, ".hex"), f.lst_name) ||
                                same_target(derived_file_name(f.src_name, ".hex"), f.lst_name));
    if (!a.opt.opt_noobj) {
        f.obj_name = derived_file_name(f.src_name, ".hex");
        a.console.put(strfmt("Object file:%s\n", f.obj_name.c_str()));
        // A source named like its object file (prog.hex) would be emptied
        // by creating the object file: that counts as a file that cannot be opened.
        const bool opened = !outputs_clash && !same_file(f.obj_name, f.src_name) && whole_open(f.obj, f.obj_name);
        if (!opened && !outputs_clash) {
            a.console.put(strfmt(message(msg::object_open), f.obj_name.c_str()));
            return finish(a, f, 1);
        }
        sink_attach(a.obj, f.obj.file, f.obj_name);
    }
    hex_init(a);
    if (!a.opt.opt_nolist) {
        a.console.put(strfmt("List   file:%s\n", f.lst_name.c_str()));
        // Neither the source (prog.lst as the source) nor the object file
        // (the clash above also finds a link to a file that does not exist yet).
        const bool opened = !outputs_clash && !same_file(f.lst_name, f.src_name) && whole_open(f.lst, f.lst_name);
        if (!opened) {
            a.console.put(strfmt(message(msg::listing_open), f.lst_name.c_str()));
            return finish(a, f, 1);
        }
        sink_attach(a.lst, f.lst.file, f.lst_name);
    }

    // -M: SOURCE.d beside the listing, whatever the other options.
    if (a.opt.opt_depend) {
        f.dep_name = derived_file_name(f.src_name, ".d");
        if (same_file(f.dep_name, f.src_name) || !whole_open(f.dep, f.dep_name)) {
            a.console.put(strfmt(message(msg::depend_open), f.dep_name.c_str()));
            return finish(a, f, 1);
        }
    }

    // Both passes walk the text read here: the source is read once.
    source_text text;
    switch (read_source(f.src, text)) {
    case read_result::read: break;
    case read_result::unreadable:
        a.console.put(strfmt(message(msg::source_open), f.src_name.c_str()));
        return finish(a, f, 1);
    case read_result::no_memory: return end_early(a, f, run_end::no_memory_storage);
    }
    source_set_main_name(a, f.src_name);
    if (const run_end end = assemble_source(a, text.view()); end != run_end::done) return end_early(a, f, end);
    // An included file that is one of the outputs (by a link or another
    // path) would be replaced by it: refused as an output that cannot be
    // opened, and nothing is put in place.
    for (const std::string& name : source_dependencies(a)) {
        const std::pair<const std::string*, msg> outputs[] = {
            {&f.obj_name, msg::object_open}, {&f.lst_name, msg::listing_open}, {&f.dep_name, msg::depend_open}};
        for (const auto& [out_name, open_message] : outputs) {
            if (!out_name->empty() && same_file(name, *out_name)) {
                a.console.put(strfmt(message(open_message), out_name->c_str()));
                return finish(a, f, 1);
            }
        }
    }
    if (f.dep.file) write_make_rule(a, derived_file_name(f.src_name, ".hex"), f.dep.file);

    if (a.opt.opt_symlist) {
        if (a.opt.opt_nolist && !a.opt.opt_console) a.opt.opt_console = true;
        sym_list(a);
    }
    list_total(a, free_memory_bytes());
    return finish(a, f, a.error_count != 0 ? 3 : 0, true);
}

// Installed as the terminate handler: where so little memory is left that
// the C++ runtime could not set aside its reserve for exceptions, a failed
// allocation cannot be thrown and ends in terminate instead; that is said as
// any other shortage is (status 1). Anything else aborts as before.
[[noreturn]] static void shortage_at_terminate() {
    abort_unless_shortage();
    std::fputs(message(msg::memory_storage), stderr);
    std::exit(1);  // exit handlers remove the temporary output files
}

int talma_main(int argc, char** argv, std::FILE* in) {
    std::set_terminate(shortage_at_terminate);
    assembler a;
    run_files f;
    try {
        return run(a, f, argc, argv, in);
    } catch (const std::bad_alloc&) {
        // The run's own few allocations (file names, messages) end it as a
        // message's text that finds no memory does.
        return end_early(a, f, run_end::no_memory_storage);
    }
}
