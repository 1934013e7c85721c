// What each task profile of the simulated eyes draws its movements from. The figures, and the
// published statistics they aim at, are listed in the simulator's manual.
#pragma once

#include "eye_model.h"

namespace ocutrax_sim {

struct EyeProfileParameters {
    // Fixation durations, ex-Gaussian (ms): mu and sigma of the normal body, tau the mean of the
    // exponential tail; none shorter than shortest.
    double fixation_mu = 0;
    double fixation_sigma = 0;
    double fixation_tau = 0;
    double fixation_shortest = 80;
    // Saccade amplitudes, gamma (degrees): mode (shape - 1) * scale, mean shape * scale.
    double amplitude_shape = 0;
    double amplitude_scale = 0;
    double blinks_per_minute = 0;
    // Microsaccades while fixating: one after the refractory time and an exponential wait of
    // this mean (ms).
    double microsaccade_wait_ms = 0;
    // Latency of a saccade to a target that appears (the reciprocal of a normal rate, per s).
    double latency_rate_mean = 5.0;
    double latency_rate_sd = 1.0;
    // The eyes hold on one point (steady fixation): no saccades of their own.
    bool holds = false;
};

const EyeProfileParameters& eye_profile_parameters(EyeProfile profile);

}  // namespace ocutrax_sim
