/*
 * Runs a program as a child process connected through three pipes, and offers small helpers for
 * the files and streams such tests use. The parent forks, wires the child's standard streams to
 * the pipes, then loops on poll until both output pipes reach end of file, and only then reaps the
 * child and turns its wait status into one number. The scratch directory object owns its folder
 * from construction to destruction. The file helpers work in binary, so image bytes and line ends
 * pass unchanged.
 */
#include "run_program.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>


program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& input, bool no_stdin,
                           int timeout_seconds) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The originals must go once they are duplicated: a child still holding the write end of
        // its own standard input would never see end of file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // The directory changes before execv, so a relative program path is resolved against cwd.
        // _exit leaves without flushing stdio buffers copied from the parent, which would print
        // their text twice.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent drops the child's ends; while it held a write end of an output pipe, read could
    // never return 0 and the loop would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // Feed standard input and drain both outputs together, so that a program
    // that writes a lot before it reads cannot dead-lock against us.
    signal(SIGPIPE, SIG_IGN);
    program_result result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty() || no_stdin) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    time_t deadline = time(nullptr) + timeout_seconds;
    bool killed = false;
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_idx = -1, err_idx = -1, in_idx = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_idx = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_idx = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_idx = n++; }
        // The one-second limit wakes the loop even when the child is silent, so the deadline is
        // still checked. After the kill the loop goes on, collecting what is left in the pipes.
        int ready = poll(fds, n, 1000);
        if (time(nullptr) > deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        char buf[65536];
        auto drain = [&](int idx, int fd, std::string& into, bool& open) {
            // A hang-up can arrive without POLLIN, and only the read that then returns 0 marks the
            // stream as closed.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) into.append(buf, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) open = false;
        };
        drain(out_idx, out_pipe[0], result.out, out_open);
        drain(err_idx, err_pipe[0], result.err, err_open);
        if (in_idx >= 0 && (fds[in_idx].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(in_fd, input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child killed at the deadline gives 128 + 9 = 137.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
    return result;
}

scratch_dir::scratch_dir() {
    std::string templ = (std::filesystem::temp_directory_path() / "z8test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

scratch_dir::~scratch_dir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string stream_text(std::FILE* f) {
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    // C requires a reposition between reading and writing the same stream, so this seek also makes
    // the next write valid.
    std::fseek(f, 0, SEEK_END);
    return text;
}
