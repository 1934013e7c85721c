// The tracker's own clock: microseconds since the simulator started, counted from the
// configured start (an hour by default). Every time the tracker sends, logs or records is read
// from here, so a clock that runs differently changes all of them together.
#pragma once

#include <chrono>
#include <cstdint>

namespace ocutrax_sim {

class Clock {
  public:
    explicit Clock(std::uint32_t start_ms) : start_ms_(start_ms) {}

    // Counts again from the start value (when the simulator starts).
    void restart() { epoch_ = std::chrono::steady_clock::now(); }
    std::uint64_t now_us() const {
        return std::uint64_t{start_ms_} * 1000 +
               static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - epoch_)
                                              .count());
    }
    // The millisecond clock is the microsecond clock divided, so the two cannot disagree.
    std::uint64_t now_ms() const { return now_us() / 1000; }
    // What goes on the wire: 32 bits, wrapping after 49.7 days of tracker time.
    std::uint32_t time_ms() const { return static_cast<std::uint32_t>(now_ms()); }

  private:
    std::uint32_t start_ms_;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace ocutrax_sim
