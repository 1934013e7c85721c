// Real-time mode: the display computer's process raised to the real-time class for time-critical
// work, entered with a settling delay during which pending drawing is flushed, the application's
// windows are serviced and the link's newest sample is read once, so that the first time-critical
// pass does not pay for any of them. end_realtime_mode (high priority) leaves it.
#pragma once

#include <cstdint>

namespace ocutrax::experiment {

// The thread's level in the real-time class: the lowest of the extra levels that NT 5 and later
// accept there, and below normal on the systems before them, which lack those levels.
constexpr int realtime_thread_priority = -7;
constexpr int realtime_thread_priority_before_nt5 = -1;

// Raises the priority, then settles until delay_ms have passed since the call began (at least
// the two 20 ms pumped pauses of the raise). Returns the milliseconds since the call began.
uint32_t enter_realtime_mode(uint32_t delay_ms);

}  // namespace ocutrax::experiment
