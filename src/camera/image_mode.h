// The camera image loop: while the tracker is in its camera image mode, one image after another
// is asked for, waited for, drawn line by line with its colours and title, and every key read
// on the way goes to the tracker.
#pragma once

#include <cstdint>

namespace ocutrax::camera {

// 0 when the tracker left the camera image mode or the display could not be set up; 0x7FFF
// when a key read gave the terminate code.
int16_t run_image_mode_display();

// Spreads a line of 4-bit pixels (two to a byte, the first in the high half) to one byte each:
// width pixels, at most the 384 of the spread line; an odd width takes its last pixel from the
// high half of the next byte.
void spread_four_bit_pixels(const uint8_t* line, int width, uint8_t* pixels);

}  // namespace ocutrax::camera
