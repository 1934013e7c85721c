/*
 * Produces per-sample gaze offsets: noise carries part of its last value forward, while a glissade
 * is computed from the time since start() and ends itself.
 */
#include "eye_model_fixation.h"

#include <cmath>

namespace ocutrax_sim {

namespace {

constexpr double noise_time_constant_ms = 1.1;
constexpr double glissade_decay_ms = 8.0;
constexpr double glissade_cycle_ms = 28.0;
constexpr double pi = 3.14159265358979323846;

}  // namespace

// The squares of keep_ and fresh_ sum to 1, which holds the variance at sd squared: at 1 ms they
// are about 0.40 and 0.92. keep_ must stay declared before fresh_, which reads it.
GazeNoise::GazeNoise(double period_ms)
    : keep_(std::exp(-period_ms / noise_time_constant_ms)),
      fresh_(std::sqrt(1.0 - keep_ * keep_)) {}

void GazeNoise::step(EyeRandom& random, double sd, double* x, double* y) {
    x_ = keep_ * x_ + fresh_ * random.normal(sd);
    y_ = keep_ * y_ + fresh_ * random.normal(sd);
    *x = x_;
    *y = y_;
}

void Glissade::start(double overshoot_x, double overshoot_y) {
    overshoot_x_ = overshoot_x;
    overshoot_y_ = overshoot_y;
    x_ = overshoot_x;
    y_ = overshoot_y;
    index_ = 0;
    active_ = overshoot_x != 0 || overshoot_y != 0;
}

void Glissade::step(double* x, double* y) {
    if (active_) {
        const double t = ++index_ * period_ms_;
        const double k =
            std::exp(-t / glissade_decay_ms) * std::cos(2 * pi * t / glissade_cycle_ms);
        x_ = overshoot_x_ * k;
        y_ = overshoot_y_ * k;
        // Past 48 ms the envelope is under 0.25% of the overshoot, so stop() makes this sample's
        // offset exactly 0.
        if (t > 6 * glissade_decay_ms) {
            stop();
        }
    }
    *x = x_;
    *y = y_;
}

void Glissade::stop() {
    active_ = false;
    x_ = 0;
    y_ = 0;
}

}  // namespace ocutrax_sim
