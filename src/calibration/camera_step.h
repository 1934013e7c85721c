// The camera image display as the loops reach it. The camera folder lies above this one: it
// registers its display here while the library loads, so that the setup loop and the record-abort
// menu can show the camera image whenever the tracker's mode asks for it.
#pragma once

#include <cstdint>

namespace ocutrax::calibration {

// The display: 0 when the tracker left its camera image mode, 0x7FFF for the terminate key.
using ImageModeDisplay = int16_t (*)();

// Takes the display (null: none); returns true, so that the registration can be a constant's
// initialiser in the registering module.
bool set_image_mode_display(ImageModeDisplay display);
// Runs the registered display until it returns; 0 at once when none is registered.
int16_t show_image_mode();

}  // namespace ocutrax::calibration
