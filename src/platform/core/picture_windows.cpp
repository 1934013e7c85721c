#include "platform/picture_windows.h"

#include <cstdlib>

#include "platform/core/backend.h"
#include "platform/display.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace {

// The backend that would show a picture window now. Before the display opens the choice is
// asked of the environment afresh rather than made once for the process, so that a look at it
// (at load) fixes nothing.
const DisplayBackend& backend_now() {
    if (display_is_open()) {
        return active_backend();
    }
    const char* setting = std::getenv("OCUTRAX_DISPLAY");
    return choose_backend(setting ? setting : "auto");
}

}  // namespace

bool can_show_picture_windows() {
    return backend_now().shows_windows;
}

void desktop_size(int32_t& width, int32_t& height) {
    if (!backend_now().desktop_size(width, height)) {
        const ScreenMode m = screen_mode();
        width = m.width;
        height = m.height;
    }
}

bool show_picture_window(WindowId window, const uint32_t* pixels, int32_t width, int32_t height,
                         bool raise) {
    Rect r;
    if (!can_show_picture_windows() || !window_rect(window, r) || pixels == nullptr || width <= 0 ||
        height <= 0) {
        return false;
    }
    DialogView view;
    view.window = window;
    view.kind = DialogKind::picture;
    view.title = window_title(window);
    view.picture = Frame{pixels, width, height, width};
    view.rect = r;
    view.raise = raise;
    return show_dialog(view);
}

void hide_picture_window(WindowId window) {
    hide_dialog(window);
}

}  // namespace ocutrax::platform
