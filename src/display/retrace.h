// Synchronising with the display's vertical retrace.
#pragma once

namespace ocutrax::display {

bool in_retrace();
// Returns at the start of the next retrace, never inside one already running, after at most
// about 100 ms; at once when the retrace is unavailable.
void wait_for_refresh();

}  // namespace ocutrax::display
