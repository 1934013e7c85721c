#include "input/key_reading.h"

#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_queue.h"
#include "input/pumps.h"
#include "platform/constants.h"
#include "platform/keyboard.h"
#include "platform/types.h"
#include "tracker/keys.h"

namespace ocutrax::input {

namespace {

// The next key as the key calls see it: while the break state lasts the terminate code (three
// reads in four), else the oldest queued key, or no key.
KeyEntry next_key() {
    if (break_requested()) {
        return KeyEntry{break_read(), 0};
    }
    KeyEntry e;
    return take_key(e) ? e : KeyEntry{no_key, 0};
}

}  // namespace

uint16_t read_key() {
    return next_key().code;
}

uint16_t get_key() {
    pump_messages(platform::no_window);
    return read_key();
}

uint16_t get_and_forward_key() {
    pump_messages(platform::no_window);
    const KeyEntry e = next_key();
    if (e.code != no_key && e.code != no_code && e.code != terminate_key) {
        tracker::send_keybutton(e.code, 0,
                                e.repeat ? tracker::state_repeated : tracker::state_pressed);
    }
    return e.code;
}

int16_t escape_held() {
    return platform::async_key_state(platform::vk::escape) < 0 ? 1 : 0;
}

}  // namespace ocutrax::input
