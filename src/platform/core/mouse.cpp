/*
 * Keeps one pointer position and button state, and turns moves, presses and releases into posted
 * window messages. Each public call ends in mouse_event, which updates the shared state under its
 * mutex, takes a copy, and then finds the target and posts with the mutex released. The plain
 * calls take screen coordinates and pick the window under the point, while those ending in _in
 * take client coordinates and name their window.
 */
#include "platform/mouse.h"
#include "entry/never_destroyed.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/constants.h"
#include "platform/core/world.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace {

struct Mouse {
    std::mutex mutex;
    MouseState state;
};

Mouse& mouse() {
    static NeverDestroyed<Mouse> m;
    return *m;
}

struct ButtonMessages {
    uint32_t down;
    uint32_t up;
    uint32_t virtual_key;
};

// Any value other than left or right counts as the middle button, here and in mouse_event.
ButtonMessages messages_of(MouseButton b) {
    switch (b) {
        case MouseButton::left:
            return {msg::left_button_down, msg::left_button_up, vk::left_button};
        case MouseButton::right:
            return {msg::right_button_down, msg::right_button_up, vk::right_button};
        default:
            return {msg::middle_button_down, msg::middle_button_up, vk::middle_button};
    }
}

// Buttons come from the caller's snapshot, but Shift and Control are read from the keyboard at the
// time of the call.
uintptr_t held_bits(const MouseState& s) {
    uintptr_t bits = (s.left ? mouse_bits::left : 0) | (s.right ? mouse_bits::right : 0) |
                     (s.middle ? mouse_bits::middle : 0);
    if (key_is_down(vk::shift)) {
        bits |= mouse_bits::shift;
    }
    if (key_is_down(vk::control)) {
        bits |= mouse_bits::control;
    }
    return bits;
}

// The horizontal word is the low one. For x = -2 and y = 5 the words are 0xFFFE and 0x0005, giving
// 0x0005FFFE; the receiver must sign-extend each word to get -2 back.
intptr_t position_bits(int64_t x, int64_t y) {
    // Each coordinate is a signed 16-bit word, as in a mouse message.
    auto word = [](int64_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
    return static_cast<intptr_t>(word(x) | (word(y) << 16));
}

// Moves the pointer to a point of the screen, changes a button if asked, and posts the message
// to the window (none: the window under the point) in that window's client coordinates.
void mouse_event(WindowId target, int64_t screen_x, int64_t screen_y, uint32_t message,
                 const MouseButton* button, bool down) {
    MouseState now;
    {
        Mouse& m = mouse();
        std::lock_guard lock(m.mutex);
        // The 64-bit sum of a window's origin and a client offset can exceed 32 bits, so it is
        // clamped rather than wrapped.
        m.state.x = static_cast<int32_t>(std::clamp<int64_t>(screen_x, INT32_MIN, INT32_MAX));
        m.state.y = static_cast<int32_t>(std::clamp<int64_t>(screen_y, INT32_MIN, INT32_MAX));
        if (button) {
            (*button == MouseButton::left    ? m.state.left
             : *button == MouseButton::right ? m.state.right
                                             : m.state.middle) = down;
            // The button is also a virtual key. Both records change even when no window takes the
            // message, so a release over empty screen still clears them.
            set_key_held(messages_of(*button).virtual_key, down);
        }
        now = m.state;
    }
    // window_at takes the world's mutex, which is why the mouse's own lock ends above.
    if (target == no_window) {
        target = window_at(now.x, now.y);
    }
    Rect r;
    // A disabled window takes no input: what the mouse does over it goes nowhere.
    if (target == no_window || !is_enabled(target) || !window_rect(target, r)) {
        return;
    }
    post_message(target, message, held_bits(now),
                 position_bits(screen_x - r.left, screen_y - r.top));
}

// A point of a window's client area, on the screen.
bool screen_point(WindowId window, int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
    Rect r;
    if (!window_rect(window, r)) {
        return false;
    }
    sx = int64_t{r.left} + x;
    sy = int64_t{r.top} + y;
    return true;
}

}  // namespace

// Any buttons held are reported in the message but not changed by a move.
void move_mouse(int32_t x, int32_t y) {
    mouse_event(no_window, x, y, msg::mouse_move, nullptr, false);
}

void press_mouse_button(MouseButton button, int32_t x, int32_t y) {
    mouse_event(no_window, x, y, messages_of(button).down, &button, true);
}

// The release goes to the window now under the point, which need not be the one that got the
// press.
void release_mouse_button(MouseButton button, int32_t x, int32_t y) {
    mouse_event(no_window, x, y, messages_of(button).up, &button, false);
}

void move_mouse_in(WindowId window, int32_t x, int32_t y) {
    int64_t sx = 0;
    int64_t sy = 0;
    if (screen_point(window, x, y, sx, sy)) {
        mouse_event(window, sx, sy, msg::mouse_move, nullptr, false);
    }
}

// The named window gets the message even if another covers the point. If the window is unknown,
// nothing happens at all, and the button is not recorded as down.
void press_mouse_button_in(WindowId window, MouseButton button, int32_t x, int32_t y) {
    int64_t sx = 0;
    int64_t sy = 0;
    if (screen_point(window, x, y, sx, sy)) {
        mouse_event(window, sx, sy, messages_of(button).down, &button, true);
    }
}

void release_mouse_button_in(WindowId window, MouseButton button, int32_t x, int32_t y) {
    int64_t sx = 0;
    int64_t sy = 0;
    if (screen_point(window, x, y, sx, sy)) {
        mouse_event(window, sx, sy, messages_of(button).up, &button, false);
    }
}

MouseState mouse_state() {
    Mouse& m = mouse();
    std::lock_guard lock(m.mutex);
    return m.state;
}

// The first visible match in z_order wins. Right and bottom edges lie outside: a window from 10 to
// 20 holds 10 to 19. Disabled windows are not skipped, so they still cover what lies beneath them.
WindowId window_at(int32_t x, int32_t y) {
    detail::World& w = detail::world();
    std::lock_guard lock(w.mutex);
    for (WindowId id : w.z_order) {
        const WindowSpec& p = w.windows[id].params;
        if (p.visible && x >= p.rect.left && x < p.rect.right && y >= p.rect.top &&
            y < p.rect.bottom) {
            return id;
        }
    }
    return no_window;
}

}  // namespace ocutrax::platform
