/*
 * Stateless wrappers that put input, link and tracker calls into the loops' terms.
 */
#include "calibration/loop_keys.h"

#include "input/break_state.h"
#include "input/key_reading.h"
#include "link/connection.h"
#include "tracker/keys.h"

namespace ocutrax::calibration {

void drain_keys() {
    // A no_code read (1) is discarded too and does not end the draining.
    while (input::get_key() != loop_key::none) {
    }
}

void forward_key(uint16_t code) {
    tracker::send_keybutton(code, 0, tracker::state_pressed);
}

Connection connection() {
    const int16_t c = link::is_connected();
    // Only the sign counts: -1 gives dummy, 2 gives tracker.
    return c == 0 ? Connection::none : c < 0 ? Connection::dummy : Connection::tracker;
}

bool break_state() {
    return input::break_requested();
}

}  // namespace ocutrax::calibration
