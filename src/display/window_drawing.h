// Drawing on the experiment window that the library does itself: clearing a window to a colour
// and waiting until queued drawing has reached the screen.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::display {

void fill_window(platform::WindowId window, uint32_t colour);
void flush_drawing(platform::WindowId window);

}  // namespace ocutrax::display
