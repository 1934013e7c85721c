// The calls that move the tracker between its modes (idle, setup), run a drift correction, and
// read back the calibration result, the target and the user's menu selection.
#pragma once

#include <cstdint>
#include <string>

namespace ocutrax::tracker {

// The position prescaler that dummy mode and a closed link report.
constexpr int16_t prescaler_default = 10;

// A 16-bit value in signed decimal, as the tracker reads numbers in command texts: a minus
// sign for a negative value, then the digits without leading zeros ("0" for zero).
std::string format_signed_decimal(int16_t value);

// The text of the command that places the drift-correction target at (x, y).
std::string drift_correction_target_command(int16_t x, int16_t y);

// Returns the tracker to idle ("set_idle_mode"); 0 in quiet mode. Fakes idle in dummy mode.
int16_t abort_to_idle();
// The offline switch: high priority, the tracker to idle, and a wait of up to 500 ms for the
// mode change (the wait's result).
int16_t go_offline();
// "setup_menu_mode", hiding any target first; fakes the setup menu in dummy mode.
int16_t start_setup();
int16_t accept_trigger();
// Places the drift-correction target at (x, y) and starts the drift correction.
int16_t driftcorr_start(int16_t x, int16_t y);
int16_t apply_driftcorr();
// The calibration result, taken once (1000 none pending, 27 with the link closed).
int16_t cal_result();
// Copies the calibration message (when a buffer is given); returns its length.
int16_t cal_message(char* buffer);
// The target's position (into the outputs given); 1 while it is shown, 0 otherwise.
int16_t target_check(int16_t* x, int16_t* y);
// The menu selection not yet read, or 0.
int16_t user_menu_selection();
// The position prescaler of the data stream (10 in dummy mode or with the link closed).
int16_t position_prescaler();

}  // namespace ocutrax::tracker
