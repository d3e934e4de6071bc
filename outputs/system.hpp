// What the whole-file writer asks of the system beyond the C++ library, each
// behind one small function with a fallback where the system lacks it: the
// signals held back around the renames of a run's outputs, advisory locks on
// open files, and file identities.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The signals that end a run and remove its temporary files.
extern const int caught_signals[];
extern const int caught_signal_count;

// Holds back every caught signal until signals_release; a signal that comes
// meanwhile is delivered then. Where signals cannot be held, nothing is done.
struct signal_hold {
    unsigned char saved[256];  // the signal mask before (a sigset_t where there is one)
    bool held = false;
};
void signals_hold(signal_hold& h);
void signals_release(signal_hold& h);

// Installs `handler` for every caught signal with the others held back while
// it runs; a signal that was ignored when the program started stays ignored.
void catch_signals(void (*handler)(int));

// An advisory lock on an open file, taken without waiting. `held` the lock
// is ours until the descriptor is closed; `busy` another process holds it;
// `none` locks are unknown here (then nothing can be told about other runs).
enum class lock_state { held, busy, none };
lock_state lock_without_waiting(int fd);

// Descriptors: the one of a stream, a second one to the same open file (it
// keeps the lock when the stream is closed), one opened for a lock (made when
// `create` and missing; never through a symbolic link), closing one. -1 where
// there is none.
int stream_descriptor(std::FILE* f);
int duplicate_descriptor(int fd);
int open_for_lock(const std::string& path, bool create);
void close_descriptor(int fd);

// Whether `path` names the very file open at `fd` (not a link to it, not a
// file made anew under the name); true where that cannot be told.
bool names_open_file(const std::string& path, int fd);

// The names in a directory ("." and ".." left out) into `names`, in the
// order the system gives them; false when it cannot be read to its end.
// readdir where there is one (a file system walk that makes no path objects:
// it is on the way of every run, whatever the size of the source), else the
// C++ library's directory walk.
bool directory_names(const std::string& dir, std::vector<std::string>& names);

// Waits a few milliseconds, a different number each call.
void pause_briefly();
