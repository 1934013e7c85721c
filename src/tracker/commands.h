// Commands to the tracker: a line of its command language sent in a request and answered with a
// result code. One command is outstanding at a time; its number is recorded together with its
// send, so that the answer is matched however soon it arrives.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace ocutrax::tracker {

// How long the formatted command call (and the library's own commands sent the same way) waits
// for the result.
constexpr uint32_t formatted_command_timeout_ms = 1000;

// 0 sent (or refused by dummy or quiet mode, or a null text), -3 text too long, -100 not
// connected, or a socket error number. Sets the command result to 1000 and clears the
// mode-ready flag first, whatever then happens.
int16_t send_command(const char* text);
// 1000 pending, 0 accepted, the tracker's negated code; 0 in dummy mode, -100 link closed.
int16_t command_result();
// Sends and polls the result for up to timeout_ms: the result, or 1000 when none came in time.
// The text must be given (the exported call refuses a missing one).
int16_t timed_command(uint32_t timeout_ms, const char* text);
// Formats the command (a text that would be cut is longer than any command and refused with -3)
// and runs it with a time-out of a second; -1 for a format that cannot be converted.
int16_t command_vprintf(const char* format, va_list args);

}  // namespace ocutrax::tracker
