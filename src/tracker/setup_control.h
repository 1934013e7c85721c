// The calls that move the tracker between its modes (idle, setup), run a drift correction, and
// read back the calibration result, the target and the user's menu selection.
#pragma once

#include <cstdint>
#include <string>

namespace ocutrax::tracker {

// A 16-bit value in signed decimal, as the tracker reads numbers in command texts: a minus
// sign for a negative value, then the digits without leading zeros ("0" for zero).
std::string format_signed_decimal(int16_t value);

// The text of the command that places the drift-correction target at (x, y).
std::string drift_correction_target_command(int16_t x, int16_t y);

// Returns the tracker to idle ("set_idle_mode"); 0 in quiet mode. Fakes idle in dummy mode.
int16_t abort_to_idle();

}  // namespace ocutrax::tracker
