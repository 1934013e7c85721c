// The message pumps that keep the application's windows alive while the library waits, and the
// delay that pumps while it waits. They remove only the calling thread's messages.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::input {

// The window whose quit messages start the break state: the experiment window, which the
// display hands over when it adopts it and takes back (none) when it releases it.
void set_quit_window(platform::WindowId window);
platform::WindowId current_quit_window();

// Passes a keyboard message to the key queue: 0 when it is neither a key-down nor a character,
// 1 when it gives no key code, else the code (which has been queued).
uint16_t process_key_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Every waiting message: quit messages for the experiment window start the break state; with a
// dialog, a message the dialog takes ends the pass. Returns break_pressed afterwards.
bool pump_messages(platform::WindowId dialog);
// Only keyboard messages, each passed to the key queue, translated and dispatched.
bool pump_key_messages();
// Waits the milliseconds, pumping messages except in the last 20 ms.
void pumped_delay(uint32_t milliseconds);

}  // namespace ocutrax::input
