// The library's 16-bit key codes and their making from keyboard messages: printable characters
// from character messages, and Backspace, Tab, Enter, Escape, F1-F10, the cursor keys and
// Page Up/Down from key-down messages (extended keys as their PC scan code in the high byte).
#pragma once

#include <cstdint>

namespace ocutrax::input {

constexpr uint16_t no_key = 0;
constexpr uint16_t no_code = 1;  // a keyboard message that gives no key code
constexpr uint16_t terminate_key = 0x7FFF;

uint16_t translate_key(uint32_t message, uintptr_t parameter);

}  // namespace ocutrax::input
