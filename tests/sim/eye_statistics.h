// Eye-movement statistics of a simulated recording, measured the way an analysis would from
// the samples and the tracker's events, and the published figures each profile aims at. The
// property tests of the eye model and the eye statistics benchmark share them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "eye_model.h"

namespace eye_statistics {

struct Recording {
    unsigned rate = 1000;
    double pixels_per_degree = 25.6;
    std::vector<ocutrax_sim::EyeFrame> frames;
    std::vector<ocutrax_sim::EyeEvent> events;
    std::uint32_t start_ms = 1000;  // the time of the first sample; the others follow at the rate

    double sample_ms(std::size_t index) const;
    std::size_t index_of(std::uint32_t time_ms) const;
};

// A recording of both eyes on the default display.
Recording simulate(ocutrax_sim::EyeProfile profile, std::uint32_t seed, double seconds,
                   unsigned rate = 1000);

// What is measured. Counts are over all recordings given; a figure with nothing to measure it
// on is NaN.
struct Statistics {
    double seconds = 0;
    // Fixations of eye 0 (the first and last of each recording, cut by its edges, left out).
    std::size_t fixations = 0;
    double fixation_mean_ms = 0, fixation_median_ms = 0, fixation_mode_ms = 0;
    double fixation_skew = 0, fixation_share_over_600 = 0;
    // Saccade events of eye 0.
    std::size_t saccades = 0;
    double amplitude_median_deg = 0, amplitude_mean_deg = 0;
    double amplitude_share_below_5 = 0, amplitude_share_to_15 = 0;
    // The main sequence: duration = intercept + slope x amplitude, fitted to saccades of 1 deg
    // and more; peak velocity = top x (1 - exp(-amplitude / c)); scatter is the relative root
    // mean square of the residuals.
    double duration_intercept_ms = 0, duration_slope_ms = 0, duration_scatter = 0;
    double peak_velocity_5 = 0, peak_velocity_10 = 0, peak_velocity_scatter = 0;
    // Where the velocity peaks, as a share of the saccade's duration (medians): saccades under
    // 30 ms and of 40 ms or more.
    std::size_t short_saccades = 0, long_saccades = 0;
    double peak_share_short = 0, peak_share_long = 0;
    // Fixational motion of eye 0 past the first 50 ms of each fixation: the sample-to-sample
    // RMS (median over fixations, degrees), the correlation of successive steps, the spread of
    // the per-fixation RMS (coefficient of variation), and microsaccades found with a velocity
    // threshold of 6 median-based deviations for 6 ms or longer.
    double noise_rms_deg = 0, step_correlation = 0, noise_variation = 0;
    std::size_t microsaccades = 0;
    double microsaccades_per_second = 0, microsaccade_amplitude_deg = 0;
    // Blinks of eye 0, and the share of them after which the gaze is more than 1 deg from
    // where it was before.
    std::size_t blinks = 0;
    double blinks_per_minute = 0, blink_median_ms = 0, blink_share_100_400 = 0;
    double blink_shift_share = 0;
};

Statistics measure(std::span<const Recording> recordings);

// One published figure beside what was measured.
struct Figure {
    std::string name;
    std::string unit;
    double measured = 0;
    double low = 0;
    double high = 0;
    std::string aim;     // the published figure, as the sources give it
    std::string source;  // the sources
    bool inside() const { return measured >= low && measured <= high; }
};

// The figures a profile aims at, with what was measured; those that do not apply to the
// profile (saccade figures of steady fixation) are left out.
std::vector<Figure> figures(ocutrax_sim::EyeProfile profile, const Statistics& measured);

}  // namespace eye_statistics
