// The one-call start and end of an experiment's use of the tracker: open the link system with
// the standard data queue and connect (or run without a tracker, or only open the link),
// reporting any failure in the error box; and on the way out take the tracker offline, have it
// close its data file, disconnect and close the link system.
#pragma once

#include <cstdint>

namespace ocutrax::experiment {

// The data queue of the link system the connection routines open, in bytes.
constexpr uint16_t standard_queue_bytes = 30000;
// The pause before the disconnect, so that the tracker finishes closing its data file.
constexpr uint32_t close_pause_ms = 400;

// The text the error box shows for a failed connection attempt's result.
const char* connection_error_text(int16_t result);

// Mode 0 connects to the tracker, a positive mode runs without one, a negative mode opens only
// the link. 0, or -1 after the error has been shown; the link system stays open either way.
int16_t open_connection(int16_t mode);
// Does nothing unless open_connection opened the link system.
void close_connection();

}  // namespace ocutrax::experiment
