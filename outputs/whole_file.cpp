// Whole output files: temporary names, the rename into place, and the
// removal of what is left when the run ends early.
#include "whole_file.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define Z8_POSIX 1
#endif

namespace fs = std::filesystem;

namespace {

// The temporary files being written. A signal handler reads this list, so
// it is a fixed array of atomic pointers (the characters belong to each
// whole_file's `temp`); a run writes at most two files at a time.
constexpr std::size_t max_pending = 4;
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

extern "C" void remove_pending_on_signal(int sig) {
    for (pending_file& p : pending)
        if (const char* name = p.name.exchange(nullptr)) remove_now(name);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // ends the process as the signal would have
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
    const int signals[] = {
        SIGINT, SIGTERM,
#ifdef SIGHUP
        SIGHUP,
#endif
#ifdef SIGPIPE
        SIGPIPE,
#endif
#ifdef SIGXFSZ
        SIGXFSZ,
#endif
    };
    for (int sig : signals) {
        // A signal the caller ignores (nohup, a shell's trap '') stays ignored.
        if (std::signal(sig, remove_pending_on_signal) == SIG_IGN) std::signal(sig, SIG_IGN);
    }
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
    const fs::path name = p.filename();
    std::error_code ec;
    // A directory that cannot be read says nothing either way: the file is
    // then taken as named.
    fs::directory_iterator it(p.has_parent_path() ? p.parent_path() : fs::path("."), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (it->path().filename() == name) return false;
    }
    return true;
}

bool whole_open(whole_file& out, const std::string& name, spelling match) {
    whole_discard(out);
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
    const std::string dir = target.has_parent_path() ? target.parent_path().string() + "/" : std::string();
    // ".NAME.SALT" beside the target, the name cut short enough to leave room.
    const std::string stem = target.filename().string().substr(0, 100);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char salt[17];
        std::snprintf(salt, sizeof salt, "%016llx", static_cast<unsigned long long>(name_salt()));
        out.temp = dir + "." + stem + "." + salt;
        errno = 0;
        out.file = std::fopen(out.temp.c_str(), "wbx");  // made new, never an existing file
        if (out.file) break;
        if (errno != EEXIST) break;
    }
    if (!out.file) {
        out.temp.clear();
        return false;
    }
    out.open = true;
    track(out);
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

bool whole_commit(whole_file& out) {
    if (!out.open) return true;
    bool placed = whole_close(out);
    if (placed && !out.temp.empty()) {
        std::error_code ec;
        fs::rename(out.temp, out.target, ec);
        placed = !ec;
    }
    if (!placed) {
        whole_discard(out);
        return false;
    }
    untrack(out);
    out.temp.clear();
    out.open = false;
    return true;
}

void whole_discard(whole_file& out) {
    whole_close(out);
    if (!out.temp.empty()) {
        untrack(out);
        std::remove(out.temp.c_str());
        out.temp.clear();
    }
    out.open = false;
    out.close_failed = false;
}
