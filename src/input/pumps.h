// The message pumps that keep the application's windows alive while the library waits, and the
// delay that pumps while it waits. They remove only the calling thread's messages.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::input {

// Passes a keyboard message to the key queue: 0 when it is neither a key-down nor a character,
// 1 when it gives no key code, else the code (which has been queued).
uint16_t process_key_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Every waiting message: quit messages for the experiment window start the break state; with a
// dialog, a message the dialog takes ends the pass. Returns break_pressed afterwards.
bool message_pump(platform::WindowId dialog);
// Only keyboard messages, each passed to the key queue, translated and dispatched.
bool key_message_pump();
// Waits the milliseconds, pumping messages except in the last 20 ms.
void pump_delay(uint32_t milliseconds);

}  // namespace ocutrax::input
