// The tracker's mode and its mode-change flag. Every feature that starts or ends an activity
// changes the mode here; the modes feature lowers the flag when the settling time is over.
#pragma once

#include <cstdint>

#include "tracker_sim.h"

namespace ocutrax_sim {

class Tracker;

class ModeState {
  public:
    explicit ModeState(Tracker& tracker) : tracker_(tracker) {}

    Mode current() const { return mode_; }
    bool changing() const { return changing_; }
    // When the flag falls (tracker milliseconds); meaningful while changing.
    std::uint64_t settles_at_ms() const { return settle_deadline_; }

    // Enters the mode with the flag raised for the settling time, and tells the followers.
    void enter(Mode mode);
    // The flag falls; whoever calls this says so in a packet.
    void settle() { changing_ = false; }

  private:
    Tracker& tracker_;
    Mode mode_ = Mode::idle;
    bool changing_ = false;
    std::uint64_t settle_deadline_ = 0;
};

}  // namespace ocutrax_sim
