// The system's colours: the colour of each part of the desktop's windows by its number (0 the
// scroll bar, 5 a window's background, 15 a button's face ... 30 the menu bar), as the system's
// colour query gives them. They start as a standard desktop's and may be changed, as a user
// would in the system's settings (a test does, to show that a colour is read when it is asked
// for). Safe from any thread.
#pragma once

#include "platform/types.h"

namespace ocutrax::platform {

constexpr int system_colour_count = 31;

// The colour of that part; 0 (black) for a number with no colour, as the system answers.
Colour system_colour(int index);
// False, with nothing changed, for a number with no colour.
bool set_system_colour(int index, Colour colour);

}  // namespace ocutrax::platform
