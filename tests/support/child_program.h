// Runs a test program as a child process (in this process's network namespace) and reports how
// it ended, so that a test can check what a whole process does, its exit included.
#pragma once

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

}  // namespace ocutrax_test
