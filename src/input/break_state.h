// The break state and the calibration exit request: the ways in which the application, a quit
// message or the operator (Ctrl+C held) tell the library's interactive loops to give up.
#pragma once

#include <cstdint>

namespace ocutrax::input {

void set_break_flag(int value);
int break_flag();
// True while the break flag is set or Ctrl+C is held down.
bool break_requested();
// The terminate code three reads in four, 0 on every fourth, counted over the process's life,
// so that loops that wait for an empty read still see one while the break lasts.
uint16_t break_read();

void request_calibration_exit();
int16_t calibration_exit_flag();
void clear_calibration_exit();

// terminal_break: ask the loops to end, and set or clear the break flag.
void set_terminal_break(bool assert_break);

}  // namespace ocutrax::input
