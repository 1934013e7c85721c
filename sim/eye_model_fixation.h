// What moves the eyes while they fixate, besides microsaccades: the tracker's measurement noise
// on each eye's gaze, and the glissade that follows a saccade which overshot its landing point.
#pragma once

#include "eye_model_random.h"

namespace ocutrax_sim {

// Measurement noise of one eye's gaze, coloured rather than white: each axis follows a
// first-order autoregressive process with a time constant of about a millisecond, so successive
// steps are less anti-correlated than those of independent draws.
class GazeNoise {
  public:
    explicit GazeNoise(double period_ms);
    // The noise of the next sample; sd (pixels) is the standard deviation it settles at.
    void step(EyeRandom& random, double sd, double* x, double* y);

  private:
    double keep_;  // share of the last value carried over
    double fresh_;
    double x_ = 0, y_ = 0;
};

// The post-saccadic wobble: the eye starts its fixation at the overshoot and swings back to the
// landing point in a damped oscillation lasting a few tens of milliseconds.
class Glissade {
  public:
    explicit Glissade(double period_ms) : period_ms_(period_ms) {}
    void start(double overshoot_x, double overshoot_y);
    // The offset from the landing point at the next sample; 0 once it has died away.
    void step(double* x, double* y);
    // The offset it has now.
    double x() const { return x_; }
    double y() const { return y_; }
    void stop();

  private:
    double period_ms_;
    double overshoot_x_ = 0, overshoot_y_ = 0;
    double x_ = 0, y_ = 0;
    unsigned index_ = 0;
    bool active_ = false;
};

}  // namespace ocutrax_sim
