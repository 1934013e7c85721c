// The shared display palette of the calibration and camera displays: the target and background
// colours in entries of their own and up to 130 camera-image colours in up to three ranges of
// the free entries, with the system palette saved before and put back after.
#pragma once

#include <array>
#include <cstdint>

#include "display/palette_record.h"
#include "platform/types.h"

namespace ocutrax::display {

struct ImageRange {
    int32_t start = 0;
    int32_t count = 0;
};

struct CalibrationColour {
    uint32_t colour = 0;
    int16_t index = 0;
    bool index_given = false;
};

struct DisplayPalette {
    PaletteRecord working;
    platform::ObjectId palette = 0;  // made from the working record, none until first made
    bool built = false;
    std::array<platform::PaletteEntry, 256> saved_system{};
    std::array<platform::PaletteEntry, 130> image_colors{};
    std::array<ImageRange, 3> image_ranges{{{12, 130}, {0, 0}, {0, 0}}};
    CalibrationColour target{0x02FAFAFA, 11, false};
    CalibrationColour background{0x025A5A5A, 10, false};
};

DisplayPalette& display_palette();

// The calibration colours, as the calibration display's colour setting gives them; they take
// effect at the next layout of the palette and the next drawing.
void set_calibration_colours(const CalibrationColour& target, const CalibrationColour& background);

void save_system_palette();
void restore_system_palette();
// 0, or -1 when the screen is not a palette device.
int map_display_palette();
// The display palette's handle (none when there is no experiment window or no palette device).
platform::ObjectId update_display_palette();

// The range layout of step 5, from the two colour indices (for tests and for map).
void lay_out_image_ranges(int target_index, int background_index,
                          std::array<ImageRange, 3>& ranges);

}  // namespace ocutrax::display
