// The keyboard and connection as the setup, target and drift-correction loops read them.
#pragma once

#include <cstdint>

namespace ocutrax::calibration {

// The key codes the loops act on (the rest go to the tracker).
namespace loop_key {
constexpr uint16_t none = 0;
constexpr uint16_t no_code = 1;  // a keyboard message that gave no code: as no key
constexpr uint16_t escape = 27;
constexpr uint16_t space = 32;
}  // namespace loop_key

// Reads keys until none is left, so that keys typed before a loop began do not act in it (the
// break state's reads give an empty one every fourth read, so this ends then too).
void drain_keys();
// Sends a key to the tracker as pressed, as if typed at its own keyboard.
void forward_key(uint16_t code);

// The connection as the loops tell it: none, dummy mode (no tracker, its modes faked), or a
// tracker connected (or listened to).
enum class Connection { none, dummy, tracker };
Connection connection();

// The break state: the break flag, or Ctrl+C held.
bool break_state();

}  // namespace ocutrax::calibration
