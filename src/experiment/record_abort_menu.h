// The record-abort menu: entered when the operator has interrupted a recording and the tracker
// shows its user menu. The experiment window is hidden, the display computer's keys drive the
// tracker's menus, the targets and the camera image are shown when the tracker shows them, and
// the loop ends with the operator's selection (or the terminate key, or the lost connection).
#pragma once

#include <cstdint>

namespace ocutrax::experiment {

// 1 or 2 for selections 2 and 3, 3 for selection 4, the terminate key or the lost connection.
int16_t run_record_abort_menu();

}  // namespace ocutrax::experiment
