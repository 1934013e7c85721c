// Clock alignment: the tracker's clock estimated against the library's, from time requests of
// its own, on request or in the background while connected; and times converted between the
// two clocks.
//
// It never disturbs the application's own time requests: its requests take their numbers from
// the link's one request counter, like every request, but it records them only for itself
// (never as the link's outstanding time request), and it takes its answers through a reply
// watcher, after the link has matched each answer against the application's request. So
// ocutrax_read_time keeps giving the answer to the application's last ocutrax_request_time,
// and an answer the service waits for can never be one the application waits for.
//
// Display times in the calls are the library's clock in milliseconds (as current_micro gives
// them: msec + usec / 1000); tracker times are the tracker's clock in milliseconds, modulo 2^32
// as its packets carry them, with the fraction of a millisecond.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::tracker {

// Aligns now with this many time requests (1 to OCUTRAX_MAX_CLOCK_EXCHANGES); result may be
// null. 0 aligned (also in dummy mode: the identity; and at quiet level 2 or more: nothing sent,
// the estimate as it was); 1000 no answer (the last good estimate kept); -100 not connected or
// the link system closed; a socket error number.
int16_t align_clocks(uint16_t exchanges, ocutrax_clock_estimate* result);
// The estimate now, with its age: 0 held (or dummy mode), 1000 none yet.
int16_t read_clock_estimate(ocutrax_clock_estimate* out);
// Conversions on the estimate: 0 converted, 1000 no estimate yet.
int16_t tracker_time_of(double display_ms, double* tracker_ms);
int16_t display_time_of(double tracker_ms, double* display_ms);
int16_t tracker_time_now(double* tracker_ms);
// The background alignment: every interval, one alignment of so many exchanges while a tracker
// is connected. Starting it again changes its settings. 0 started (in dummy mode: nothing to
// run), -100 with the link system closed. Closing the link system stops it.
int16_t start_background_alignment(uint32_t interval_ms, uint16_t exchanges);
int16_t stop_background_alignment();

}  // namespace ocutrax::tracker
