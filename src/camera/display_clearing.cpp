/*
 * Paints the experiment window in the background colour through a device context borrowed for the
 * one call, and does nothing when the window is not valid. The display palette is selected before
 * the brush is used, and what was selected before is put back before the context is released.
 */
#include "camera/display_clearing.h"

#include "display/display_information.h"
#include "display/display_palette.h"
#include "display/graphics_environment.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/palettes.h"
#include "platform/windows.h"

namespace ocutrax::camera {

void clear_display_after_image() {
    const platform::WindowId window = display::experiment_window();
    if (!platform::is_window(window)) {
        return;
    }
    const platform::DcId dc = platform::get_dc(window);
    platform::ObjectId old_palette = 0;
    if (const platform::ObjectId palette = display::update_display_palette(); palette != 0) {
        old_palette = platform::select_palette(dc, palette, false);
        platform::realize_palette(dc);
    }
    const display_information& info = display::current_display_information();
    // The flag makes GDI match the colour against the palette selected in dc, so the palette step
    // has to come first.
    const platform::ObjectId brush = platform::create_solid_brush(
        display::display_palette().background.colour | platform::gdi::palette_relative_flag);
    const platform::ObjectId old_brush = platform::select_object(dc, brush);
    const platform::ObjectId old_pen = platform::select_object(dc, platform::null_pen());
    // GDI leaves out the right and bottom edges, and the null pen one pixel more: with info.right
    // 1919, passing 1921 fills up to column 1919.
    platform::rectangle(dc, info.left, info.top, info.right + 2, info.bottom + 2);
    platform::gdi_flush();
    // The brush must be out of the context before it is deleted.
    platform::select_object(dc, old_brush);
    platform::select_object(dc, old_pen);
    platform::delete_object(brush);
    if (old_palette != 0) {
        platform::select_palette(dc, old_palette, false);
    }
    platform::release_dc(window, dc);
}

}  // namespace ocutrax::camera
