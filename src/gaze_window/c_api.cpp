// The exported calls of the gaze-contingent window. Each checks its arguments once and calls the
// window's own function, inside the C guard.
#include "entry/c_boundary.h"
#include "gaze_window/gaze_window.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"

namespace gw = ocutrax::gaze_window;
namespace pl = ocutrax::platform;

static_assert(OCUTRAX_GC_HIDE == gw::hidden);

extern "C" {

OCUTRAX_API void initialize_gc_window(int32_t width, int32_t height, ocutrax_bitmap window_bitmap,
                                      ocutrax_bitmap background_bitmap, ocutrax_window window,
                                      int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t draw_order, int32_t dead_band) {
    ocutrax::guarded_void([&] {
        // A handle too large to be one of the platform's is none: its copies do nothing.
        gw::Settings s;
        s.width = width;
        s.height = height;
        s.window_bitmap = pl::fits(window_bitmap) ? pl::bitmap_of(window_bitmap) : 0;
        s.background_bitmap = pl::fits(background_bitmap) ? pl::bitmap_of(background_bitmap) : 0;
        s.target = pl::fits(window) ? pl::window_of(window) : pl::no_window;
        s.left = left;
        s.top = top;
        s.right = right;
        s.bottom = bottom;
        s.erase_first = draw_order == 0;
        s.dead_band = dead_band;
        gw::initialize(s);
    });
}

OCUTRAX_API void redraw_gc_window(int32_t x, int32_t y) {
    ocutrax::guarded_void([&] { gw::redraw(x, y); });
}

}  // extern "C"
