// The end of a camera display leaves the experiment window as the calibration display has it
// between targets: cleared to the background colour.
#pragma once

namespace ocutrax::camera {

void clear_display_after_image();

}  // namespace ocutrax::camera
