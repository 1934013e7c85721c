// The gaze-contingent window: one picture (the window bitmap) shown inside a window that follows
// the subject's gaze over a target window, another (the background bitmap) everywhere else. The
// program draws both pictures to cover the target window; the library copies from them at the
// target window's own coordinates only the strips that a move changes. Everything is clipped to
// the part of the target window that lies on the screen, so no size or position, however far
// off, draws outside it or overflows. Runs on the thread that draws the experiment, like every
// display of the library.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::gaze_window {

// A gaze coordinate that hides the window.
constexpr int32_t hidden = -32768;

struct Settings {
    int32_t width = 90;   // negative: the window spans the full rectangle across
    int32_t height = 75;  // negative: it spans the full rectangle down
    platform::ObjectId window_bitmap = 0;
    platform::ObjectId background_bitmap = 0;
    platform::WindowId target = platform::no_window;
    // Taken to show the window picture when drawing starts (inclusive edges), and the span of a
    // negative width or height.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool erase_first = true;  // the old window is erased before the new one is drawn
    int32_t dead_band = 0;    // pixels; a negative band is taken as 0
};

// Starts afresh with the settings; draws nothing.
void initialize(const Settings& settings);
// Moves the window to the gaze position (target window coordinates), or hides it when either
// coordinate is `hidden`; returns once the change is on the screen.
void redraw(int32_t x, int32_t y);

}  // namespace ocutrax::gaze_window
