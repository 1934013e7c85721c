// The calibration display in the experiment window: set up and ended, cleared to the background
// colour, a target drawn where the tracker asks and erased again, each step left to its hook
// when the experiment program set one. The setup, calibration and drift-correction loops call
// these steps (and cal_sound, cal_sounds.h); the camera display shares the clearing and the
// palette; the record-abort menu calls the hiding step. All run on the thread that owns the
// experiment window, without locks.
#pragma once

#include <cstdint>

namespace ocutrax::calibration {

// A target position's coordinate that means "no target".
constexpr int16_t no_target = -32768;

struct TargetPosition {
    int16_t x = no_target;
    int16_t y = no_target;
};

// Brings the experiment window forward and lets the setup hook take the display over; when it
// does not, lays out the display palette and clears. 0, or -1: no experiment window (after the
// warning box) or the hook failed.
int16_t setup_cal_display();
// Clears the experiment window to the background colour; forgets the target shown.
void clear_cal_display();
// Draws the target at (x, y), screen coordinates; nothing for a coordinate of no_target.
void draw_cal_target(int16_t x, int16_t y);
// Covers the target last drawn with the background colour.
void erase_cal_target();
// Ends the display: clears it and gives the system its palette back.
void exit_cal_display();
// Hides the experiment window's contents when the operator aborts a recording: the hook's
// result when it did the step, else 0 after clearing the window to the background colour.
int16_t hide_for_record_abort();

// The target's size, as set_target_size gives it: false (nothing changed) for a diameter of 0
// or above 32767, or for a hole as large as the target.
bool set_target_size(uint16_t diameter, uint16_t hole);

// What the display state says, for the loops and for tests.
TargetPosition shown_target();
bool library_draws();
int32_t target_radius();
int32_t inner_radius();

}  // namespace ocutrax::calibration
