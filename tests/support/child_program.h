// Runs a test program as a child process (in this process's network namespace) and reports how
// it ended, so that a test can check what a whole process does, its exit included.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ocutrax_test {

struct ProgramEnd {
    bool exited = false;  // ended by returning or exit(); status holds its exit status
    int status = -1;
    int signal = 0;          // the signal that ended it, 0 if none
    bool timed_out = false;  // still running at the time limit (then killed)
    std::string output;      // what it wrote to standard output and standard error
};

// Starts the program with the arguments and waits for it, at most the time limit.
ProgramEnd run_program(const std::string& path, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit);

// Starts argv[0] (looked up on the path) with its standard output, and with error_too its
// standard error, on output_fd, and its standard input from /dev/null. Returns the child's
// process id, or -1. The caller closes its copy of output_fd.
pid_t start_child(const std::vector<std::string>& argv, int output_fd, bool error_too);

}  // namespace ocutrax_test
