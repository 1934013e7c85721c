/*
 * Places targets as percentages of the display rectangle and looks layouts up by name or by number
 * of points. Every coordinate goes through along, so targets on the same row or column share
 * exactly the same value.
 */
#include "targets.h"

#include "command_language.h"

namespace ocutrax_sim {

namespace {

// The product is formed in int, as 1023 * 90 would not fit 16 bits. Adding 50 rounds to the
// nearest pixel when high is not below low: from 0 to 1023, 10 % gives 102, 50 % gives 512 and 90
// % gives 921.
std::int16_t along(std::int16_t low, std::int16_t high, int percent) {
    const int span = high - low;
    return static_cast<std::int16_t>(low + (span * percent + 50) / 100);
}

}  // namespace

std::optional<TargetLayout> target_layout_named(std::string_view name) {
    for (const TargetLayout& l : target_layouts) {
        if (same_word(name, l.name)) {
            return l;
        }
    }
    return std::nullopt;
}

std::optional<TargetLayout> target_layout_of(int points) {
    for (const TargetLayout& l : target_layouts) {
        if (l.points == points) {
            return l;
        }
    }
    return std::nullopt;
}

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
        default: {
            // The first five points repeat the cross of the 5-point layout in the same order, and
            // the corners follow.
            std::vector<Point> grid{{mid_x, mid_y}, {mid_x, top},   {mid_x, bottom},
                                    {left, mid_y},  {right, mid_y}, {left, top},
                                    {right, top},   {left, bottom}, {right, bottom}};
            // The inner points are appended, so the first nine targets match the 9-point grid. On
            // a width of 0 to 1023 they lie at x 307 and 716.
            if (count == 13) {
                const std::int16_t inner_left = along(d.left, d.right, 30);
                const std::int16_t inner_right = along(d.left, d.right, 70);
                const std::int16_t inner_top = along(d.top, d.bottom, 30);
                const std::int16_t inner_bottom = along(d.top, d.bottom, 70);
                grid.insert(grid.end(), {{inner_left, inner_top},
                                         {inner_right, inner_top},
                                         {inner_left, inner_bottom},
                                         {inner_right, inner_bottom}});
            }
            return grid;
        }
    }
}

}  // namespace ocutrax_sim
