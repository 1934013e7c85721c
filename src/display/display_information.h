// The description of the display: screen size and depth, palette figures, the measured refresh
// rate and the system version, and whether the vertical retrace can be followed.
#pragma once

#include <functional>

#include "ocutrax/ocutrax.h"

namespace ocutrax::display {

const display_information& current_display_information();
void refresh_display_information(display_information* out);

bool retrace_available();
void set_retrace_available(bool available);

// One refresh measurement in Hz (0.0 without a high-resolution counter).
float measure_refresh_once();
// The measurement rule: up to 51 measurements, ending after 5 of at least 50 Hz; the best one
// wins unless it is below 50 Hz, in which case the system's figure is used and the retrace is
// marked unavailable. Returns the rate.
float measure_refresh(const std::function<float()>& measure, int system_refresh);

// windows_version from a system version.
int32_t windows_version_of(bool nt_family, int major, int minor);

}  // namespace ocutrax::display
