#include "calibration/cal_display.h"

#include "calibration/cal_colors.h"
#include "calibration/cal_hooks.h"
#include "display/display_information.h"
#include "display/display_palette.h"
#include "display/graphics_environment.h"
#include "display/window_drawing.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/notice.h"
#include "platform/palettes.h"
#include "platform/windows.h"

namespace ocutrax::calibration {

namespace {

struct DisplayState {
    int32_t target_radius = 8;
    int32_t inner_radius = 2;
    TargetPosition shown;
    bool library_draws = true;
};

DisplayState& state() {
    // Plain values: nothing to destroy.
    static DisplayState s;
    return s;
}

// The experiment window's device context for as long as this lives.
class WindowContext {
  public:
    explicit WindowContext(platform::WindowId window)
        : window_(window), dc_(platform::get_dc(window)) {}
    ~WindowContext() { platform::release_dc(window_, dc_); }
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    platform::DcId dc() const { return dc_; }
    ocutrax_dc handle() const { return platform::handle_of_dc(dc_); }

  private:
    platform::WindowId window_;
    platform::DcId dc_;
};

// The display palette selected into a context and realised, on a screen that has one, so that
// palette-relative colours draw in their own entries; the context's palette is put back after.
class DisplayPaletteSelected {
  public:
    explicit DisplayPaletteSelected(platform::DcId dc) : dc_(dc) {
        const platform::ObjectId palette = display::update_display_palette();
        if (palette != 0) {
            previous_ = platform::select_palette(dc, palette, false);
            platform::realize_palette(dc);
            selected_ = true;
        }
    }
    ~DisplayPaletteSelected() {
        if (selected_) {
            platform::select_palette(dc_, previous_, false);
        }
    }
    DisplayPaletteSelected(const DisplayPaletteSelected&) = delete;
    DisplayPaletteSelected& operator=(const DisplayPaletteSelected&) = delete;

  private:
    platform::DcId dc_;
    platform::ObjectId previous_ = 0;
    bool selected_ = false;
};

enum class Shape { rectangle, ellipse };

// One shape filled with a solid brush of the colour and outlined by the null pen (so that it is
// one pixel smaller than its box on the right and at the bottom); brush and pen put back after.
void fill_shape(platform::DcId dc, Shape shape, uint32_t colour, int32_t left, int32_t top,
                int32_t right, int32_t bottom) {
    const platform::ObjectId brush = platform::create_solid_brush(colour);
    const platform::ObjectId old_brush = platform::select_object(dc, brush);
    const platform::ObjectId old_pen = platform::select_object(dc, platform::null_pen());
    if (shape == Shape::ellipse) {
        platform::ellipse(dc, left, top, right, bottom);
    } else {
        platform::rectangle(dc, left, top, right, bottom);
    }
    platform::select_object(dc, old_brush);
    platform::select_object(dc, old_pen);
    platform::delete_object(brush);
}

uint32_t target_colour() {
    return drawing_colour(display::display_palette().target);
}
uint32_t background_colour() {
    return drawing_colour(display::display_palette().background);
}

bool hook_did(int16_t result) {
    return result != 0;
}

// The frame the clearing and the erasing share: the window's context; while a setup hook has
// the display, its hook alone (whatever it answers); otherwise the display palette selected and
// the library's fill with the background colour, unless the hook says it did the step.
template <typename Fill>
void background_step(platform::WindowId window, ocutrax_cal_dc_hook hook, Fill fill) {
    WindowContext context(window);
    if (!state().library_draws) {
        if (hook != nullptr) {
            hook(context.handle());
        }
        return;
    }
    DisplayPaletteSelected palette(context.dc());
    if (hook == nullptr || !hook_did(hook(context.handle()))) {
        fill(context.dc());
        platform::gdi_flush();
    }
}

}  // namespace

TargetPosition shown_target() {
    return state().shown;
}
bool library_draws() {
    return state().library_draws;
}
int32_t target_radius() {
    return state().target_radius;
}
int32_t inner_radius() {
    return state().inner_radius;
}

bool set_target_size(uint16_t diameter, uint16_t hole) {
    const int32_t radius = (int32_t{diameter} + 1) / 2;
    const int32_t inner = (int32_t{hole} + 1) / 2;
    // A target that cannot be seen (no size, or a hole that covers it), or one whose size a
    // signed 16-bit coordinate cannot span, is refused.
    if (diameter == 0 || diameter > 32767 || inner >= radius) {
        return false;
    }
    state().target_radius = radius;
    state().inner_radius = inner;
    return true;
}

int16_t setup_cal_display() {
    DisplayState& s = state();
    if (display::bring_window_forward(display::experiment_window()) == platform::no_window) {
        platform::alert_sound(platform::alert_kind::exclamation);
        platform::show_notice(
            "No valid calibration window.", "Calibration Error",
            platform::notice_style::task_modal | platform::notice_style::exclamation);
        return -1;
    }
    const ocutrax_cal_hook hook = hooks().setup.get();
    const int16_t r = hook != nullptr ? hook() : int16_t{0};
    s.library_draws = false;
    if (r == -1) {
        return -1;
    }
    if (r == 0) {
        s.library_draws = true;
        display::map_display_palette();
        clear_cal_display();
    }
    return 0;
}

void clear_cal_display() {
    const platform::WindowId window = display::experiment_window();
    if (!platform::is_window(window)) {
        return;
    }
    background_step(window, hooks().clear.get(), [](platform::DcId dc) {
        const display_information& info = display::current_display_information();
        // + 2: the null pen leaves the right and bottom edges out.
        fill_shape(dc, Shape::rectangle, background_colour(), info.left, info.top, info.right + 2,
                   info.bottom + 2);
    });
    state().shown = TargetPosition{};
}

void draw_cal_target(int16_t x, int16_t y) {
    const platform::WindowId window = display::experiment_window();
    if (x == no_target || y == no_target || !platform::is_window(window)) {
        return;
    }
    DisplayState& s = state();
    s.shown = TargetPosition{x, y};
    WindowContext context(window);
    const ocutrax_draw_target_hook hook = hooks().draw.get();
    if (!s.library_draws) {
        if (hook != nullptr) {
            hook(context.handle(), &x, &y);
        }
        return;
    }
    DisplayPaletteSelected palette(context.dc());
    if (hook != nullptr && hook_did(hook(context.handle(), &x, &y))) {
        return;
    }
    // Where the hook left the target is where it is drawn, and so what the erase covers.
    s.shown = TargetPosition{x, y};
    int32_t cx = x;
    int32_t cy = y;
    platform::screen_to_client(window, cx, cy);
    const int32_t r = s.target_radius;
    const int32_t h = s.inner_radius;
    fill_shape(context.dc(), Shape::ellipse, target_colour(), cx - r, cy - r, cx + r + 1,
               cy + r + 1);
    fill_shape(context.dc(), Shape::ellipse, background_colour(), cx - h, cy - h, cx + h + 1,
               cy + h + 1);
    // Shown at once: the screen is presented only when drawing is flushed.
    platform::gdi_flush();
}

void erase_cal_target() {
    const platform::WindowId window = display::experiment_window();
    DisplayState& s = state();
    if (!platform::is_window(window) || s.shown.x == no_target || s.shown.y == no_target) {
        return;
    }
    background_step(window, hooks().erase.get(), [&](platform::DcId dc) {
        int32_t cx = s.shown.x;
        int32_t cy = s.shown.y;
        platform::screen_to_client(window, cx, cy);
        const int32_t r = s.target_radius;
        fill_shape(dc, Shape::rectangle, background_colour(), cx - r - 2, cy - r - 2, cx + r + 2,
                   cy + r + 2);
    });
    s.shown = TargetPosition{};
}

void exit_cal_display() {
    const ocutrax_cal_hook hook = hooks().exit.get();
    if (hook != nullptr && hook_did(hook())) {
        return;
    }
    if (state().library_draws) {
        clear_cal_display();
        display::restore_system_palette();
    }
}

int16_t hide_for_record_abort() {
    const ocutrax_cal_hook hook = hooks().record_abort_hide.get();
    if (hook != nullptr) {
        const int16_t r = hook();
        if (hook_did(r)) {
            return r;
        }
    }
    display::fill_window(display::bring_window_forward(display::experiment_window()),
                         display::display_palette().background.colour);
    return 0;
}

}  // namespace ocutrax::calibration
