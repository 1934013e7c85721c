// The keyboard: the state of every virtual key (what GetAsyncKeyState reads), the character a
// key types with the shift state, and the calls with which tests (and the SDL backend) press and
// release keys. A press posts the key-down message a keyboard would produce to the thread of the
// foreground window (or to the calling thread when no window is in front); translate_message
// turns it into the character message.
#pragma once

#include <cstdint>

namespace ocutrax::platform {

// Bit 15 set while the key is down, as GetAsyncKeyState reports it.
int16_t async_key_state(uint32_t virtual_key);
bool key_is_down(uint32_t virtual_key);
// The Shift, Ctrl and Alt keys down now, as modifier bits (types.h).
uint8_t held_modifiers();

// The character the key types with the given modifiers, 0 when it types none.
uint8_t key_character(uint32_t virtual_key, bool shift, bool control);

// Key-down (with the previous-state bit when the key is already down: an auto-repeat).
void press_key(uint32_t virtual_key);
// Key-up with the transition and previous-state bits.
void release_key(uint32_t virtual_key);
// Press then release.
void tap_key(uint32_t virtual_key);
// Changes the key-state table only, without messages: a key held down while nothing pumps.
void set_key_held(uint32_t virtual_key, bool down);
// Releases every key in the table, without messages.
void release_all_keys();

// The PC keyboard scan code of a virtual key, 0 for keys without one.
uint8_t scan_code(uint32_t virtual_key);

}  // namespace ocutrax::platform
