// The eye-movement events a tracker's parser would find in the simulated samples: each phase's
// start and end per recorded eye, with the positions, pupil and velocities of its samples, and
// fixation updates at a fixed interval.
#pragma once

#include <cstdint>
#include <vector>

#include "eye_model.h"

namespace ocutrax_sim {

enum class EyePhase { fixation, saccade, blink };

class EyeEvents {
  public:
    EyeEvents(bool eye0, bool eye1, unsigned update_samples);

    // A phase begins with the next sample added.
    void begin(EyePhase phase);
    // One eye's sample of the phase (velocity in deg/s). The phase's first sample starts its
    // events; in a fixation every update_samples samples make an update unless last_of_phase.
    void add(int eye, const EyePoint& point, double velocity, std::uint32_t time,
             bool last_of_phase, std::vector<EyeEvent>* events);
    // The phase ends with the last sample added.
    void end(std::vector<EyeEvent>* events);

  private:
    struct Accumulator {
        EyePoint start;
        EyePoint last;
        double sum_x = 0, sum_y = 0, sum_pupil = 0;
        unsigned count = 0;
        unsigned valid = 0;  // points with a position: the averages are over these
        double start_velocity = 0, last_velocity = 0, sum_velocity = 0, peak_velocity = 0;
        std::uint32_t start_time = 0;
        std::uint32_t last_time = 0;
        void add(const EyePoint& p, double velocity, std::uint32_t time);
        // The mean of the points that have a position; not valid when none has.
        EyePoint average() const;
    };

    bool recorded_[2];
    unsigned update_samples_;
    EyePhase phase_ = EyePhase::fixation;
    Accumulator phase_acc_[2];
    Accumulator update_acc_[2];
};

}  // namespace ocutrax_sim
