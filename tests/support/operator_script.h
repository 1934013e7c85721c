// The people beside an experiment, for tests whose library call runs a loop that only a person
// can end: a thread that waits, step by step, for what the simulated tracker (or the test) shows
// and then acts as a person would: a key typed on the display computer's headless keyboard (the
// test's thread, inside the library's loop, reads it), or the tracker's operator at the tracker.
// A step that waits in vain is reported and sets the break state, so the loop under test ends
// instead of hanging the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "tracker_sim.h"

namespace ocutrax_test {

struct ScriptStep {
    std::string what;            // for the report of a step that never came
    std::function<bool()> when;  // the step acts once this holds
    std::function<void()> act;
};

class OperatorScript {
  public:
    explicit OperatorScript(std::vector<ScriptStep> steps,
                            std::chrono::milliseconds step_timeout = std::chrono::seconds(15))
        : steps_(std::move(steps)), thread_([this, step_timeout] { run(step_timeout); }) {}
    ~OperatorScript() { finish(); }
    OperatorScript(const OperatorScript&) = delete;
    OperatorScript& operator=(const OperatorScript&) = delete;

    // Waits for the script's end and fails the test at the step that never came.
    void finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
        EXPECT_TRUE(missed_.empty()) << "the script waited in vain for: " << missed_;
    }
    // How many steps have acted so far.
    int done() const { return done_.load(); }

  private:
    void run(std::chrono::milliseconds step_timeout) {
        for (const ScriptStep& step : steps_) {
            const auto end = std::chrono::steady_clock::now() + step_timeout;
            while (!step.when()) {
                if (std::chrono::steady_clock::now() > end) {
                    missed_ = step.what;
                    terminal_break(1);  // ends the loop under test
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            step.act();
            ++done_;
        }
    }

    std::vector<ScriptStep> steps_;
    std::string missed_;
    std::atomic<int> done_{0};
    std::thread thread_;
};

// A key typed on the display computer's keyboard: pressed and released (a letter key by its
// capital, 'C'; a digit by itself).
inline void type_key(uint32_t virtual_key) {
    platform_press_key(virtual_key);
    platform_release_key(virtual_key);
}

// The tracker in this mode with its change complete.
inline std::function<bool()> tracker_in(const ocutrax_sim::Simulator& sim, ocutrax_sim::Mode mode) {
    return [&sim, mode] { return sim.mode() == mode && !sim.mode_changing(); };
}

// The tracker showing a target in this mode.
inline std::function<bool()> target_shown_in(const ocutrax_sim::Simulator& sim,
                                             ocutrax_sim::Mode mode) {
    return [&sim, mode] { return sim.mode() == mode && sim.target_visible(); };
}

}  // namespace ocutrax_test
