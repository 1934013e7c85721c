#include "display/window_drawing.h"

#include "display/display_information.h"
#include "display/graphics_environment.h"
#include "display/palette_record.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/palettes.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::display {

namespace {

// The window's context, or the screen's when the handle is not a window.
struct Context {
    platform::WindowId window;
    platform::DcId dc;
    explicit Context(platform::WindowId w)
        : window(bring_window_forward(w)), dc(platform::get_dc(window)) {}
    ~Context() { platform::release_dc(window, dc); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

}  // namespace

void flush_drawing(platform::WindowId window) {
    Context c(window);
    platform::gdi_flush();
    // Reading a pixel back returns only once the drawing before it has reached the screen.
    (void)platform::get_pixel(c.dc, 0, 0);
}

void fill_window(platform::WindowId window, uint32_t colour) {
    Context c(window);
    platform::Rect r;
    if (!platform::window_rect(window, r)) {
        const display_information& info = current_display_information();
        r = platform::Rect{info.left, info.top, info.right, info.bottom};
    }
    platform::ObjectId palette = 0;
    platform::ObjectId old_palette = 0;
    if (platform::is_palette_device()) {
        capture_system_palette(nullptr);
        palette = make_palette(0, reference_palette());
        old_palette = platform::select_palette(c.dc, palette, false);
        platform::realize_palette(c.dc);
    }
    platform::ObjectId brush =
        platform::create_solid_brush(colour | platform::gdi::palette_relative_flag);
    platform::ObjectId old_brush = platform::select_object(c.dc, brush);
    platform::ObjectId old_pen = platform::select_object(c.dc, platform::null_pen());
    // The null pen leaves the right and bottom edges out: + 2 covers them.
    platform::rectangle(c.dc, r.left, r.top, r.right + 2, r.bottom + 2);
    platform::gdi_flush();
    platform::select_object(c.dc, old_brush);
    platform::select_object(c.dc, old_pen);
    platform::delete_object(brush);
    if (palette) {
        platform::select_palette(c.dc, old_palette, false);
        platform::delete_object(palette);
    }
}

}  // namespace ocutrax::display
