// What the SDL backend offers beyond the backend table: reading back what its window shows,
// for the tests that run it under a virtual X server; and its notices and alert sounds, which
// the table points to.
#pragma once

#include <cstdint>
#include <vector>

namespace ocutrax::platform::sdl {

// The window's pixels as 0x00RRGGBB, row by row from the top; false when no window is open.
bool read_window_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

// A message box with no parent; 1 (OK) once the user closes it, 0 when none could be shown.
int32_t show_notice(const char* text, const char* caption, uint32_t style);
// A short tone on the default audio device, queued so that the call returns at once.
void alert_sound(uint32_t kind);

}  // namespace ocutrax::platform::sdl
