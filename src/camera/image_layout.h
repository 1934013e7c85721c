// Where the camera image goes on the display and what its title says: the scale that the
// display's height allows, the image's rectangle (centred a twentieth of the display's height
// above the middle, or on the position the program set), the frame around it, the title's
// rectangle below it and the title's text. Pure arithmetic, with every halving and division
// truncating toward zero as the placement rule has it.
#pragma once

#include <cstdint>
#include <string>

#include "ocutrax/ocutrax.h"
#include "platform/types.h"

namespace ocutrax::camera {

// The widest image shown: the width of the spread line of 4-bit pixels.
constexpr int widest_image = 384;

// 1 below 380 lines, 2 below 500, 3 below 800, else 4.
int image_scale_for(int display_height);

struct CameraPosition {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// The image's rectangle: width x scale by lines x scale, placed by the default rule when the
// position's left equals its right, else centred on the position.
platform::Rect place_image(int width, int lines, int scale, const display_information& display,
                           const CameraPosition& position);
// The frame's corners around the image: two scales out, and one pixel more on the right and
// bottom (a rectangle leaves those edges out).
platform::Rect image_frame(const platform::Rect& image, int scale);
// The title's rectangle, below the image and a twentieth of the display wider on each side.
platform::Rect title_rect(const platform::Rect& image, int scale,
                          const display_information& display);

// The camera's name in the title: " LEFT  ", " HEAD  ", " RIGHT ", or the empty text for none
// and for an index the tracker does not have.
const char* camera_name(int camera_index);
// The title line: with a CR threshold of -1, "Camera: NAME   Threshold: T" (the threshold right
// in four places), else "Camera: NAME    Threshold:  P=T   CR=C", each padded with blanks.
std::string title_text(int16_t threshold, const char* camera, int cr_threshold);

}  // namespace ocutrax::camera
