// Windows that show a picture of their own above every other window (the library's splash): a
// window of the window system, whose messages go to its procedure like any other's, shown by
// the display backend as a borderless window of its own on the desktop, whose keyboard and mouse
// come back to it. Only a backend that shows windows to a person shows them; under headless
// nobody would see one, so none is shown.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::platform {

// Whether a picture window would be seen: the backend in use shows windows (before the display
// opens, the one OCUTRAX_DISPLAY asks for now; asking chooses nothing and opens nothing).
bool can_show_picture_windows();
// The size of the desktop picture windows are placed on: the backend's real screen, or the
// library's screen when the backend has none.
void desktop_size(int32_t& width, int32_t& height);
// Shows the window's picture (0x00RRGGBB, rows from the top) at the window's place, or brings
// it up to date; with raise, above every other window again. False when it cannot be shown.
bool show_picture_window(WindowId window, const uint32_t* pixels, int32_t width, int32_t height,
                         bool raise);
void hide_picture_window(WindowId window);

}  // namespace ocutrax::platform
