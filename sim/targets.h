// Where the tracker puts its calibration, validation and drift-correction targets.
#pragma once

#include <cstdint>
#include <vector>

namespace ocutrax_sim {

struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// The subject display's coordinates as the tracker knows them (inclusive corners).
struct DisplayRect {
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 1023;
    std::int16_t bottom = 767;
};

// The targets of one calibration or validation of 3, 5 or 9 points, in the order shown: the
// centre first, then the points around it. The outer points sit at 10 % and 90 % of the display.
std::vector<Point> calibration_targets(const DisplayRect& display, int count);

Point display_centre(const DisplayRect& display);

}  // namespace ocutrax_sim
