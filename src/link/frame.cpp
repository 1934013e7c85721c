/*
 * Reads the link state's atomics one at a time without taking the lock, and turns the first check
 * that applies into the call's return value.
 */
#include "link/frame.h"

#include "link/link_state.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

std::optional<int16_t> check_frame(const Frame& frame) {
    LinkState& s = link_state();
    if (frame.dummy_value && s.dummy_mode.load() != 0) {
        return frame.dummy_value;
    }
    // A level of -1 acts as 1: it stops tolerance 0, not tolerance 1.
    if (effective_quiet_level() > frame.quiet_tolerance) {
        return int16_t{0};
    }
    if (frame.closed_value && s.link_open.load() == 0) {
        return frame.closed_value;
    }
    if (frame.connection_needed && s.connection_state.load() == 0) {
        return int16_t{OCUTRAX_NOT_CONNECTED};
    }
    return std::nullopt;
}

}  // namespace ocutrax::link
