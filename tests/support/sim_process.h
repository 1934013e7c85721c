// Runs the simulated tracker program as a child process for a test, optionally on one host of
// the test network, and stops it when the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ocutrax_test {

class SimProcess {
  public:
    // Starts OCUTRAX_SIM_PATH with the arguments (through `ip netns exec NETNS` when netns is
    // not empty), its standard input empty, and waits up to five seconds for it to report that
    // it listens. Unless the arguments name a --data-dir, its data files go to a temporary
    // directory that is removed when it stops.
    explicit SimProcess(const std::vector<std::string>& args, const std::string& netns = "");
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool listening() const { return listening_; }
    const std::string& first_line() const { return first_line_; }
    pid_t pid() const { return pid_; }  // -1 once stopped
    // Ends it with SIGTERM (SIGKILL if it has not ended after three seconds) and reaps it.
    // Returns its exit status, or -1 if it was killed by a signal or never ran.
    int stop();
    // Ends it at once with SIGKILL, as a crash or a power cut would (it says goodbye to nobody),
    // and reaps it.
    void kill_now();

  private:
    pid_t pid_ = -1;
    int output_ = -1;  // kept open so that later output cannot kill the child with SIGPIPE
    bool listening_ = false;
    std::string first_line_;
    std::string data_dir_;  // the temporary data directory, if it was given one
};

}  // namespace ocutrax_test
