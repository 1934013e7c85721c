// The exported key and button calls.
#include "entry/c_boundary.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "tracker/keys.h"

using namespace ocutrax;

namespace {
// The one in keys.cpp is in an unnamed namespace and cannot be reached from here.
bool link_is_open() {
    return link::link_state().link_open.load() != 0;
}
}  // namespace

extern "C" {

int16_t ocutrax_send_keybutton(uint16_t code, uint16_t modifier, int8_t state) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return tracker::send_keybutton(code, modifier, state); });
}

int16_t ocutrax_flush_keybuttons(int16_t queue_buttons) {
    // Any nonzero value, negative ones included, turns button queueing on.
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return tracker::flush_keybuttons(queue_buttons != 0); });
}

uint16_t ocutrax_read_keybutton(uint16_t* modifier, int16_t* state, uint16_t* extra,
                                uint32_t* time) {
    return guarded<uint16_t>(0, [&] {
        // Leaves before the outputs are touched, so a closed link changes none of the caller's
        // variables.
        if (!link_is_open()) {
            return uint16_t{0};
        }
        tracker::KeyButtonDetails d;
        // On an empty queue the code is 0, yet the outputs given are still written, with the
        // previous event's details.
        uint16_t code = tracker::read_keybutton(d);
        if (modifier) {
            *modifier = d.modifier;
        }
        if (state) {
            *state = d.state;
        }
        if (extra) {
            *extra = d.extra;
        }
        if (time) {
            *time = d.time;
        }
        return code;
    });
}

uint16_t ocutrax_button_states(void) {
    return guarded<uint16_t>(
        0, [] { return link_is_open() ? tracker::button_states() : uint16_t{0}; });
}

uint16_t ocutrax_last_button_press(uint32_t* time) {
    // A successful call uses up the press, so a second one gives 0 until another button goes down.
    // With the link closed the press is not used up and the time is not written.
    return guarded<uint16_t>(
        0, [&] { return link_is_open() ? tracker::last_button_press(time) : uint16_t{0}; });
}

}  // extern "C"
