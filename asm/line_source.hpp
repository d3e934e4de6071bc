// The line source: where the lines the passes assemble come from. The main
// source, and the files it includes (each read once per run and kept for
// pass 2), form a stack of frames; the pass engine takes the next line from
// the frame on top and knows nothing else of where it came from. Each line
// arrives with its file and its line number in that file.
//
// Both passes see the same lines in the same order (an include is found the
// same way in both), so pass 1's line plans, kept in one stream in the order
// the lines came, serve pass 2 whatever text each line lies in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A text the run has read: the main source (index 0), or an included file.
struct source_file {
    std::string name;              // as messages, the listing and -M name it
    std::string key;               // what tells two files apart (one file under two names is one)
    std::unique_ptr<char[]> data;  // the text of an included file, owned here
    std::string_view text;         // the whole text
    std::uint64_t lines = 0;       // its lines (of an included file)
};

// What a level of the stack reads: a file, the lines a macro call expands
// to, or the body of a .REPT (read again for each repeat).
enum class frame_kind : std::uint8_t { file, macro, repeat };

// One level of the stack.
struct source_frame {
    std::uint32_t file = 0;     // index into line_source::files; of an expansion, the caller's file
    std::size_t pos = 0;        // where the next line starts in its text
    std::uint32_t line_no = 0;  // number of the line last read from it; an expansion's lines
                                // all have the number of the line that made them
    frame_kind kind = frame_kind::file;
    std::uint32_t repeats = 0;  // .REPT: the times its body is read after this one
    bool exited = false;        // .EXITM left it: the blocks still open in it close quietly
    std::shared_ptr<const std::string> text;  // an expansion's own text (a file's is in files)
};

// Include files nest this deep below the main source at most.
inline constexpr std::size_t max_include_depth = 16;
// Macro calls and .REPT bodies nest this deep at most.
inline constexpr std::size_t max_expansion_depth = 64;

struct line_source {
    // Every file read in this run, in the order first read; files[0] is the
    // main source (its text belongs to the caller).
    std::vector<std::unique_ptr<source_file>> files;
    // What an include found, by including file and name as written: a file
    // index, or one of the codes below. Pass 2 asks here, so it finds what
    // pass 1 found even when the files change on disk in between.
    std::unordered_map<std::string, std::int32_t> found;
    std::unordered_map<std::string, std::uint32_t> by_key;  // the files by key
    std::vector<source_frame> frames;  // the main source at the bottom
    std::size_t current = 0;           // the frame the current line comes from (a line that
                                       // includes a file is still of its own, under it)
    std::vector<std::string> include_dirs;  // -I, in order
    // A set of files held in memory (name -> text) in place of the file
    // system, for the tests and the fuzz target; nullptr: the file system.
    const std::map<std::string, std::string, std::less<>>* memory_files = nullptr;
    // The listing's mark of the current line: one "+" per include level,
    // one ">" per level of macro or .REPT expansion.
    std::string mark;
    std::size_t expansions = 0;  // levels of macro or .REPT expansion on the stack, below the current line's
    std::uint64_t changes = 0;   // counts pushes and exits: the pass engine leaves its file when it moves
    std::uint32_t named_file = 0;  // the file the console named last before its error lines
};

// What an include of a name found, when it found no file to read.
enum : std::int32_t {
    FOUND_NOTHING = -1,     // no such file beside the including one or in any -I folder
    FOUND_UNREADABLE = -2,  // a file of that name that cannot be read
    FOUND_NO_MEMORY = -3,   // no memory to hold it
};

struct assembler;

// The source's frames for a new pass over `main_text` (the main source,
// named `name` in messages): the files read before are kept.
void source_begin_pass(assembler& a, std::string_view main_text);
// The main source's name as messages and -M give it (before pass 1).
void source_set_main_name(assembler& a, const std::string& name);
// The name of the file the current line comes from, as -e gives it.
std::string_view current_file_name(const assembler& a);
// The current line's file: 0 for the main source.
inline std::uint32_t current_file_index(const line_source& s) {
    return s.current < s.frames.size() ? s.frames[s.current].file : 0;
}
// .INCLUDE `name` (as written): finds the file, reads it the first time,
// and makes it the next source of lines, or queues the message that says why
// not. Called while the .INCLUDE line is performed; its lines follow that line.
void source_include(assembler& a, std::string_view name);
// Makes `text` (lines, each with its newline) the next source of lines, as
// an expansion of `kind` read `times` times; the lines have the current
// line's number and file.
void source_expand(assembler& a, frame_kind kind, std::string text, std::uint32_t times);
// .EXITM: leaves the innermost expansion; false when there is none.
bool source_exit_expansion(assembler& a);
// Every file read in this run, the main source first, each once: what -M lists.
std::vector<std::string> source_dependencies(const assembler& a);
