// The tracker's clock as something to rehearse against: it can run fast or slow by a number of
// parts per million (--clock-drift-ppm, the console's clock-drift, Simulator::set_clock_drift_ppm)
// and be set forward or back on command (clock-jump, Simulator::jump_clock_us), so that a display
// computer's estimate of the tracker's clock can be checked against the truth
// (Simulator::clock_truth).
#pragma once

#include <cstdint>

#include "feature.h"

namespace ocutrax_sim {

class ClockControl : public Feature {
  public:
    explicit ClockControl(Tracker& tracker);

    void routes(Routes&) override {}
    std::string_view manual() const override;

    // False, and nothing changes, for a rate outside the range of the option.
    bool set_drift_ppm(double ppm);
    // False, and nothing changes, while the tracker records or plays back (its data would have a
    // burst or a gap), for a jump larger than a day, or one that would set the clock below 0.
    bool jump_us(std::int64_t us);

  private:
    Tracker& tracker_;
};

}  // namespace ocutrax_sim
