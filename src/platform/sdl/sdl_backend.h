// What the SDL backend offers beyond the backend table: reading back what its window shows,
// for the tests that run it under a virtual X server.
#pragma once

#include <cstdint>
#include <vector>

namespace ocutrax::platform::sdl {

// The window's pixels as 0x00RRGGBB, row by row from the top; false when no window is open.
bool read_window_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

}  // namespace ocutrax::platform::sdl
