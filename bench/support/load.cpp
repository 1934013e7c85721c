#include "support/load.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace ocutrax_bench {

namespace {

// The child's whole life: only calls that are safe after a fork in a process with threads.
[[noreturn]] void spin_until(time_t deadline) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    timespec now{};
    volatile unsigned long turns = 0;
    do {
        for (int i = 0; i < 100000; ++i) {
            turns = turns + 1;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_sec < deadline);
    _exit(0);
}

}  // namespace

SpinLoad::SpinLoad(int processes, int seconds_at_most) {
    if (processes < 0) {
        processes = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 2);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t deadline = now.tv_sec + seconds_at_most;
    const pid_t parent = getpid();
    for (int i = 0; i < processes; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            if (getppid() != parent) {
                _exit(0);  // the parent died before the death signal was asked for
            }
            spin_until(deadline);
        }
        if (child < 0) {
            std::perror("load: fork");
            break;
        }
        children_.push_back(child);
    }
    // Let the scheduler spread them before anything is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

SpinLoad::~SpinLoad() {
    for (const pid_t child : children_) {
        kill(child, SIGKILL);
    }
    for (const pid_t child : children_) {
        waitpid(child, nullptr, 0);
    }
}

}  // namespace ocutrax_bench
