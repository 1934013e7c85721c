// The mouse: where the pointer is on the screen and which buttons are down, and the calls with
// which the sdl backend (and tests) move it and press its buttons. Each posts the message a
// mouse would make to the topmost visible window under the pointer (or, for input that arrived
// in a window's own backend window, to that window), unless that window is disabled, in which
// case the input goes nowhere: the position in the window's
// client coordinates in the low and high 16 bits of the second parameter, the buttons and the
// Shift and Ctrl keys held (mouse_bits) in the first. The buttons show in the key-state table
// as vk::left_button, vk::right_button and vk::middle_button.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::platform {

enum class MouseButton { left, right, middle };

struct MouseState {
    int32_t x = 0;  // screen coordinates
    int32_t y = 0;
    bool left = false;
    bool right = false;
    bool middle = false;
};

// At a point of the screen.
void move_mouse(int32_t x, int32_t y);
void press_mouse_button(MouseButton button, int32_t x, int32_t y);
void release_mouse_button(MouseButton button, int32_t x, int32_t y);
// At a point of one window, in its client coordinates (a dialog shown in a window of its own).
void move_mouse_in(WindowId window, int32_t x, int32_t y);
void press_mouse_button_in(WindowId window, MouseButton button, int32_t x, int32_t y);
void release_mouse_button_in(WindowId window, MouseButton button, int32_t x, int32_t y);

MouseState mouse_state();
// The topmost visible window holding the point of the screen; none if there is none.
WindowId window_at(int32_t x, int32_t y);

// The client position that a mouse message carries.
inline int32_t mouse_x(intptr_t lparam) {
    return static_cast<int16_t>(static_cast<uint32_t>(lparam) & 0xFFFF);
}
inline int32_t mouse_y(intptr_t lparam) {
    return static_cast<int16_t>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFF);
}

}  // namespace ocutrax::platform
