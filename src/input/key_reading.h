// Reading the display computer's keys as the application's key calls do: the break state first,
// then the key queue, with or without pumping the window messages first and forwarding the key
// to the tracker.
#pragma once

#include <cstdint>

namespace ocutrax::input {

// The terminate code while the break state lasts (three reads in four), else the oldest queued
// key, or 0 when none is queued.
uint16_t read_key();
// Pumps the window messages, then read_key.
uint16_t get_key();
// As get_key, and a real key is also sent to the tracker as pressed (or repeated).
uint16_t get_and_forward_key();
// 1 while Escape is held down.
int16_t escape_held();

}  // namespace ocutrax::input
