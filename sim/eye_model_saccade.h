// Saccades and the smaller rapid movements inside fixations: how long one takes for its size
// (the main sequence), how its velocity rises and falls, and the path the eye takes sample by
// sample.
#pragma once

#include <cstddef>
#include <vector>

namespace ocutrax_sim {

// The main sequence: the duration of a saccade of this amplitude (degrees) before its scatter,
// 21 ms + 2.2 ms per degree.
double main_sequence_ms(double amplitude_deg);

// Where the velocity peaks, as a share of the duration: near the middle for short saccades,
// earlier as they last longer (the deceleration stretches while the acceleration hardly does).
double peak_share(double duration_ms);

// One movement of the eye by (dx, dy) pixels over a number of samples, its velocity a smooth
// single-peaked curve that peaks at peak_share of its duration.
class Movement {
  public:
    Movement() = default;
    Movement(double dx, double dy, unsigned samples, double peak_share);

    bool active() const { return index_ < progress_.size(); }
    std::size_t samples() const { return progress_.size(); }
    // The eye's displacement during the next sample; nothing once the movement is over.
    void step(double* dx, double* dy);

  private:
    double dx_ = 0, dy_ = 0;
    std::vector<double> progress_;  // share of the way covered at the end of each sample
    std::size_t index_ = 0;
};

}  // namespace ocutrax_sim
