// The library's one clock: milliseconds and microseconds since a zero point set at open or on
// request. It prefers the high-resolution counter and falls back to the millisecond tick.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::timing {

void reset_clock();
uint32_t milliseconds();
uint32_t microseconds();
// Milliseconds, with the microseconds within the millisecond, from one reading of the source.
uint32_t micro(micro_time* out);
// Waits by polling the clock; returns the milliseconds waited.
uint32_t delay(uint32_t ms);

}  // namespace ocutrax::timing
