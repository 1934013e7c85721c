// The library's one clock: milliseconds and microseconds since a zero point set at open or on
// request. It prefers the high-resolution counter and falls back to the millisecond tick.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::timing {

// Where the clock reads its time: the high-resolution counter's frequency (false when it is
// unavailable) and value, and the millisecond tick.
struct TimeSource {
    bool (*frequency)(int64_t* ticks_per_second);
    int64_t (*counter)();
    uint32_t (*tick)();
};
// Replaces the platform's sources (null puts them back), so that a test can run the clock, and
// every wait on it, on time it controls. The zero point is kept: a test resets the clock after.
void set_time_source(const TimeSource* source);

void reset_clock();
// The reset call of the interface: resets only when enable is set; always 0.
int16_t request_clock_reset(bool enable);
uint32_t milliseconds();
uint32_t microseconds();
// Milliseconds, with the microseconds within the millisecond, from one reading of the source.
uint32_t micro(micro_time* out);
// Waits by polling the clock; returns the milliseconds waited.
uint32_t delay(uint32_t ms);

// The time source's own microseconds, in 64 bits, which no reset moves (from the counter when
// there is one, else the millisecond tick, which counts the same time), and the zero point on
// that scale: a reading of the clock is source_microseconds() - zero_point_microseconds(), to
// the microsecond (to the millisecond while the clock reads the tick). What must outlive a reset
// (the estimate of the tracker's clock) is kept on this scale.
int64_t source_microseconds();
int64_t zero_point_microseconds();

}  // namespace ocutrax::timing
