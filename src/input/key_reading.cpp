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

uint16_t read_key() {
    if (break_requested()) {
        return break_read();
    }
    KeyEntry e;
    return take_key(e) ? e.code : no_key;
}

uint16_t get_key() {
    pump_messages(platform::no_window);
    return read_key();
}

uint16_t get_and_forward_key() {
    pump_messages(platform::no_window);
    if (break_requested()) {
        return break_read();
    }
    KeyEntry e;
    if (!take_key(e)) {
        return no_key;
    }
    if (e.code == no_key || e.code == no_code || e.code == terminate_key) {
        return e.code;
    }
    tracker::send_keybutton(e.code, 0, e.repeat ? tracker::state_repeated : tracker::state_pressed);
    return e.code;
}

int16_t escape_held() {
    return platform::async_key_state(platform::vk::escape) < 0 ? 1 : 0;
}

}  // namespace ocutrax::input
