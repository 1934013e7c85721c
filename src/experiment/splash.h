// The splash window: shown for two seconds when the library is loaded where a window can be seen
// (the sdl backend; none under headless), with the library's picture and its version, kept above
// every other window, and closed early by Escape. The load waits for it, as the library's entry
// always has. The steps are apart so that tests can look at the window between them.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::experiment {

constexpr uint32_t splash_duration_ms = 2000;
constexpr char splash_title[] = "Ocutrax Developer's Kit DLL";

// Where the splash window goes on a desktop of the given size, for a picture of the given size:
// centred, one pixel larger than the picture each way.
platform::Rect splash_placement(int32_t desktop_width, int32_t desktop_height,
                                int32_t picture_width, int32_t picture_height);

// Creates and paints the splash window; false, with nothing left behind, when there is no
// splash (no window can be seen, or the backend cannot make one).
bool create_splash();
// Keeps it shown, above every other window, dispatching the thread's messages, until
// duration_ms have passed since start_ms on the library's clock or the window has been closed.
void hold_splash(uint32_t start_ms, uint32_t duration_ms);
// Destroys the window if it is still there, and its picture.
void remove_splash();
// The three, for the full duration: what the library's load does.
void show_splash();

// The splash window, none when it is not shown.
platform::WindowId splash_window();

}  // namespace ocutrax::experiment
