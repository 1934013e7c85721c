/*
 * Drives a simulated pair of eyes at 500 Hz and judges from a rolling buffer whether they have
 * settled on a target. advance_to turns elapsed tracker time into samples, each holding the gaze
 * twice: as the eyes look, and with the caller's shift added. stable reads the first copy and
 * error the second, both over the newest samples. So the order is show, then advance_to until
 * stable holds, then error.
 */
#include "target_gaze.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ocutrax_sim {

namespace {

constexpr unsigned gaze_rate = 500;
constexpr std::uint64_t period_us = 1'000'000 / gaze_rate;
// The tracker keeps the last few seconds of samples, more than any fixation window takes.
constexpr std::size_t kept_samples = 4 * gaze_rate;
// A window holds still when the gaze's dispersion (the ranges of x and y, added) stays within
// this, and it is on the target when its mean lies this close to it.
constexpr double still_deg = 1.0;
constexpr double on_target_deg = 0.75;
// Never fewer samples than this in a window.
constexpr std::size_t least_window = 10;

}  // namespace

// ppd_ is read from eyes_, so eyes_ must stay declared before it: members are initialised in order
// of declaration.
TargetGaze::TargetGaze(std::uint32_t seed, const DisplayRect& display, const bool tracked[2],
                       std::uint64_t start_us)
    : eyes_(std::make_unique<EyeModel>(seed, gaze_rate, display, true, true, EyeProfile::fixation)),
      tracked_{tracked[0], tracked[1]},
      ppd_(eyes_->pixels_per_degree()),
      start_us_(start_us) {}

void TargetGaze::show(Point target) {
    target_ = target;
    eyes_->look_at(target.x, target.y);
    // made_ is the index of the next sample, so nothing made before this call counts towards the
    // new target.
    target_from_ = made_;
}

void TargetGaze::advance_to(std::uint64_t now_us, const GazeOffset shift[2]) {
    EyeFrame frame;
    std::vector<EyeEvent> events;
    // Sample k is due at start_us_ + k * 2000. With a start of 0 and now_us 5000, samples 0, 1 and
    // 2 are made; a repeated or earlier time makes none.
    while (start_us_ + made_ * period_us <= now_us) {
        const auto time_ms = static_cast<std::uint32_t>((start_us_ + made_ * period_us) / 1000);
        events.clear();
        eyes_->next(time_ms, &frame, &events);
        Sample s;
        for (int e = 0; e < 2; ++e) {
            s.seen[e] = frame.eye[e];
            s.measured[e] = frame.eye[e];
            s.measured[e].x += shift[e].x * ppd_;
            s.measured[e].y += shift[e].y * ppd_;
        }
        recent_.push_back(s);
        if (recent_.size() > kept_samples) {
            recent_.pop_front();
        }
        ++made_;
    }
}

// 300 ms gives 150 samples; 10 ms gives 5, raised to 10. A window of more than kept_samples can
// never become stable.
std::size_t TargetGaze::window_samples(std::uint32_t window_ms) const {
    return std::max<std::size_t>(least_window, std::uint64_t{window_ms} * gaze_rate / 1000);
}

bool TargetGaze::stable(std::uint32_t window_ms) const {
    const std::size_t n = window_samples(window_ms);
    // Once the buffer is full its size says nothing about the target's age, hence the second test.
    if (recent_.size() < n || made_ - target_from_ < n) {
        return false;
    }
    for (int e = 0; e < 2; ++e) {
        if (!tracked_[e]) {
            continue;
        }
        double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9, sum_x = 0, sum_y = 0;
        for (std::size_t i = recent_.size() - n; i < recent_.size(); ++i) {
            const EyePoint& p = recent_[i].seen[e];
            if (!p.valid) {
                return false;  // a blink: not a fixation
            }
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
            sum_x += p.x;
            sum_y += p.y;
        }
        const double count = static_cast<double>(n);
        // Limits are in pixels: at 30 pixels per degree, 30 of dispersion and 22.5 from the
        // target. With no eye tracked, this is never reached and the result is true.
        if ((max_x - min_x) + (max_y - min_y) > still_deg * ppd_ ||
            std::hypot(sum_x / count - target_.x, sum_y / count - target_.y) >
                on_target_deg * ppd_) {
            return false;
        }
    }
    return true;
}

// Blinks are skipped here, and samples from before the target are not excluded, so the mean is
// meaningful only once stable has held for the same window.
TargetError TargetGaze::error(std::uint32_t window_ms) const {
    TargetError out;
    const std::size_t n = std::min(window_samples(window_ms), recent_.size());
    for (int e = 0; e < 2; ++e) {
        if (!tracked_[e]) {
            continue;
        }
        double sum_x = 0, sum_y = 0;
        int valid = 0;
        for (std::size_t i = recent_.size() - n; i < recent_.size(); ++i) {
            const EyePoint& p = recent_[i].measured[e];
            if (p.valid) {
                sum_x += p.x;
                sum_y += p.y;
                ++valid;
            }
        }
        if (valid > 0) {
            out.eye[e] =
                GazeOffset{(sum_x / valid - target_.x) / ppd_, (sum_y / valid - target_.y) / ppd_};
        }
    }
    return out;
}

}  // namespace ocutrax_sim
