// Whole output files: temporary names, the rename into place, and the
// removal of what is left when the run ends early.
#include "whole_file.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "system.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define Z8_POSIX 1
#endif

namespace fs = std::filesystem;

namespace {

// The temporary files being written. A signal handler reads this list, so
// it is a fixed array of atomic pointers (the characters belong to each
// whole_file's `temp`); a run writes a few files at a time.
constexpr std::size_t max_pending = 8;
struct pending_file {
    std::atomic<const char*> name{nullptr};
    std::FILE* file = nullptr;
};
pending_file pending[max_pending];
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler reads the list");

// Removes a file from a signal handler: unlink is safe there, remove is not
// said to be.
void remove_now(const char* name) {
#ifdef Z8_POSIX
    ::unlink(name);
#else
    std::remove(name);
#endif
}

// The other caught signals are held back while this runs.
extern "C" void remove_pending_on_signal(int sig) {
    for (pending_file& p : pending)
        if (const char* name = p.name.exchange(nullptr)) remove_now(name);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // ends the process as the signal would have, once this returns
}

// At process exit (std::exit after a shortage of memory) the files are
// closed first, since some systems do not remove an open file.
void remove_pending_at_exit() {
    for (pending_file& p : pending) {
        if (const char* name = p.name.exchange(nullptr)) {
            if (p.file) std::fclose(p.file);
            std::remove(name);
        }
        p.file = nullptr;
    }
}

void install_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(remove_pending_at_exit);
    catch_signals(remove_pending_on_signal);
}

void track(whole_file& out) {
    for (pending_file& p : pending) {
        if (!p.name.load()) {
            p.file = out.file;
            p.name.store(out.temp.c_str());
            return;
        }
    }
}

// The file is closed: nothing to close at exit any more.
void untrack_file(const whole_file& out) {
    for (pending_file& p : pending)
        if (p.name.load() == out.temp.c_str()) p.file = nullptr;
}

void untrack(const whole_file& out) {
    for (pending_file& p : pending) {
        if (p.name.load() == out.temp.c_str()) {
            p.name.store(nullptr);
            p.file = nullptr;
        }
    }
}

// A number for temporary names that differs between processes and calls.
std::uint64_t name_salt() {
    static std::uint64_t counter = 0;
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef Z8_POSIX
    x ^= static_cast<std::uint64_t>(::getpid()) << 40;
#endif
    x += ++counter * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    return x ^ (x >> 29);
}


void seam(whole_step step, const whole_file& file) {
    if (whole_seam) whole_seam(step, file);
}

// The directory part of a target ("" for the current one, else ending in
// "/") and the part of its name that its temporary and lock files carry.
std::string dir_of(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path().string() + "/" : std::string();
}
std::string stem_of(const fs::path& target) { return target.filename().string().substr(0, 100); }

// Whether `name` is a temporary file's name of the target whose name part
// is `stem`: "." stem "." and 16 lower-case hexadecimal digits.
bool temporary_name_of(const std::string& name, const std::string& stem) {
    const std::size_t head = stem.size() + 2;
    if (name.size() != head + 16 || name[0] != '.' || name.compare(1, stem.size(), stem) != 0 ||
        name[head - 1] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the temporary files of a target that no running program holds:
// what a run that was killed outright left behind.
void remove_stale_temporaries(const fs::path& target) {
    const std::string dir = dir_of(target), stem = stem_of(target);
    std::vector<std::string> names;
    if (!directory_names(dir, names)) return;
    for (const std::string& name : names) {
        if (!temporary_name_of(name, stem)) continue;
        const std::string path = dir + name;
        const int fd = open_for_lock(path, false);
        // Held: a run writes it now. No locks on this system: nothing can be told.
        if (lock_without_waiting(fd) == lock_state::held && names_open_file(path, fd)) remove_now(path.c_str());
        close_descriptor(fd);
    }
}

// A commit's lock file beside one of its targets, and its descriptor while held.
struct commit_lock {
    std::string path;
    int fd = -1;
};

// Gives a held lock up. The file goes first, while it is still held, so that
// a run that opened it meanwhile sees that it is gone (names_open_file) and
// takes the next one.
void release_lock(commit_lock& l) {
    if (l.fd < 0) return;
    remove_now(l.path.c_str());
    close_descriptor(l.fd);
    l.fd = -1;
}

// Takes every lock, or, when one is held by another run, gives back those
// taken and tries again a little later: two runs never wait for each
// other's locks in a circle. A lock file that cannot be made (no locks on
// this system, a directory the run may not write to) is passed over. The
// signals are held (`hold`) whenever a lock file of this run may exist, so
// that a signal never leaves one behind; they come through while it waits.
void take_locks(std::vector<commit_lock>& locks, const whole_file& first, signal_hold& hold) {
    for (;;) {
        bool busy = false;
        for (commit_lock& l : locks) {
            for (;;) {
                const int fd = open_for_lock(l.path, true);
                const lock_state st = lock_without_waiting(fd);
                if (st == lock_state::held && names_open_file(l.path, fd)) {
                    l.fd = fd;
                    break;
                }
                close_descriptor(fd);
                if (st == lock_state::busy) busy = true;
                if (st != lock_state::held) break;
                // Held, but the holder before removed the file: take the new one.
            }
            if (busy) break;
        }
        if (!busy) return;
        for (commit_lock& l : locks) release_lock(l);
        signals_release(hold);
        seam(whole_step::lock_busy, first);
        pause_briefly();
        signals_hold(hold);
    }
}

}  // namespace

whole_file::~whole_file() { whole_discard(*this); }

std::string output_target(const std::string& name) {
    fs::path p = name;
    std::error_code ec;
    // A bounded walk: a loop of links ends it with a link, which then fails to open.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

bool same_target(const std::string& a, const std::string& b) {
    return fs::path(output_target(a)).lexically_normal() == fs::path(output_target(b)).lexically_normal();
}

static bool exists_as_named(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

name_lookup output_name_exists = exists_as_named;

bool stored_under_other_name(const std::string& path) {
    if (!output_name_exists(path)) return false;
    const fs::path p(path);
    const std::string name = p.filename().string();
    // A directory that cannot be read says nothing either way: the file is
    // then taken as named.
    std::vector<std::string> names;
    if (!directory_names(p.has_parent_path() ? p.parent_path().string() : std::string(), names)) return false;
    return std::find(names.begin(), names.end(), name) == names.end();
}

bool whole_open(whole_file& out, const std::string& name, spelling match) {
    whole_discard(out);
    out.failed = false;
    install_cleanup();
    out.target = output_target(name);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(out.target, ec);
    if (fs::is_symlink(st)) return false;  // a loop of links
    if (match == spelling::exact && stored_under_other_name(out.target)) return false;
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        out.file = std::fopen(out.target.c_str(), "wb");
        out.open = out.file != nullptr;
        return out.open;
    }
    // A file that could not be opened for writing is not replaced either (a
    // read-only one); opening it to append neither changes nor makes it.
    if (fs::exists(st)) {
        std::FILE* probe = std::fopen(out.target.c_str(), "ab");
        if (!probe) return false;
        std::fclose(probe);
    }
    const fs::path target(out.target);
    remove_stale_temporaries(target);
    const std::string dir = dir_of(target);
    // ".NAME.SALT" beside the target, the name cut short enough to leave room.
    const std::string stem = stem_of(target);
    // Made and listed for removal as one step: a signal in between would
    // leave a file that nothing removes.
    signal_hold hold;
    signals_hold(hold);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char salt[17];
        std::snprintf(salt, sizeof salt, "%016llx", static_cast<unsigned long long>(name_salt()));
        out.temp = dir + "." + stem + "." + salt;
        errno = 0;
        out.file = std::fopen(out.temp.c_str(), "wbx");  // made new, never an existing file
        if (!out.file) {
            if (errno != EEXIST) break;
            continue;
        }
        seam(whole_step::temp_made, out);
        // Locked while it is written, so that no other run takes it for one
        // left behind; one that did so first, or already removed it, leaves
        // this name to it.
        const int fd = stream_descriptor(out.file);
        const lock_state lk = lock_without_waiting(fd);
        if (lk == lock_state::busy || (lk == lock_state::held && !names_open_file(out.temp, fd))) {
            std::fclose(out.file);
            out.file = nullptr;
            continue;
        }
        if (lk == lock_state::held) out.lock = duplicate_descriptor(fd);  // keeps the lock past fclose
        break;
    }
    if (!out.file) {
        signals_release(hold);
        out.temp.clear();
        return false;
    }
    out.open = true;
    track(out);
    signals_release(hold);
    // A file replaced keeps its permissions; a new one has the usual ones.
    if (fs::is_regular_file(st)) fs::permissions(out.temp, fs::status(out.target, ec).permissions(), ec);
    return true;
}

bool whole_close(whole_file& out) {
    if (out.file) {
        if (std::fclose(out.file) != 0) out.close_failed = true;
        out.file = nullptr;
        untrack_file(out);
    }
    return !out.close_failed;
}

bool whole_write(whole_file& out, const std::string& name, const std::string& text, spelling match) {
    if (!whole_open(out, name, match)) return false;
    if (std::fwrite(text.data(), 1, text.size(), out.file) != text.size() || !whole_close(out)) {
        whole_discard(out);
        return false;
    }
    return true;
}

bool whole_commit_all(std::initializer_list<whole_file*> files) {
    // Every file closed first: one that fails to close leaves all targets.
    bool closed = true;
    for (whole_file* f : files) {
        if (f->open && !whole_close(*f)) {
            f->failed = true;
            closed = false;
        }
    }
    if (!closed) {
        for (whole_file* f : files) whole_discard(*f);
        return false;
    }
    std::vector<commit_lock> locks;
    const whole_file* first = nullptr;
    for (whole_file* f : files) {
        if (!f->open || f->temp.empty()) continue;
        const fs::path target(f->target);
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::error_code ec;
        fs::path absolute = fs::absolute(dir, ec);
        if (ec) absolute = dir;
        locks.push_back({(absolute / ("." + stem_of(target) + ".lock")).lexically_normal().string()});
        if (!first) first = f;
    }
    // In one order for every run; one lock file for two outputs of one name.
    std::sort(locks.begin(), locks.end(), [](const commit_lock& x, const commit_lock& y) { return x.path < y.path; });
    locks.erase(std::unique(locks.begin(), locks.end(),
                            [](const commit_lock& x, const commit_lock& y) { return x.path == y.path; }),
                locks.end());
    signal_hold hold;
    signals_hold(hold);
    if (first) {
        take_locks(locks, *first, hold);
        seam(whole_step::locks_taken, *first);
    }
    bool placed = true;
    for (whole_file* f : files) {
        if (!f->open) continue;
        if (!placed) {
            whole_discard(*f);
            continue;
        }
        if (!f->temp.empty()) {
            std::error_code ec;
            fs::rename(f->temp, f->target, ec);
            if (ec) {
                f->failed = true;
                placed = false;
                whole_discard(*f);
                continue;
            }
        }
        untrack(*f);
        f->temp.clear();
        f->open = false;
        close_descriptor(f->lock);
        f->lock = -1;
        seam(whole_step::renamed, *f);
    }
    for (commit_lock& l : locks) release_lock(l);
    signals_release(hold);  // a signal that came meanwhile ends the run now
    return placed;
}

bool whole_commit(whole_file& out) { return whole_commit_all({&out}); }

void whole_discard(whole_file& out) {
    whole_close(out);
    if (!out.temp.empty()) {
        untrack(out);
        std::remove(out.temp.c_str());
        out.temp.clear();
    }
    close_descriptor(out.lock);  // after the removal: the file is never unlocked while named
    out.lock = -1;
    out.open = false;
    out.close_failed = false;
}

void (*whole_seam)(whole_step step, const whole_file& file) = nullptr;
