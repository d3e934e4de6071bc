// measure: runs one command and prints its wall time in seconds, its peak
// resident memory in KiB, its exit status, its CPU time in seconds (user
// and system) and its page faults (minor and major, as wait4 counts them) on
// one line:
//
//   measure [-d DIR] [-o OUT] [-i IN] -- PROGRAM ARGS...
//   0.412345 61234 0 0.409876 13056
//
// -d runs the command in DIR, -o sends its standard output to OUT (default
// /dev/null), -i feeds IN on its standard input (default /dev/null). The peak
// memory is the child's own maximum resident set size as the kernel reports it
// to wait4, so it is the same figure that "time -v" shows and is measured on
// every run without a second tool.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string dir, out = "/dev/null", in = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) break;
        if (a == "-d") dir = argv[++i];
        else if (a == "-o") out = argv[++i];
        else if (a == "-i") in = argv[++i];
        else break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: measure [-d DIR] [-o OUT] [-i IN] -- PROGRAM ARGS...\n");
        return 2;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("measure: fork");
        return 2;
    }
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        int fd_in = open(in.c_str(), O_RDONLY);
        int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd_in < 0 || fd_out < 0) _exit(126);
        dup2(fd_in, 0);
        dup2(fd_out, 1);
        close(fd_in);
        close(fd_out);
        execvp(argv[i], argv + i);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("measure: wait4");
            return 2;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.6f %ld %d %.6f %ld\n", seconds, usage.ru_maxrss, code, cpu, usage.ru_minflt + usage.ru_majflt);
    return 0;
}
