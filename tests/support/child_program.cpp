/*
 * Forks and executes a program with its output sent to a descriptor, and builds on that a
 * time-limited run that collects the output through a pipe. One deadline covers both phases:
 * reading until the pipe closes, then polling for the child's exit. A child still running after
 * that is killed and reaped, so no zombie is left.
 */
#include "child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ocutrax_test {

pid_t start_child(const std::vector<std::string>& argv_text, int output_fd, bool error_too) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // A test program reads nothing from its standard input.
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    dup2(output_fd, STDOUT_FILENO);
    if (error_too) {
        dup2(output_fd, STDERR_FILENO);
    }
    close(output_fd);
    std::vector<char*> argv;
    for (const auto& a : argv_text) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent, and the caller sees status 127.
    _exit(127);
}

ProgramEnd run_program(const std::string& path, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit) {
    ProgramEnd end;
    int out[2];
    if (pipe(out) != 0) {
        end.output = "cannot make a pipe";
        return end;
    }
    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    const pid_t pid = start_child(argv_text, out[1], true);
    // The parent's write end must go, or the read below would never see end of file.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        end.output = "cannot fork";
        return end;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            open = false;  // the program and any child of its closed the pipe
        } else {
            end.output.append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    pid_t done = 0;
    // waitpid comes before the clock test, so a child that has already ended is reaped even when
    // the deadline passed during reading.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        poll(nullptr, 0, 5);
    }
    if (done == 0) {
        end.timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    if (WIFEXITED(status)) {
        end.exited = !end.timed_out;
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

}  // namespace ocutrax_test
