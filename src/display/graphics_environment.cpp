/*
 * Holds the experiment window and the screen context that the other display code uses between
 * opening and closing the graphics. Opening refreshes the display information, brings the window
 * forward, and only then records the window, informs the input code, opens the display and creates
 * the context. Closing gives up the context first and closes the display last, since the steps
 * between still use the platform.
 */
#include "display/graphics_environment.h"

#include <atomic>
#include <vector>

#include "display/display_information.h"
#include "display/palette_record.h"
#include "entry/never_destroyed.h"
#include "input/break_state.h"
#include "input/pumps.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/palettes.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::display {

namespace {

struct Environment {
    // Read by the pumps on every pass; written only by init and close.
    std::atomic<platform::WindowId> window{platform::no_window};
    platform::DcId dc = 0;
    platform::ObjectId halftone = 0;
    platform::ObjectId replaced_palette = 0;
};

Environment& environment() {
    static NeverDestroyed<Environment> e;
    return *e;
}

// The earlier palette is selected back first, because a palette should not be deleted while a
// context has it selected. This needs the context, so it must run before the context is deleted.
void drop_halftone(Environment& e) {
    if (e.halftone) {
        platform::select_palette(e.dc, e.replaced_palette, false);
        platform::delete_object(e.halftone);
        e.halftone = 0;
        e.replaced_palette = 0;
    }
}

}  // namespace

platform::WindowId experiment_window() {
    return environment().window.load();
}
platform::DcId display_dc() {
    return environment().dc;
}

ocutrax_dc display_dc_handle() {
    return platform::handle_of_dc(display_dc());
}

int32_t release_display_dc() {
    return display_dc() != 0 ? 0 : -2;
}

platform::WindowId bring_window_forward(platform::WindowId window) {
    if (!platform::is_window(window)) {
        return platform::no_window;
    }
    if (!platform::is_enabled(window)) {
        platform::enable_window(window, true);
    }
    platform::bring_window_to_top(window);
    // Only a window that was hidden costs the delay, which gives it a chance to handle its
    // messages after being shown.
    if (!platform::is_visible(window)) {
        platform::show_window(window, true);
        input::pumped_delay(10);
    }
    return window;
}

// A failure leaves the recorded window and context as they were, but by then the display
// information has been refreshed and the calibration exit requested.
int16_t init_graphics(platform::WindowId window, display_information* information) {
    refresh_display_information(information);
    input::request_calibration_exit();
    platform::WindowId chosen =
        window != platform::no_window ? window : platform::foreground_window();
    if (bring_window_forward(chosen) == platform::no_window) {
        return -1;
    }
    Environment& e = environment();
    e.window.store(chosen);
    input::set_quit_window(chosen);
    input::set_break_flag(0);
    // The display opens here, with the experiment window, and not before.
    platform::open_display();
    // Opening again without closing replaces the context, so the old one and its halftone palette
    // are released here.
    if (e.dc) {
        drop_halftone(e);
        platform::delete_dc(e.dc);
    }
    e.dc = platform::create_display_dc();
    if (platform::is_palette_device()) {
        PaletteRecord record;
        // Besides filling the record, the capture updates the shared reference palette and free
        // range, which later colour placement relies on.
        capture_halftone_palette(&record);
        e.halftone = make_palette(0, record);
        e.replaced_palette = platform::select_palette(e.dc, e.halftone, false);
    }
    platform::gdi_flush();
    return 0;
}

// Also works when nothing was opened: the context part is skipped and the rest still runs. The
// break flag is left at 1 until the next successful opening sets it to 0.
void close_graphics() {
    Environment& e = environment();
    if (e.dc) {
        drop_halftone(e);
        platform::delete_dc(e.dc);
        e.dc = 0;
    }
    input::request_calibration_exit();
    e.window.store(platform::no_window);
    input::set_quit_window(platform::no_window);
    input::set_break_flag(1);
    platform::gdi_flush();
    platform::close_display();
}

}  // namespace ocutrax::display
