/*
 * Simulates a keyboard: a table of flags tells which keys are down, and pressing or releasing a
 * key updates it and posts the matching message. Both actions turn a generic modifier into its
 * left key, choose between an ordinary and a system message, change the table and then post, in
 * that order. Queries read the table without a lock, while posting takes the world's mutex. The
 * character and scan code look-ups depend on their arguments alone.
 */
#include <array>
#include <atomic>

#include "platform/constants.h"
#include "platform/core/world.h"
#include "platform/keyboard.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace {

// Indexed by virtual key. The flags are atomic, so threads can read them while another presses
// keys.
std::array<std::atomic<bool>, 256> key_down_table{};

bool in_table(uint32_t virtual_key) {
    return virtual_key < key_down_table.size();
}

// The generic Shift, Ctrl and Alt keys are down while either of their two keys is.
void update_generic(uint32_t generic, uint32_t left, uint32_t right) {
    key_down_table[generic] = key_down_table[left].load() || key_down_table[right].load();
}

void set_state(uint32_t virtual_key, bool down) {
    if (!in_table(virtual_key)) {
        return;
    }
    // The key's own flag is stored first, because update_generic reads it. With both Shift keys
    // down, letting go of the left one leaves the generic Shift down, since the right one still
    // is.
    key_down_table[virtual_key] = down;
    switch (virtual_key) {
        case vk::left_shift:
        case vk::right_shift:
            update_generic(vk::shift, vk::left_shift, vk::right_shift);
            break;
        case vk::left_control:
        case vk::right_control:
            update_generic(vk::control, vk::left_control, vk::right_control);
            break;
        case vk::left_menu:
        case vk::right_menu:
            update_generic(vk::menu, vk::left_menu, vk::right_menu);
            break;
        default:
            break;
    }
}

// Keys that type a different character with Shift, on a US layout.
struct ShiftPair {
    uint32_t key;
    char plain;
    char shifted;
};
constexpr ShiftPair punctuation[] = {
    {vk::oem_1, ';', ':'},     {vk::oem_plus, '=', '+'},   {vk::oem_comma, ',', '<'},
    {vk::oem_minus, '-', '_'}, {vk::oem_period, '.', '>'}, {vk::oem_2, '/', '?'},
    {vk::oem_3, '`', '~'},     {vk::oem_4, '[', '{'},      {vk::oem_5, '\\', '|'},
    {vk::oem_6, ']', '}'},     {vk::oem_7, '\'', '"'},
};
// Indexed by the digit, so it starts with the character above 0: Shift and 2 give entry 2, the @
// sign.
constexpr char shifted_digits[] = ")!@#$%^&*(";

// Where a key message goes: to the foreground window's thread, or to the caller's own queue
// when no window is in front.
void post_key(uint32_t message, uint32_t virtual_key, uint32_t lparam) {
    detail::World& w = detail::world();
    // The lock is held from reading the foreground window to posting, so the message goes to the
    // thread of the window it names.
    std::lock_guard lock(w.mutex);
    WindowId target = w.foreground;
    ThreadKey thread = current_thread();
    if (target != no_window) {
        thread = w.windows[target].thread;
    }
    // The modifiers are read after the table has changed: the message for pressing Shift already
    // carries Shift, and the one for releasing the last Shift key does not.
    detail::post_locked(w, thread,
                        Message{target, message, virtual_key, static_cast<intptr_t>(lparam),
                                detail::message_time(), held_modifiers()});
}

uint32_t key_lparam(uint32_t virtual_key) {
    // The 1 is the repeat count, which Windows keeps in the low bits of this value.
    return 1u | (uint32_t{scan_code(virtual_key)} << key_bits::scan_code_shift);
}

// Alt combinations and F10 are system keys: they arrive as system key messages.
bool is_system_key(uint32_t virtual_key) {
    // F10 and Alt itself count as system keys whatever else is held. For other keys, holding Ctrl
    // together with Alt makes the message an ordinary one.
    return virtual_key == 0x79 /* F10 */ || virtual_key == vk::menu ||
           virtual_key == vk::left_menu || virtual_key == vk::right_menu ||
           (key_is_down(vk::menu) && !key_is_down(vk::control));
}

// Pressing a left or right modifier key reports the generic key, as a keyboard driver does.
uint32_t reported_key(uint32_t virtual_key) {
    switch (virtual_key) {
        case vk::left_shift:
        case vk::right_shift:
            return vk::shift;
        case vk::left_control:
        case vk::right_control:
            return vk::control;
        case vk::left_menu:
        case vk::right_menu:
            return vk::menu;
        default:
            return virtual_key;
    }
}

// The left key stands for a generic modifier in the table.
uint32_t table_key(uint32_t virtual_key) {
    switch (virtual_key) {
        case vk::shift:
            return vk::left_shift;
        case vk::control:
            return vk::left_control;
        case vk::menu:
            return vk::left_menu;
        default:
            return virtual_key;
    }
}

}  // namespace

int16_t async_key_state(uint32_t virtual_key) {
    // -32768 is the 16-bit value with just its top bit set, the bit that means down in Windows, so
    // callers can test for a negative result.
    return key_is_down(virtual_key) ? static_cast<int16_t>(-32768) : int16_t{0};
}

bool key_is_down(uint32_t virtual_key) {
    // The range test must come first, as it guards the array access. Codes of 256 and above count
    // as up.
    return in_table(virtual_key) && key_down_table[virtual_key].load();
}

uint8_t held_modifiers() {
    return static_cast<uint8_t>((key_is_down(vk::shift) ? modifier::shift : 0) |
                                (key_is_down(vk::control) ? modifier::control : 0) |
                                (key_is_down(vk::menu) ? modifier::alt : 0));
}

// Returns 0 when the key types nothing. Shift alone decides the case of a letter; Caps Lock plays
// no part.
uint8_t key_character(uint32_t virtual_key, bool shift, bool control) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        if (control) {
            // Ctrl with a letter gives a control code from 1 to 26: Ctrl+C is 67 - 65 + 1 = 3.
            return static_cast<uint8_t>(virtual_key - 'A' + 1);
        }
        return static_cast<uint8_t>(shift ? virtual_key : virtual_key - 'A' + 'a');
    }
    // This stands before the other keys, so with Ctrl held even Enter and Tab give no character.
    if (control) {
        return 0;
    }
    if (virtual_key >= '0' && virtual_key <= '9') {
        return static_cast<uint8_t>(shift ? shifted_digits[virtual_key - '0'] : virtual_key);
    }
    if (virtual_key >= vk::numpad_0 && virtual_key <= vk::numpad_0 + 9) {
        return static_cast<uint8_t>('0' + (virtual_key - vk::numpad_0));
    }
    switch (virtual_key) {
        case vk::space:
            return ' ';
        case vk::back:
        case vk::tab:
        case vk::enter:
        case vk::escape:
            // The codes of these four keys equal their ASCII control characters, such as 8 for
            // backspace.
            return static_cast<uint8_t>(virtual_key);
        case vk::multiply:
            return '*';
        case vk::add:
            return '+';
        case vk::subtract:
            return '-';
        case vk::decimal:
            return '.';
        case vk::divide:
            return '/';
        default:
            break;
    }
    for (const auto& p : punctuation) {
        if (p.key == virtual_key) {
            return static_cast<uint8_t>(shift ? p.shifted : p.plain);
        }
    }
    return 0;
}

void press_key(uint32_t virtual_key) {
    uint32_t key = table_key(virtual_key);
    if (!in_table(key)) {
        return;
    }
    // Read before the table changes, or it would be true for every press. A second press without a
    // release is thereby marked as a repeat.
    bool was_down = key_is_down(key);
    // Also decided on the old state: pressing Ctrl while Alt is held is a system key, because Ctrl
    // is not down yet.
    bool system = is_system_key(key);
    set_state(key, true);
    uint32_t lparam = key_lparam(key) | (was_down ? key_bits::previous_state : 0u);
    post_key(system ? msg::sys_key_down : msg::key_down, reported_key(key), lparam);
}

void release_key(uint32_t virtual_key) {
    uint32_t key = table_key(virtual_key);
    if (!in_table(key)) {
        return;
    }
    // Decided while the key still counts as down: releasing Ctrl with Alt held is an ordinary
    // message, and after the change it would be a system one.
    bool system = is_system_key(key);
    set_state(key, false);
    // Both bits are set even if the key was not down, since a release is posted without checking
    // for a press.
    uint32_t lparam = key_lparam(key) | key_bits::previous_state | key_bits::transition;
    post_key(system ? msg::sys_key_up : msg::key_up, reported_key(key), lparam);
}

void tap_key(uint32_t virtual_key) {
    press_key(virtual_key);
    release_key(virtual_key);
}

// Changes the table without posting a message, for state that is to be seen by queries alone.
void set_key_held(uint32_t virtual_key, bool down) {
    set_state(table_key(virtual_key), down);
}

void release_all_keys() {
    // Left, right and generic modifiers are cleared alike, so they agree afterwards. No release
    // messages are posted.
    for (auto& k : key_down_table) {
        k = false;
    }
}

// Gives the key's position code. Letters are numbered along their keyboard row, so E, at index 2
// of the top row, is 0x10 + 2 = 0x12. A key without an entry gives 0, the number pad's digits
// among them.
uint8_t scan_code(uint32_t virtual_key) {
    static constexpr char row_q[] = "QWERTYUIOP";
    static constexpr char row_a[] = "ASDFGHJKL";
    static constexpr char row_z[] = "ZXCVBNM";
    for (int i = 0; row_q[i]; ++i) {
        if (virtual_key == static_cast<uint32_t>(row_q[i])) {
            return static_cast<uint8_t>(0x10 + i);
        }
    }
    for (int i = 0; row_a[i]; ++i) {
        if (virtual_key == static_cast<uint32_t>(row_a[i])) {
            return static_cast<uint8_t>(0x1E + i);
        }
    }
    for (int i = 0; row_z[i]; ++i) {
        if (virtual_key == static_cast<uint32_t>(row_z[i])) {
            return static_cast<uint8_t>(0x2C + i);
        }
    }
    // The digit 0 is handled in the switch, because on the keyboard it follows 9: 9 gives 0x0A and
    // 0 gives 0x0B.
    if (virtual_key >= '1' && virtual_key <= '9') {
        return static_cast<uint8_t>(0x02 + (virtual_key - '1'));
    }
    // The run ends at F10 with 0x44; F11 and F12 have codes elsewhere and get their own cases.
    if (virtual_key >= vk::f1 && virtual_key <= vk::f10) {
        return static_cast<uint8_t>(0x3B + (virtual_key - vk::f1));
    }
    switch (virtual_key) {
        case '0':
            return 0x0B;
        case vk::escape:
            return 0x01;
        case vk::oem_minus:
            return 0x0C;
        case vk::oem_plus:
            return 0x0D;
        case vk::back:
            return 0x0E;
        case vk::tab:
            return 0x0F;
        case vk::oem_4:
            return 0x1A;
        case vk::oem_6:
            return 0x1B;
        case vk::enter:
            return 0x1C;
        case vk::control:
        case vk::left_control:
        // Both Ctrl keys share one code, as both Alt keys do, while the right Shift has a code of
        // its own.
        case vk::right_control:
            return 0x1D;
        case vk::oem_1:
            return 0x27;
        case vk::oem_7:
            return 0x28;
        case vk::oem_3:
            return 0x29;
        case vk::shift:
        case vk::left_shift:
            return 0x2A;
        case vk::oem_5:
            return 0x2B;
        case vk::oem_comma:
            return 0x33;
        case vk::oem_period:
            return 0x34;
        case vk::oem_2:
            return 0x35;
        case vk::right_shift:
            return 0x36;
        case vk::menu:
        case vk::left_menu:
        case vk::right_menu:
            return 0x38;
        case vk::space:
            return 0x39;
        case vk::caps_lock:
            return 0x3A;
        case vk::home:
            return 0x47;
        case vk::up:
            return 0x48;
        case vk::prior:
            return 0x49;
        case vk::left:
            return 0x4B;
        case vk::right:
            return 0x4D;
        case vk::end:
            return 0x4F;
        case vk::down:
            return 0x50;
        case vk::next:
            return 0x51;
        case vk::insert:
            return 0x52;
        case vk::del:
            return 0x53;
        case 0x7A:
            return 0x57;  // F11
        case vk::f12:
            return 0x58;
        default:
            return 0;
    }
}

}  // namespace ocutrax::platform
