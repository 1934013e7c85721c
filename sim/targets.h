// Where the tracker puts its calibration, validation and drift-correction targets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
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

// The target layouts, by the calibration_type words: H3 the centre and the two horizontal
// ends; HV5 a cross of the centre and the four ends; HV9 a 3 x 3 grid; HV13 the grid and four
// points between its centre and corners.
struct TargetLayout {
    std::string_view name;
    int points;
};
inline constexpr TargetLayout target_layouts[] = {{"H3", 3}, {"HV5", 5}, {"HV9", 9}, {"HV13", 13}};
// The layout of this name (in any case) or with this many points; none for another.
std::optional<TargetLayout> target_layout_named(std::string_view name);
std::optional<TargetLayout> target_layout_of(int points);

// The targets of one calibration or validation of 3, 5, 9 or 13 points (another count gives 9),
// in the order shown: the centre first, then the points around it. The outer points sit at
// 10 % and 90 % of the display, the four extra ones of 13 at 30 % and 70 %.
std::vector<Point> calibration_targets(const DisplayRect& display, int count);

Point display_centre(const DisplayRect& display);

}  // namespace ocutrax_sim
