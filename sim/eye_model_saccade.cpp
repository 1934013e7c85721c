#include "eye_model_saccade.h"

#include <algorithm>
#include <cmath>

namespace ocutrax_sim {

double main_sequence_ms(double amplitude_deg) {
    return 21.0 + 2.2 * amplitude_deg;
}

double peak_share(double duration_ms) {
    // 0.5 at 25 ms, 0.4 at about 60 ms, 0.3 at 100 ms and beyond.
    return std::clamp(0.5 - 0.2 * (duration_ms - 25.0) / 75.0, 0.3, 0.5);
}

Movement::Movement(double dx, double dy, unsigned samples, double share)
    : dx_(dx), dy_(dy), progress_(std::max(1u, samples)) {
    // The velocity follows t^(a-1) (1-t)^(b-1) over the movement's time t from 0 to 1, which
    // peaks at (a-1)/(a+b-2). With a + b = 6 and share 0.5 this is the minimum-jerk profile
    // (peak 1.875 times the mean velocity); a smaller share moves the peak earlier and keeps the
    // peak near twice the mean, as measured saccades have it.
    const double a = 1.0 + 4.0 * share;
    const double b = 6.0 - a;
    constexpr int steps = 32;  // per sample, midpoint rule
    const std::size_t n = progress_.size();
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < steps; ++k) {
            const double t = (static_cast<double>(i) + (k + 0.5) / steps) / static_cast<double>(n);
            total += std::pow(t, a - 1.0) * std::pow(1.0 - t, b - 1.0);
        }
        progress_[i] = total;
    }
    for (double& p : progress_) {
        p /= total;
    }
}

void Movement::step(double* dx, double* dy) {
    if (!active()) {
        *dx = 0;
        *dy = 0;
        return;
    }
    const double before = index_ == 0 ? 0.0 : progress_[index_ - 1];
    const double share = progress_[index_] - before;
    ++index_;
    *dx = dx_ * share;
    *dy = dy_ * share;
}

}  // namespace ocutrax_sim
