// The samples and events of a data packet in words, for the log (--log-data): one line each,
// with positions in display pixels and times in the tracker's milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "tracker_sim.h"

namespace ocutrax_sim {

// position_prescaler: what the packet's gaze values are multiplied by (10, or 1 on a large
// display).
std::string describe_sample(const SentSample& sample, std::uint16_t position_prescaler);
std::string describe_event(const SentEvent& event, std::uint16_t position_prescaler);

}  // namespace ocutrax_sim
