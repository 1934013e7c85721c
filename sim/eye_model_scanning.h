// Where the simulated eyes go next when nothing on the screen holds them: each task's way of
// scanning the display, one scanner per profile that moves the eyes on their own.
#pragma once

#include <memory>

#include "eye_model_profiles.h"
#include "eye_model_random.h"
#include "targets.h"

namespace ocutrax_sim {

struct GazePoint {
    double x = 0;  // display pixels
    double y = 0;
};

class Scanner {
  public:
    virtual ~Scanner() = default;
    // The point the next saccade aims at, from where the eyes are now.
    virtual GazePoint next(GazePoint from, EyeRandom& random) = 0;
};

// The scanner of a profile that moves the eyes on its own; none for steady fixation.
std::unique_ptr<Scanner> make_scanner(EyeProfile profile, const DisplayRect& display,
                                      double pixels_per_degree);

}  // namespace ocutrax_sim
