// The exported keyboard and message-pump calls. Each checks its arguments and calls one internal
// function, inside the C guard.
#include "entry/c_boundary.h"
#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_queue.h"
#include "input/key_reading.h"
#include "input/pumps.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"

extern "C" {

using ocutrax::guarded;
using ocutrax::guarded_void;
namespace in = ocutrax::input;
namespace pl = ocutrax::platform;

// Only translates: nothing enters the key queue, and the third argument is unused. A message
// without a code gives 0 here, where process_key_messages tells an unmapped key (1) from a message
// of another kind (0).
OCUTRAX_API uint16_t translate_key_message(uint32_t message, uintptr_t wparam,
                                           intptr_t /*lparam*/) {
    return guarded<uint16_t>(0, [&] { return in::translate_key(message, wparam); });
}

OCUTRAX_API uint16_t process_key_messages(ocutrax_window /*window*/, uint32_t message,
                                          uintptr_t wparam, intptr_t lparam) {
    return guarded<uint16_t>(0, [&] { return in::process_key_message(message, wparam, lparam); });
}

OCUTRAX_API int16_t key_message_pump(void) {
    return guarded<int16_t>(0, [] { return static_cast<int16_t>(in::pump_key_messages()); });
}

OCUTRAX_API int16_t message_pump(ocutrax_window dialog) {
    return guarded<int16_t>(0, [&] {
        // A handle that fails the fit test is treated as no dialog, so the messages are still
        // pumped but none is offered to a dialog.
        const pl::WindowId d = pl::fits(dialog) ? pl::window_of(dialog) : pl::no_window;
        return static_cast<int16_t>(in::pump_messages(d));
    });
}

// Window procedures run on this thread during the wait, so the application's handlers may be
// entered before the call returns. A break does not shorten the wait.
OCUTRAX_API void pump_delay(uint32_t milliseconds) {
    guarded_void([&] { in::pumped_delay(milliseconds); });
}

OCUTRAX_API void flush_getkey_queue(void) {
    guarded_void([] { in::flush_keys(); });
}

// Does not pump, so a loop built on this call alone sees new keys only if something else fills the
// queue; getkey pumps first.
OCUTRAX_API uint16_t read_getkey_queue(void) {
    return guarded<uint16_t>(0, [] { return in::read_key(); });
}

OCUTRAX_API uint16_t getkey(void) {
    return guarded<uint16_t>(0, [] { return in::get_key(); });
}

OCUTRAX_API uint16_t echo_key(void) {
    return guarded<uint16_t>(0, [] { return in::get_and_forward_key(); });
}

OCUTRAX_API int16_t escape_pressed(void) {
    return guarded<int16_t>(0, [] { return in::escape_held(); });
}

OCUTRAX_API int16_t break_pressed(void) {
    return guarded<int16_t>(0, [] { return static_cast<int16_t>(in::break_requested()); });
}

// Passing 0 clears the break flag but still raises the calibration exit request, which stays set
// until clear_calibration_exit runs.
OCUTRAX_API void terminal_break(int16_t assert_break) {
    guarded_void([&] { in::set_terminal_break(assert_break != 0); });
}

OCUTRAX_API void exit_calibration(void) {
    guarded_void([] { in::request_calibration_exit(); });
}

}  // extern "C"
