// The display: the backend that shows the screen to a person and brings a person's input in.
// It is chosen once, from OCUTRAX_DISPLAY = headless | sdl | auto (auto, the default: sdl when a
// display is named, else headless), without opening anything. It opens when the experiment
// window is adopted and closes when graphics close or the library unloads; until it opens,
// drawing still goes to the in-memory screen and nothing is shown. Peeking at messages,
// querying the retrace, notices and sounds never open it.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::platform {

// Opens the chosen backend's screen window (headless when it cannot open one); the whole screen
// is shown on the next present. True once a backend is open; opening an open display does
// nothing more.
bool open_display();
// Closes the backend's screen window; the screen goes on being drawn in memory.
void close_display();
bool display_is_open();
// The name of the backend in use: the open one, else the chosen one.
const char* display_name();

// Shows what was drawn on the screen since the last present (what GdiFlush leads to).
void present_screen();
// Lets the backend deliver its input; peek_message calls it.
void pump_backend_input();

// What the last present showed, for tests and benchmarks: how many presents have shown
// anything, the region the last one copied, and a pixel of the picture handed to the backend
// (0x00RRGGBB; invalid_colour outside it or before the first present).
struct PresentRecord {
    uint64_t presents = 0;
    Rect changed;
};
PresentRecord last_present();
Colour presented_pixel(int32_t x, int32_t y);

}  // namespace ocutrax::platform
