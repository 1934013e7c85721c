// A clock for the tests of the internals: while a TestClock exists the library's clock reads it
// instead of the system's time sources, so that a test of a wait or a delay runs on time it
// controls rather than on a machine that may be busy. Its counter counts microseconds and moves
// only when the test moves it, or by a fixed step at every reading, so that a loop polling the
// clock moves it on by itself. A hook may run at each reading, at the time just read.
#pragma once

#include <cstdint>
#include <functional>

#include "timing/clock.h"

namespace ocutrax_test {

class TestClock {
  public:
    // step_us: how far each reading moves the clock; counter: whether the high-resolution
    // counter is there (without it the clock falls back to the millisecond tick).
    explicit TestClock(int64_t step_us = 0, bool counter = true) {
        state() = State{};
        state().step_us = step_us;
        state().counter = counter;
        ocutrax::timing::set_time_source(&source);
    }
    ~TestClock() {
        ocutrax::timing::set_time_source(nullptr);
        state() = State{};
    }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void advance_us(int64_t us) { state().now_us += us; }
    void advance_ms(int64_t ms) { state().now_us += ms * 1000; }
    int64_t now_us() const { return state().now_us; }
    // Runs at every reading of the counter or the tick, with the time it gives.
    void on_reading(std::function<void(int64_t now_us)> hook) { state().hook = std::move(hook); }

  private:
    struct State {
        int64_t now_us = 0;
        int64_t step_us = 0;
        bool counter = true;
        std::function<void(int64_t)> hook;
    };
    static State& state() {
        static State s;
        return s;
    }
    static int64_t read() {
        State& s = state();
        s.now_us += s.step_us;
        const int64_t now = s.now_us;
        if (s.hook) {
            s.hook(now);
        }
        return now;
    }
    static bool frequency(int64_t* ticks_per_second) {
        *ticks_per_second = 1'000'000;
        return state().counter;
    }
    static int64_t counter() { return read(); }
    static uint32_t tick() { return static_cast<uint32_t>(read() / 1000); }

    static constexpr ocutrax::timing::TimeSource source{frequency, counter, tick};
};

}  // namespace ocutrax_test
