// Output files that appear whole or not at all, and all of a run's outputs
// together. Each is written under a temporary name beside the file it
// replaces (".NAME.<16 hex digits>") and renamed into place once every output
// of the run is complete and closed without error; a run that ends early (an
// error, no memory, a caught signal) removes its temporary files and leaves
// the files of an earlier run as they were.
//
// What a run promises:
// - The renames of a run's outputs are one step: the signals that end a run
//   are held back around them, so a run leaves either all its outputs or
//   none of them.
// - Two runs at once that write the same output take turns for their
//   renames: each output has a lock file beside it (".NAME.lock", an
//   advisory lock on it, the file removed by the run that held it), so the
//   outputs left are the complete set of one run.
// - A run holds an advisory lock on each of its temporary files while it
//   writes it. A run that is killed outright (SIGKILL, a power cut) leaves its
//   temporary files; the next run that writes the same output removes every
//   temporary file of it that no running program holds.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

struct whole_file {
    std::string target;  // the file replaced: the name itself, or the file its link leads to
    std::string temp;    // the name written to; empty when writing the target in place
    std::FILE* file = nullptr;
    int lock = -1;  // a second descriptor of the temporary file that holds its lock
    bool close_failed = false;
    bool failed = false;  // closing or renaming it failed: the run put nothing in place
    bool open = false;    // opened and neither put in place nor discarded

    whole_file() = default;
    whole_file(const whole_file&) = delete;  // the pending list holds temp's characters
    whole_file& operator=(const whole_file&) = delete;
    ~whole_file();
};

// The file an output named `name` replaces: `name`, or where its symbolic
// links lead.
std::string output_target(const std::string& name);
// Whether two names are one output file: the same target, spelt alike.
bool same_target(const std::string& a, const std::string& b);
// Whether a name leads to an existing file. The tests replace it with a
// lookup that ignores case, to pose as such a file system.
using name_lookup = bool (*)(const std::string& path);
extern name_lookup output_name_exists;
// True when `path` leads to an existing file but its directory holds no
// entry of exactly that name.
bool stored_under_other_name(const std::string& path);

// How whole_open treats a target that the file system keeps under another
// spelling (prog.asm, where prog.ASM is asked for on a system that ignores
// case): `any` writes over it; `exact` refuses it, since it is some other
// file of the user's (vendrik and quorra, whose output names differ from
// their input names only in the case of the extension).
enum class spelling { any, exact };

// Creates the file for output `name`; false when it cannot be created. A
// target that exists and is no regular file (a device, a pipe) is written
// in place. Temporary files of the same target that no running program
// holds (left by a run that was killed) are removed first.
bool whole_open(whole_file& out, const std::string& name, spelling match = spelling::any);
// Creates the file for output `name` and writes `text` to it, closed and
// pending like any other output of the run; false (nothing left) when that
// failed.
bool whole_write(whole_file& out, const std::string& name, const std::string& text,
                 spelling match = spelling::any);
// Closes the file, which stays pending; false when closing failed (true
// when there is no file).
bool whole_close(whole_file& out);
// Closes the files that are open and puts every one in place of its target,
// the renames as one step (see above); false when closing any of them
// failed (its `failed` set), every target then left as it was, or when a
// rename failed (its `failed` set; the files before it are in place). True
// when there is nothing to put in place. Files not open are passed over.
bool whole_commit_all(std::initializer_list<whole_file*> files);
// whole_commit_all of one file.
bool whole_commit(whole_file& out);
// Closes the file and removes it; the target stays as it was.
void whole_discard(whole_file& out);

// A test seam: called, when set, at the points where a signal or a second
// run matters (the tests stop or signal the program there).
enum class whole_step {
    temp_made,    // a temporary file was just created (signals are held back)
    locks_taken,  // the lock files of a commit are held, no rename done yet
    lock_busy,    // a lock file of a commit is held by another run; waiting
    renamed,      // one file of a commit was renamed into place
};
extern void (*whole_seam)(whole_step step, const whole_file& file);
