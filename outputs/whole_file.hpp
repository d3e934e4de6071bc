// Output files that appear whole or not at all. Each is written under a
// temporary name beside the file it replaces and renamed into place once it
// is complete and closed without error; a run that ends early (an error, no
// memory, an interrupt, a hang-up, a closed pipe) removes the temporary file
// and leaves the file of an earlier run as it was.
#pragma once

#include <cstdio>
#include <string>

struct whole_file {
    std::string target;  // the file replaced: the name itself, or the file its link leads to
    std::string temp;    // the name written to; empty when writing the target in place
    std::FILE* file = nullptr;
    bool close_failed = false;
    bool open = false;  // opened and neither put in place nor discarded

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
// in place.
bool whole_open(whole_file& out, const std::string& name, spelling match = spelling::any);
// Closes the file, which stays pending; false when closing failed (true
// when there is no file).
bool whole_close(whole_file& out);
// Closes the file if it is open and puts it in place of its target; false
// when closing or renaming failed, the target then left as it was. True
// when there is nothing to put in place.
bool whole_commit(whole_file& out);
// Closes the file and removes it; the target stays as it was.
void whole_discard(whole_file& out);
