/*
 * Times the connected tracker's silence from one atomic timestamp: the receive thread stores it,
 * and any thread may read it without the link lock.
 */
#include "link/tracker_silence.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"

namespace ocutrax::link {

namespace {

// On the clock's time source, which no reset of the library's clock moves.
std::atomic<int64_t> heard_at_us{0};

}  // namespace

void note_tracker_heard() {
    heard_at_us.store(timing::source_microseconds(), std::memory_order_relaxed);
}

int32_t tracker_silence_msec() {
    const LinkState& s = link_state();
    if (s.dummy_mode.load() != 0) {
        return 0;
    }
    if (s.link_open.load() == 0 || s.connection_state.load() == 0) {
        return OCUTRAX_NOT_CONNECTED;
    }
    const int64_t silent_us = timing::source_microseconds() - heard_at_us.load();
    // A packet noted while this runs can carry a later time than the clock reading above; that
    // counts as no silence.
    if (silent_us <= 0) {
        return 0;
    }
    // Rounds down: 1999 microseconds give 1.
    const int64_t ms = silent_us / 1000;
    return ms > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                    : static_cast<int32_t>(ms);
}

}  // namespace ocutrax::link
