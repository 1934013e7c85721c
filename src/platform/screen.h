// The screen the library draws on: its size, depth and refresh rate (settable, so that tests
// and demos can play any display), its simulated vertical retrace, and pictures of it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/surface.h"
#include "platform/types.h"

namespace ocutrax::platform {

struct ScreenMode {
    int32_t width = 1024;
    int32_t height = 768;
    int bits = 32;  // 8 (a palette device), 16, 24 or 32
    double refresh_hz = 60.0;
};

ScreenMode screen_mode();
// Replaces the screen with a cleared one in the new mode; the system palette starts over with
// the static colours. False (nothing changed) for a mode that cannot be made.
bool set_screen_mode(const ScreenMode& mode);
bool is_palette_device();

// The vertical retrace as the display backend in use reports it; retrace_supported is false when
// the backend has no source for it (retrace_in_progress is then always false).
bool retrace_in_progress();
bool retrace_supported();
// The screen's simulated retrace, which follows its refresh rate: the screen is in retrace for
// the first twentieth of each frame. It is what the headless backend reports.
bool simulated_retrace();
// The same rule at a given time: nanoseconds since the screen's frames began.
bool in_vertical_retrace_at(int64_t nanoseconds);

// Colour of one screen pixel (invalid_colour outside the screen).
Colour screen_pixel(int32_t x, int32_t y);
// Writes a PNG of the window's rectangle of the screen (or the whole screen for no window).
// Returns false, with nothing left behind, when the window is unknown or the file cannot be
// written.
bool save_png(WindowId window, const std::string& path);

}  // namespace ocutrax::platform
