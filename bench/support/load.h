// A bounded load for the benchmarks: spinning processes on all but two of the machine's cores,
// as a display computer drawing its stimuli has them busy. Each process spins until it is ended
// by its own id (when the load goes out of scope), ends by itself after a time limit, and is
// killed by the system if this process dies first, so that none is ever left running.
#pragma once

#include <sys/types.h>

#include <vector>

namespace ocutrax_bench {

class SpinLoad {
  public:
    // processes < 0: all cores but two (at least one process).
    explicit SpinLoad(int processes = -1, int seconds_at_most = 300);
    ~SpinLoad();
    SpinLoad(const SpinLoad&) = delete;
    SpinLoad& operator=(const SpinLoad&) = delete;

    int processes() const { return static_cast<int>(children_.size()); }

  private:
    std::vector<pid_t> children_;
};

// Runs measure("quiet"), then measure("loaded") under a SpinLoad.
template <typename Measure>
void quiet_then_loaded(Measure measure) {
    measure("quiet");
    SpinLoad load;
    measure("loaded");
}

}  // namespace ocutrax_bench
