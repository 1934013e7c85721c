// The two time sources of the clock: a high-resolution counter (CLOCK_MONOTONIC in nanoseconds,
// in the role of the performance counter) and a millisecond tick from the same clock (in the
// role of the multimedia timer).
#pragma once

#include <cstdint>

namespace ocutrax::platform {

// The counter's frequency in ticks per second; false when the counter is unavailable, which is
// the case when OCUTRAX_NO_PERFORMANCE_COUNTER=1 is set or a test has switched it off.
bool performance_frequency(int64_t* frequency);
int64_t performance_counter();
uint32_t tick_milliseconds();

// Test switch: makes the counter unavailable so that the millisecond fallback runs.
void set_performance_counter_available(bool available);
// Test switch: adds an offset in ticks to every counter reading.
void set_counter_offset_for_testing(int64_t ticks);

}  // namespace ocutrax::platform
