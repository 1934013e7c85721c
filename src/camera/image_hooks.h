// The five hooks of the camera image display, functions of the experiment program that take
// over one drawing step each (none at load: a load step clears them, entry/load.h), and the
// position the program gave the image. A hook's result other than 0 says it has done the step;
// the setup hook's -1 fails the display.
//
// Threading rule: the slots are atomics, so a program may set a hook from any thread while the
// display's thread reads them.
#pragma once

#include <cstdint>

#include "camera/image_layout.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::camera {

struct ImageHooks {
    ocutrax_setup_image_display_hook setup = nullptr;
    ocutrax_image_title_hook title = nullptr;
    ocutrax_draw_image_line_hook line = nullptr;
    ocutrax_set_image_palette_hook palette = nullptr;
    ocutrax_exit_image_display_hook exit = nullptr;
};

// The hooks as they are now.
ImageHooks image_hooks();
void set_setup_hook(ocutrax_setup_image_display_hook hook);
void set_title_hook(ocutrax_image_title_hook hook);
void set_line_hook(ocutrax_draw_image_line_hook hook);
void set_palette_hook(ocutrax_set_image_palette_hook hook);
void set_exit_hook(ocutrax_exit_image_display_hook hook);

CameraPosition camera_image_position();
void set_camera_image_position(const CameraPosition& position);

}  // namespace ocutrax::camera
