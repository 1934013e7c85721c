/*
 * Takes messages off the calling thread's queue and hands them to their windows. pump_messages
 * leaves it to the window procedures to queue keys, while pump_key_messages passes them to
 * process_key_message itself. Both report the break state after draining, and a quit message for
 * the registered window sets that state through the break flag and the calibration exit request.
 */
#include "input/pumps.h"

#include <atomic>

#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_queue.h"
#include "platform/constants.h"
#include "platform/messages.h"
#include "timing/clock.h"

namespace ocutrax::input {

namespace msg = platform::msg;

namespace {

// Read on every pass of a pump; written when the display adopts or releases its window.
std::atomic<platform::WindowId> quit_window{platform::no_window};

}  // namespace

void set_quit_window(platform::WindowId window) {
    quit_window.store(window);
}

platform::WindowId current_quit_window() {
    return quit_window.load();
}

uint16_t process_key_message(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message != msg::key_down && message != msg::character) {
        return 0;
    }
    uint16_t code = translate_key(message, wparam);
    if (code == no_key) {
        return no_code;
    }
    bool repeat = (static_cast<uint32_t>(lparam) & platform::key_bits::previous_state) != 0;
    queue_key(code, repeat ? 1 : 0);
    return code;
}

bool pump_messages(platform::WindowId dialog) {
    platform::Message m;
    while (platform::peek_message(m, {}, true)) {
        // A quit message for another window is dispatched like the rest without starting a break.
        // A matching one does not stop the loop either; the break shows in the return value.
        if (m.message == msg::quit && m.window == quit_window.load()) {
            set_break_flag(1);
            request_calibration_exit();
        }
        if (dialog != platform::no_window && platform::is_dialog_message(dialog, m)) {
            break;  // the rest waits for the next pass
        }
        platform::translate_message(m);
        platform::dispatch_message(m);
    }
    return break_requested();
}

bool pump_key_messages() {
    platform::Message m;
    // Translating a key-down posts its character message, which a later pass of this same loop
    // picks up and queues. That is how letters get their codes.
    while (platform::peek_message(m, {platform::no_window, msg::key_first, msg::key_last}, true)) {
        process_key_message(m.message, m.wparam, m.lparam);
        platform::translate_message(m);
        platform::dispatch_message(m);
    }
    return break_requested();
}

void pumped_delay(uint32_t milliseconds) {
    // The sum may wrap: 10 ms from 4294967290 ends at 4, and at 4294967295 the difference is still
    // 5. The wait must not exceed 2147483647 ms, as a longer one reads as already over.
    uint32_t end = timing::milliseconds() + milliseconds;
    for (;;) {
        uint32_t now = timing::milliseconds();
        // Compared as a difference so that the clock's wrap does not end the wait early.
        int32_t left = static_cast<int32_t>(end - now);
        if (left <= 0) {
            return;
        }
        // A pump pass lasts as long as the handlers it runs, so near the end only the clock is
        // polled.
        if (left > 20) {
            pump_messages(platform::no_window);
        }
    }
}

}  // namespace ocutrax::input
