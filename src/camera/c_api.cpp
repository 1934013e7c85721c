// The exported calls of the camera image: its reception and its display. Each checks its
// arguments and calls one internal function, inside the C guard.
#include "camera/image_hooks.h"
#include "camera/image_mode.h"
#include "camera/image_reception.h"
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"

extern "C" {

using ocutrax::guarded;
namespace cam = ocutrax::camera;

OCUTRAX_API int16_t ocutrax_request_image(int16_t type, int16_t width, int16_t height) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return cam::request_image(type, width, height); });
}

OCUTRAX_API void ocutrax_abort_image(void) {
    ocutrax::guarded_void([] { cam::abort_image(); });
}

OCUTRAX_API int16_t ocutrax_image_status(void) {
    return guarded<int16_t>(0, [] { return cam::image_status(); });
}

OCUTRAX_API int16_t ocutrax_image_data(int16_t* width, int16_t* lines, int16_t* type) {
    return guarded<int16_t>(OCUTRAX_BAD_ARGUMENT,
                            [&] { return cam::image_data(width, lines, type); });
}

OCUTRAX_API int16_t ocutrax_get_palette(image_palette_block* block) {
    // The lambda below dereferences block to pass a reference, so null has to be turned away
    // first; it is answered with OCUTRAX_TEXT_TOO_LONG, not with the code handed to the guard.
    if (block == nullptr) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    return guarded<int16_t>(OCUTRAX_BAD_ARGUMENT, [&] { return cam::get_palette(*block); });
}

OCUTRAX_API int16_t ocutrax_get_line(uint8_t* buffer) {
    if (buffer == nullptr) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    return guarded<int16_t>(OCUTRAX_BAD_ARGUMENT, [&] { return cam::get_line(buffer); });
}

OCUTRAX_API int16_t image_mode_display(void) {
    return guarded<int16_t>(0, [] { return cam::run_image_mode_display(); });
}

// setup_image_display reads the position once, when it places the image, so a change made while an
// image is up waits for the next setup.
OCUTRAX_API int16_t set_camera_image_position(int16_t left, int16_t top, int16_t right,
                                              int16_t bottom) {
    cam::set_camera_image_position({left, top, right, bottom});
    return 0;
}

// In setup_image_display a hook result of -1 makes the setup fail, 0 leaves the drawing to the
// library, and another value hands the display to the program. The unnamed int32_t is ignored,
// here and in the setters below.
OCUTRAX_API int16_t set_setup_image_display_hook(ocutrax_setup_image_display_hook hook, int32_t) {
    cam::set_setup_hook(hook);
    return 0;
}

OCUTRAX_API int16_t set_image_title_hook(ocutrax_image_title_hook hook, int32_t) {
    cam::set_title_hook(hook);
    return 0;
}

// draw_image_line asks this hook before it does anything itself; a nonzero result skips storing
// the line and, on the last line, the copy of the bitmap to the screen.
OCUTRAX_API int16_t set_draw_image_line_hook(ocutrax_draw_image_line_hook hook, int32_t) {
    cam::set_line_hook(hook);
    return 0;
}

// A nonzero result from this hook leaves the library's pixel tables as they were.
OCUTRAX_API int16_t set_set_image_palette_hook(ocutrax_set_image_palette_hook hook, int32_t) {
    cam::set_palette_hook(hook);
    return 0;
}

OCUTRAX_API int16_t set_exit_image_display_hook(ocutrax_exit_image_display_hook hook, int32_t) {
    cam::set_exit_hook(hook);
    return 0;
}

}  // extern "C"
