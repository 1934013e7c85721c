#include "targets.h"

namespace ocutrax_sim {

namespace {

std::int16_t along(std::int16_t low, std::int16_t high, int percent) {
    const int span = high - low;
    return static_cast<std::int16_t>(low + (span * percent + 50) / 100);
}

}  // namespace

Point display_centre(const DisplayRect& d) {
    return {along(d.left, d.right, 50), along(d.top, d.bottom, 50)};
}

std::vector<Point> calibration_targets(const DisplayRect& d, int count) {
    const std::int16_t left = along(d.left, d.right, 10);
    const std::int16_t mid_x = along(d.left, d.right, 50);
    const std::int16_t right = along(d.left, d.right, 90);
    const std::int16_t top = along(d.top, d.bottom, 10);
    const std::int16_t mid_y = along(d.top, d.bottom, 50);
    const std::int16_t bottom = along(d.top, d.bottom, 90);
    switch (count) {
        case 3:
            return {{mid_x, mid_y}, {left, mid_y}, {right, mid_y}};
        case 5:
            return {{mid_x, mid_y}, {mid_x, top}, {mid_x, bottom}, {left, mid_y}, {right, mid_y}};
        default:
            return {{mid_x, mid_y}, {mid_x, top}, {mid_x, bottom}, {left, mid_y},  {right, mid_y},
                    {left, top},    {right, top}, {left, bottom},  {right, bottom}};
    }
}

}  // namespace ocutrax_sim
