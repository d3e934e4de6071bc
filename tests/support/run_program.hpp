// Helpers for end-to-end tests: run one of the programs as a user would,
// capture what it prints and how it exits, and handle scratch files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct program_result {
    int status = -1;         // exit status; 128 + signal number when killed by a signal
    std::string out;         // everything written to standard output
    std::string err;         // everything written to standard error
};

// Runs `program` with `args` in the directory `cwd` (the current one when empty),
// feeding `input` on standard input (standard input is closed at once when
// `input` is empty and `no_stdin` is set). A program still running after
// `timeout_seconds` is killed and reported with status 128 + SIGKILL.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd = "", const std::string& input = "",
                           bool no_stdin = false, int timeout_seconds = 60);

// A fresh, empty directory under the system's temporary folder, removed with
// everything in it when the object goes out of scope.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);                    // whole file, binary; "" when missing
void write_file(const std::string& path, const std::string& bytes);  // creates or truncates, binary
bool file_exists(const std::string& path);
// What an open file (tmpfile(), say) holds so far, its buffer flushed first;
// the position is left at the end for more writes.
std::string stream_text(std::FILE* f);
