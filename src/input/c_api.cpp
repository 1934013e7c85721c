// The exported keyboard and message-pump calls.
#include "display/graphics_environment.h"
#include "entry/c_boundary.h"
#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_queue.h"
#include "input/pumps.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/handles.h"
#include "platform/keyboard.h"
#include "tracker/keys.h"

using namespace ocutrax;

extern "C" {

uint16_t translate_key_message(uint32_t message, uintptr_t wparam, intptr_t /*lparam*/) {
    return guarded<uint16_t>(0, [&] { return input::translate_key(message, wparam); });
}

uint16_t process_key_messages(ocutrax_window /*window*/, uint32_t message, uintptr_t wparam,
                              intptr_t lparam) {
    return guarded<uint16_t>(0,
                             [&] { return input::process_key_message(message, wparam, lparam); });
}

int16_t key_message_pump(void) {
    return guarded<int16_t>(0, [] { return static_cast<int16_t>(input::key_message_pump()); });
}

int16_t message_pump(ocutrax_window dialog) {
    return guarded<int16_t>(0, [&] {
        platform::WindowId d = platform::fits(dialog) ? platform::window_of(dialog) : 0;
        return static_cast<int16_t>(input::message_pump(d));
    });
}

void pump_delay(uint32_t milliseconds) {
    guarded_void([&] { input::pump_delay(milliseconds); });
}

void flush_getkey_queue(void) {
    guarded_void([] { input::flush_keys(); });
}

uint16_t read_getkey_queue(void) {
    return guarded<uint16_t>(0, [] {
        if (input::break_pressed()) {
            return input::break_read();
        }
        input::KeyEntry e;
        return input::take_key(e) ? e.code : input::no_key;
    });
}

uint16_t getkey(void) {
    return guarded<uint16_t>(0, [] {
        input::message_pump(platform::no_window);
        return read_getkey_queue();
    });
}

uint16_t echo_key(void) {
    return guarded<uint16_t>(0, [] {
        input::message_pump(platform::no_window);
        if (input::break_pressed()) {
            return input::break_read();
        }
        input::KeyEntry e;
        if (!input::take_key(e)) {
            return input::no_key;
        }
        if (e.code == input::no_key || e.code == input::no_code || e.code == input::terminate_key) {
            return e.code;
        }
        tracker::send_keybutton(e.code, 0,
                                e.repeat ? tracker::state_repeated : tracker::state_pressed);
        return e.code;
    });
}

int16_t escape_pressed(void) {
    return guarded<int16_t>(0, [] {
        return static_cast<int16_t>(platform::async_key_state(platform::vk::escape) < 0 ? 1 : 0);
    });
}

int16_t break_pressed(void) {
    return guarded<int16_t>(0, [] { return static_cast<int16_t>(input::break_pressed()); });
}

void terminal_break(int16_t assert_break) {
    guarded_void([&] { input::terminal_break(assert_break != 0); });
}

void exit_calibration(void) {
    guarded_void([] { input::exit_calibration(); });
}

}  // extern "C"
