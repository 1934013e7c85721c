// The tracker's own clock: microseconds since the simulator started, counted from the
// configured start (an hour by default). Every time the tracker sends, logs or records is read
// from here, so a clock that runs differently changes all of them together.
//
// By default it runs at the host's steady clock's rate. It can be made to run fast or slow by a
// number of parts per million, as a tracker's crystal does, and be set forward or back (a
// jump); both take effect from the moment they are made, the clock going on from what it read
// then, so it never steps except when it is told to jump.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace ocutrax_sim {

class Clock {
  public:
    using HostClock = std::chrono::steady_clock;

    explicit Clock(std::uint32_t start_ms) : start_ms_(start_ms) {}

    // Counts again from the start value (when the simulator starts); the rate is kept.
    void restart() {
        anchor_ = HostClock::now();
        anchor_ns_ = std::int64_t{start_ms_} * 1'000'000;
    }
    std::uint64_t now_us() const { return reading_us(HostClock::now()); }
    // The millisecond clock is the microsecond clock divided, so the two cannot disagree.
    std::uint64_t now_ms() const { return now_us() / 1000; }
    // What goes on the wire: 32 bits, wrapping after 49.7 days of tracker time.
    std::uint32_t time_ms() const { return static_cast<std::uint32_t>(now_ms()); }

    // What the clock reads at an instant of the host's steady clock, in nanoseconds (the
    // simulator's truth, against which a display computer's estimate is measured).
    std::int64_t reading_ns(HostClock::time_point at) const {
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at - anchor_).count();
        if (rate_ppm_ == 0.0) {
            return anchor_ns_ + elapsed;
        }
        return anchor_ns_ + elapsed +
               static_cast<std::int64_t>(
                   std::llround(static_cast<double>(elapsed) * rate_ppm_ * 1e-6));
    }
    std::uint64_t reading_us(HostClock::time_point at) const {
        return static_cast<std::uint64_t>(reading_ns(at) / 1000);
    }

    // How many parts per million the clock runs fast (positive) or slow (negative).
    double rate_ppm() const { return rate_ppm_; }
    void set_rate_ppm(double ppm) {
        reanchor();
        rate_ppm_ = ppm;
    }
    // Sets the clock forward (positive) or back by us. False, and nothing changes, when it
    // would read less than 0.
    bool jump_us(std::int64_t us) {
        reanchor();
        if (anchor_ns_ + us * 1000 < 0) {
            return false;
        }
        anchor_ns_ += us * 1000;
        return true;
    }

  private:
    // The clock goes on from what it reads now.
    void reanchor() {
        const HostClock::time_point now = HostClock::now();
        anchor_ns_ = reading_ns(now);
        anchor_ = now;
    }

    std::uint32_t start_ms_;
    HostClock::time_point anchor_ = HostClock::now();
    std::int64_t anchor_ns_ = std::int64_t{start_ms_} * 1'000'000;
    double rate_ppm_ = 0.0;
};

}  // namespace ocutrax_sim
