// The exported graphics-environment calls. Each checks its arguments and calls one internal
// function, inside the C guard.
#include "display/display_information.h"
#include "display/graphics_environment.h"
#include "display/retrace.h"
#include "display/window_drawing.h"
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"

namespace {

namespace pl = ocutrax::platform;

// A handle that does not fit is never passed to the conversion; it becomes no window.
pl::WindowId window_from(ocutrax_window w) {
    return pl::fits(w) ? pl::window_of(w) : pl::no_window;
}

}  // namespace

extern "C" {

using ocutrax::guarded;
using ocutrax::guarded_void;
namespace dp = ocutrax::display;

OCUTRAX_API int16_t init_expt_graphics(ocutrax_window window, display_information* information) {
    return guarded<int16_t>(-1, [&] {
        // This has to come before the conversion. window_from would turn a handle that does not
        // fit into no window, and init_graphics would then adopt the foreground window instead of
        // failing. A null window passes the test.
        if (window && !pl::fits(window)) {
            return int16_t{-1};
        }
        return dp::init_graphics(window_from(window), information);
    });
}

OCUTRAX_API void close_expt_graphics(void) {
    guarded_void([] { dp::close_graphics(); });
}

// This is more than a read of stored values: where the retrace is supported, the refresh rate is
// measured again. At a steady 60 Hz that is 5 measurements of 6 waits each, about half a second.
OCUTRAX_API void get_display_information(display_information* information) {
    guarded_void([&] { dp::refresh_display_information(information); });
}

OCUTRAX_API void wait_for_video_refresh(void) {
    guarded_void([] { dp::wait_for_refresh(); });
}

OCUTRAX_API int16_t in_vertical_retrace(void) {
    return guarded<int16_t>(0, [] { return static_cast<int16_t>(dp::in_retrace() ? 1 : 0); });
}

OCUTRAX_API void wait_for_drawing(ocutrax_window window) {
    guarded_void([&] { dp::flush_drawing(window_from(window)); });
}

OCUTRAX_API void clear_window(ocutrax_window window, uint32_t colour) {
    guarded_void([&] { dp::fill_window(window_from(window), colour); });
}

OCUTRAX_API ocutrax_dc get_window_dc(void) {
    return guarded<ocutrax_dc>(nullptr, [] { return dp::display_dc_handle(); });
}

// The argument is ignored and nothing is given up; the result only tells whether the display
// context exists.
OCUTRAX_API int32_t release_window_dc(ocutrax_dc /*dc*/) {
    return guarded<int32_t>(-2, [] { return dp::release_display_dc(); });
}

}  // extern "C"
