// The simulated eyes against published eye-movement statistics: for each profile, a recording
// of 120 s at 1000 Hz for each of two seeds, measured as an analysis would (from the samples
// and the tracker's events), each figure beside the published range it aims at. It drives the
// eye model directly (no tracker, no network) and prints; it never fails.
#include <cmath>
#include <cstdio>
#include <vector>

#include "eye_statistics.h"

int main() {
    using namespace eye_statistics;
    constexpr double seconds = 120;
    constexpr unsigned rate = 1000;
    const std::uint32_t seeds[] = {1, 2};
    int outside = 0;
    for (const ocutrax_sim::EyeProfile profile : ocutrax_sim::eye_profiles) {
        std::vector<Recording> recordings;
        for (const std::uint32_t seed : seeds) {
            recordings.push_back(simulate(profile, seed, seconds, rate));
        }
        const Statistics s = measure(recordings);
        std::printf(
            "\n== %s: %.0f s at %u Hz, seeds 1 and 2: %zu fixations, %zu saccades "
            "(%zu under 30 ms, %zu of 40 ms or more), %zu microsaccades, %zu blinks\n",
            ocutrax_sim::eye_profile_name(profile), s.seconds, rate, s.fixations, s.saccades,
            s.short_saccades, s.long_saccades, s.microsaccades, s.blinks);
        std::printf("%-34s %10s   %-17s %-8s %-34s %s\n", "figure", "measured", "range", "",
                    "aims at", "source");
        for (const Figure& f : figures(profile, s)) {
            char range[40];
            std::snprintf(range, sizeof range, "%g-%g", f.low, f.high);
            const bool in = f.inside();
            outside += in ? 0 : 1;
            std::printf("%-34s %10.4g   %-17s %-8s %-34s %s\n", f.name.c_str(), f.measured, range,
                        in ? "inside" : "OUTSIDE", f.aim.c_str(), f.source.c_str());
        }
        if (s.saccades > 0) {
            std::printf(
                "(also: saccade amplitude mean %.2f deg, main sequence %.1f ms + %.2f ms/deg)\n",
                s.amplitude_mean_deg, s.duration_intercept_ms, s.duration_slope_ms);
        }
    }
    std::printf("\n%d figure(s) outside their published range\n", outside);
    return 0;
}
