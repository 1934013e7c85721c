// The simulated eyes: what they look at, sample by sample, and the eye-movement events a
// tracker's parser would find in that stream.
//
// The eyes alternate between fixations (a target, a slow drift and a little noise), saccades to a
// new target along a minimum-jerk path whose duration follows the main sequence (21 ms + 2.2 ms
// per degree, 20 to 80 ms, so the peak velocity grows with the amplitude: about 430 deg/s for
// 10 deg) and now and then a blink (100 to 200 ms without gaze, pupil 0). The pupil varies slowly.
// Everything comes from one seeded generator advanced once per sample, so a seed, a rate and a
// display give the same samples and events every time, however late the samples are asked for.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "targets.h"

namespace ocutrax_sim {

struct EyePoint {
    bool valid = false;  // false during a blink or for an eye not recorded
    double x = 0;        // display pixels
    double y = 0;
    double pupil = 0;  // area units; 0 while the eye is closed
};

struct EyeFrame {
    EyePoint eye[2];
    double velocity = 0;  // deg/s of the eyes' common path
};

// One event of one eye; times are those of the samples at its start and end (ms).
struct EyeEvent {
    std::uint8_t type =
        0;  // 3 to 9: start/end blink, start/end saccade, start/end fixation, update
    int eye = 0;
    std::uint32_t start_time = 0;
    std::uint32_t end_time = 0;  // end events and updates only
    EyePoint start;
    EyePoint end;
    EyePoint average;
    double start_velocity = 0;
    double end_velocity = 0;
    double average_velocity = 0;
    double peak_velocity = 0;
};

class EyeModel {
  public:
    EyeModel(std::uint32_t seed, unsigned rate, const DisplayRect& display, bool eye0, bool eye1);

    // The next sample, at time_ms, and the events that it starts or that end just before it.
    void next(std::uint32_t time_ms, EyeFrame* frame, std::vector<EyeEvent>* events);
    // What ends with the recording: the phase running then, ended at the last sample.
    void finish(std::vector<EyeEvent>* events);

    double pixels_per_degree() const { return pixels_per_degree_; }

  private:
    enum class Phase { fixation, saccade, blink };
    struct Accumulator {
        EyePoint start;
        EyePoint last;
        double sum_x = 0, sum_y = 0, sum_pupil = 0;
        unsigned count = 0;
        unsigned valid = 0;  // points with a position: the averages are over these
        double start_velocity = 0, last_velocity = 0, sum_velocity = 0, peak_velocity = 0;
        std::uint32_t start_time = 0;
        void add(const EyePoint& p, double velocity, std::uint32_t time);
        // The mean of the points that have a position; not valid when none has.
        EyePoint average() const;
    };

    void begin_phase(Phase phase);
    void end_phase(std::vector<EyeEvent>* events);
    void new_target();
    double uniform(double low, double high);
    double normal(double sd);

    std::mt19937 random_;
    unsigned rate_;
    DisplayRect display_;
    bool recorded_[2];
    double pixels_per_degree_;
    double period_ms_;

    Phase phase_ = Phase::fixation;
    bool started_ = false;
    unsigned phase_samples_ = 0;  // samples the phase lasts
    unsigned phase_index_ = 0;    // samples of it so far
    double x_ = 0, y_ = 0;        // the eyes' common position
    double from_x_ = 0, from_y_ = 0, to_x_ = 0, to_y_ = 0;
    double drift_x_ = 0, drift_y_ = 0;  // pixels per sample during a fixation
    double pupil_base_ = 1100;
    double pupil_walk_ = 0;
    std::uint32_t last_time_ = 0;
    EyePoint last_[2];
    Accumulator phase_acc_[2];
    Accumulator update_acc_[2];
    unsigned update_samples_ = 0;  // samples per fixation update
    std::uint64_t samples_made_ = 0;
};

}  // namespace ocutrax_sim
