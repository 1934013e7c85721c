#include "calibration/cal_colors.h"

#include "platform/constants.h"
#include "platform/system_colours.h"

namespace ocutrax::calibration {

namespace {

namespace gdi = platform::gdi;

// The colour forms this system knows: red, green and blue, and three markers. Other marker
// bits mean nothing here; they are dropped, so that the colour is what its known bits say.
constexpr uint32_t rgb_bits = 0x00FFFFFF;
constexpr uint32_t known_bits =
    rgb_bits | gdi::palette_index_flag | gdi::palette_relative_flag | gdi::system_colour_flag;

display::CalibrationColour taken(uint32_t value, display::CalibrationColour colour) {
    value &= known_bits;
    if (value & gdi::palette_index_flag) {
        // A position in the display palette: the layout leaves that entry to the caller and
        // the drawing uses it. Only the low byte is a position (the marker would make every
        // such colour count as the palette's last free entry).
        colour.index = static_cast<int16_t>(value & 0xFF);
        colour.index_given = true;
        return colour;
    }
    colour.index_given = false;
    if (value & gdi::system_colour_flag) {
        // The system's colour as it is now: a later change of the system's colours does not
        // change the target.
        colour.colour =
            platform::system_colour(static_cast<int>(value & 0xFF)) | gdi::palette_relative_flag;
    } else {
        colour.colour = (value & rgb_bits) | gdi::palette_relative_flag;
    }
    return colour;
}

}  // namespace

void set_calibration_colours(uint32_t target, uint32_t background) {
    const display::DisplayPalette& p = display::display_palette();
    display::set_calibration_colours(taken(target, p.target), taken(background, p.background));
}

uint32_t drawing_colour(const display::CalibrationColour& colour) {
    if (colour.index_given) {
        return gdi::palette_index_flag | (static_cast<uint32_t>(colour.index) & 0xFF);
    }
    return colour.colour | gdi::palette_relative_flag;
}

}  // namespace ocutrax::calibration
