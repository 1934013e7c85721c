// The calibration colours in every form a caller may give them: a plain or palette-relative
// colour, a system colour by number, or a position in the display palette. They are laid into
// the display palette the calibration and camera displays share, from its next layout on.
#pragma once

#include <cstdint>

#include "display/display_palette.h"

namespace ocutrax::calibration {

// Takes the two colour values as set_calibration_colors receives them.
void set_calibration_colours(uint32_t target, uint32_t background);
// The colour value a brush of this calibration colour is made with: the palette position for a
// colour given by its position, else the palette-relative colour.
uint32_t drawing_colour(const display::CalibrationColour& colour);

}  // namespace ocutrax::calibration
