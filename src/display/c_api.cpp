// The exported graphics-environment calls.
#include "display/display_information.h"
#include "display/graphics_environment.h"
#include "display/retrace.h"
#include "display/window_drawing.h"
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"

using namespace ocutrax;

namespace {
platform::WindowId window_from(ocutrax_window w) {
    return platform::fits(w) ? platform::window_of(w) : platform::no_window;
}
}  // namespace

extern "C" {

int16_t init_expt_graphics(ocutrax_window window, display_information* information) {
    return guarded<int16_t>(-1, [&] {
        if (window && !platform::fits(window)) {
            return int16_t{-1};
        }
        return display::init_graphics(window_from(window), information);
    });
}

void close_expt_graphics(void) {
    guarded_void([] { display::close_graphics(); });
}

void get_display_information(display_information* information) {
    guarded_void([&] { display::refresh_display_information(information); });
}

void wait_for_video_refresh(void) {
    guarded_void([] { display::wait_for_refresh(); });
}

int16_t in_vertical_retrace(void) {
    return guarded<int16_t>(0, [] { return static_cast<int16_t>(display::in_retrace() ? 1 : 0); });
}

void wait_for_drawing(ocutrax_window window) {
    guarded_void([&] { display::wait_for_drawing(window_from(window)); });
}

void clear_window(ocutrax_window window, uint32_t colour) {
    guarded_void([&] { display::clear_window(window_from(window), colour); });
}

ocutrax_dc get_window_dc(void) {
    return guarded<ocutrax_dc>(nullptr,
                               [] { return platform::handle_of_dc(display::display_dc()); });
}

int32_t release_window_dc(ocutrax_dc /*dc*/) {
    return guarded<int32_t>(-2, [] { return display::display_dc() != 0 ? 0 : -2; });
}

}  // extern "C"
