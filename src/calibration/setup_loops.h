// The three loops that keep the subject's display in step with the tracker while its operator
// sets it up: the setup menu followed through camera image, calibration, validation and drift
// correction; the targets of one calibration, validation or drift correction drawn and erased as
// the tracker moves them; and one drift correction at a given point. Each reads the display
// computer's keyboard and forwards its keys to the tracker, plays the feedback sounds, draws
// through the calibration display, and returns when the tracker leaves the state it serves, on
// the break state, on an exit request, or on the terminate key. They run on the thread that owns
// the experiment window.
#pragma once

#include <cstdint>

namespace ocutrax::calibration {

// Follows the tracker through its setup menu until it leaves it: 0 when setup ended, 27 when a
// break, an exit request or the lost link stopped it (the tracker is then put offline), 0x7FFF
// for the terminate key (the calibration display stays set up), -1 without a connection.
int16_t follow_tracker_setup();

// Shows the targets of the tracker's target mode until it leaves that mode: the last
// calibration result read (1000 when none came), 0x7FFF for the terminate key, -1 when the link
// is lost or the break state ends it (the display is then left as it is).
int16_t show_targets();

// One drift correction at (x, y), display coordinates: the target drawn when draw is set, and,
// when allow_setup is set, the setup menu after an Escape. The tracker's result (its correction
// applied unless it failed), 27 aborted with Escape, -1 when the tracker did not start or a
// break or exit request ended it, 0x7FFF for the terminate key, 0 without a connection.
int16_t run_drift_correction(int16_t x, int16_t y, bool draw, bool allow_setup);

}  // namespace ocutrax::calibration
