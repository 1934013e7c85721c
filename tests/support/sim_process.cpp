/*
 * Starts a program on a pipe and reads that pipe up to its first newline to decide whether the
 * program is listening. The process id, the pipe's read end and the temporary directory then
 * belong to the object until stop() releases them and resets each one, so a repeated stop() does
 * nothing and returns -1. Both kill_now() and the destructor finish through stop().
 */
#include "sim_process.h"

#include "child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace ocutrax_test {

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& netns) {
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    std::vector<std::string> argv_text;
    if (!netns.empty()) {
        argv_text = {"ip", "netns", "exec", netns};
    }
    argv_text.push_back(OCUTRAX_SIM_PATH);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // Only a separate "--data-dir" argument counts; the form --data-dir=/x would still get the
    // temporary directory appended.
    if (std::find(args.begin(), args.end(), "--data-dir") == args.end()) {
        char pattern[] = "/tmp/ocutrax-sim-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            data_dir_ = pattern;
            argv_text.insert(argv_text.end(), {"--data-dir", data_dir_});
        }
    }
    // The program reads its operator console from standard input; a test gives it none.
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    pid_ = start_child(argv_text, out[1], false);
    // With this copy closed, the read below sees end of file once no process holds the write end,
    // so an early exit ends the wait before the deadline.
    close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // The 100 ms limit lets the loop recheck its deadline when the program stays silent.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        // Reading single bytes leaves whatever follows the newline in the pipe.
        if (read(out[0], &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            first_line_ = line;
            listening_ = line.find("listening") != std::string::npos;
            break;
        }
        line += c;
    }
    output_ = out[0];
}

SimProcess::~SimProcess() {
    stop();
}

void SimProcess::kill_now() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
    }
    // The id stays reserved until stop() reaps the process, so its extra SIGTERM cannot reach an
    // unrelated one.
    stop();
}

int SimProcess::stop() {
    int result = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        pid_t done = 0;
        // waitpid gives 0 only while the child still runs; its id or an error ends the polling.
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (done == 0) {
            kill(pid_, SIGKILL);
            done = waitpid(pid_, &status, 0);
        }
        if (done == pid_ && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        }
        pid_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    if (!data_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(data_dir_, ignored);
        data_dir_.clear();
    }
    return result;
}

}  // namespace ocutrax_test
