// The simulated subject's eyes while the tracker shows targets: they look at each target as it
// appears (a saccade after the subject's latency, then a fixation with drift, microsaccades and
// noise), and the tracker watches what they do. A target is taken once the gaze has held still
// on it for a while, and what the tracker measured there (the eyes' own gaze shifted by the
// headset's slip less the corrections) is what its results are computed from.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "eye_model.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

// A measured fixation's error at one target, per eye (degrees, x right, y down); an eye not
// tracked has none.
struct TargetError {
    std::optional<GazeOffset> eye[2];
};

class TargetGaze {
  public:
    // Eyes that start at the display's centre, sampled at 500 Hz from start_us (tracker time).
    TargetGaze(std::uint32_t seed, const DisplayRect& display, const bool tracked[2],
               std::uint64_t start_us);

    // From the next sample on the eyes look at the target (after their latency): advance_to the
    // moment it appears first.
    void show(Point target);
    // Makes the samples up to now; shift[e] is how far the measured gaze of eye e lies from
    // where it looks (degrees).
    void advance_to(std::uint64_t now_us, const GazeOffset shift[2]);
    // Whether the last window_ms of samples, all since the target appeared, hold still (every
    // tracked eye open, the gaze within a degree's dispersion) and on the target (within three
    // quarters of a degree of it: the subject has looked there, any larger landing error made
    // good).
    bool stable(std::uint32_t window_ms) const;
    // The measured error of that window at the target shown.
    TargetError error(std::uint32_t window_ms) const;

    double pixels_per_degree() const { return ppd_; }

  private:
    struct Sample {
        EyePoint seen[2];      // where the eyes look
        EyePoint measured[2];  // what the tracker measures
    };
    std::size_t window_samples(std::uint32_t window_ms) const;

    std::unique_ptr<EyeModel> eyes_;
    bool tracked_[2];
    double ppd_;
    std::uint64_t start_us_;
    std::uint64_t made_ = 0;  // samples made so far
    std::deque<Sample> recent_;
    Point target_;
    std::uint64_t target_from_ = 0;  // the first sample made after the target appeared
};

}  // namespace ocutrax_sim
