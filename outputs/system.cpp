// The system calls behind system.hpp.
#include "system.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <time.h>

#if defined(__unix__) || defined(__APPLE__)
#include <dirent.h>
#else
#include <filesystem>
#include <system_error>
#endif

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define Z8_POSIX 1
#if __has_include(<sys/file.h>)
#include <sys/file.h>
#endif
#endif

const int caught_signals[] = {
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
#ifdef SIGQUIT
    SIGQUIT,
#endif
#ifdef SIGUSR1
    SIGUSR1,
#endif
#ifdef SIGUSR2
    SIGUSR2,
#endif
#ifdef SIGALRM
    SIGALRM,
#endif
};
const int caught_signal_count = static_cast<int>(sizeof caught_signals / sizeof caught_signals[0]);

#ifdef Z8_POSIX
static sigset_t caught_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int i = 0; i < caught_signal_count; ++i) sigaddset(&set, caught_signals[i]);
    return set;
}
static_assert(sizeof(sigset_t) <= sizeof(signal_hold::saved), "the saved mask fits");
#endif

void signals_hold(signal_hold& h) {
#ifdef Z8_POSIX
    const sigset_t set = caught_set();
    sigset_t old;
    h.held = sigprocmask(SIG_BLOCK, &set, &old) == 0;
    if (h.held) std::memcpy(h.saved, &old, sizeof old);
#else
    h.held = false;
#endif
}

void signals_release(signal_hold& h) {
    if (!h.held) return;
    h.held = false;
#ifdef Z8_POSIX
    sigset_t old;
    std::memcpy(&old, h.saved, sizeof old);
    sigprocmask(SIG_SETMASK, &old, nullptr);
#endif
}

void catch_signals(void (*handler)(int)) {
    for (int i = 0; i < caught_signal_count; ++i) {
        const int sig = caught_signals[i];
#ifdef Z8_POSIX
        struct sigaction act {}, old {};
        act.sa_handler = handler;
        act.sa_mask = caught_set();
        act.sa_flags = SA_RESTART;
        if (sigaction(sig, &act, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
#else
        if (std::signal(sig, handler) == SIG_IGN) std::signal(sig, SIG_IGN);
#endif
    }
}

lock_state lock_without_waiting(int fd) {
    if (fd < 0) return lock_state::none;
#if defined(Z8_POSIX) && defined(LOCK_EX)
    // flock's lock belongs to the open file, not to the process: a second
    // descriptor of it keeps the lock after the stream is closed.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_state::held;
    return errno == EWOULDBLOCK || errno == EAGAIN ? lock_state::busy : lock_state::none;
#else
    return lock_state::none;
#endif
}

int stream_descriptor(std::FILE* f) {
#ifdef Z8_POSIX
    return f ? fileno(f) : -1;
#else
    (void)f;
    return -1;
#endif
}

int duplicate_descriptor(int fd) {
#ifdef Z8_POSIX
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
#else
    (void)fd;
    return -1;
#endif
}

int open_for_lock(const std::string& path, bool create) {
#ifdef Z8_POSIX
    int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (create) flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    return open(path.c_str(), flags, 0666);
#else
    (void)path;
    (void)create;
    return -1;
#endif
}

void close_descriptor(int fd) {
#ifdef Z8_POSIX
    if (fd >= 0) close(fd);
#else
    (void)fd;
#endif
}

bool names_open_file(const std::string& path, int fd) {
#ifdef Z8_POSIX
    struct stat named {}, open_one {};
    if (fd < 0 || fstat(fd, &open_one) != 0) return true;
    if (lstat(path.c_str(), &named) != 0) return false;
    return named.st_dev == open_one.st_dev && named.st_ino == open_one.st_ino;
#else
    (void)path;
    (void)fd;
    return true;
#endif
}

void pause_briefly() {
    // Two runs that wait at once wait for different times.
    static unsigned n = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    n = n * 1103515245u + 12345u;
    const unsigned ms = 2 + (n >> 16) % 18;
#ifdef Z8_POSIX
    const timespec wait{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&wait, nullptr);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

bool directory_names(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
#ifdef Z8_POSIX
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (!e) break;
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        names.emplace_back(n);
    }
    const bool complete = errno == 0;
    closedir(d);
    return complete;
#else
    std::error_code ec;
    std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir), ec);
    if (ec) return false;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        names.push_back(it->path().filename().string());
    }
    return true;
#endif
}
