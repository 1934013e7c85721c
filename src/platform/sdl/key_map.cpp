/*
 * Translates SDL key codes into virtual keys, first by arithmetic for the runs of consecutive
 * codes, then by a switch for single keys; dialog_event passes the result on to the keyboard and
 * drops a 0.
 */
#include "platform/sdl/key_map.h"

#include "platform/constants.h"

namespace ocutrax::platform::sdl {

// Takes key codes, which follow the user's keyboard layout, not scancodes, which name physical
// positions.
uint32_t virtual_key_of(SDL_Keycode key) {
    // SDL's letter codes are the lower-case ASCII characters, and the result is the capital:
    // SDLK_c (99) gives 'A' + 2, which is 67 or 'C', whether or not Shift is held.
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uint32_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<uint32_t>('0' + (key - SDLK_0));
    }
    // F5 gives vk::f1 + 4. The run stops at F12 because SDL's code for F13 does not follow on from
    // it; higher function keys end in the default case.
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return vk::f1 + static_cast<uint32_t>(key - SDLK_F1);
    }
    // SDL places keypad 0 after keypad 9, so the run starts at 1 and the switch handles 0. Keypad
    // 7 gives vk::numpad_0 + 1 + 6.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return vk::numpad_0 + 1 + static_cast<uint32_t>(key - SDLK_KP_1);
    }
    switch (key) {
        case SDLK_KP_0:
            return vk::numpad_0;
        case SDLK_BACKSPACE:
            return vk::back;
        case SDLK_TAB:
            return vk::tab;
        // Both Enter keys give one virtual key, so a receiver cannot tell them apart by it.
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return vk::enter;
        case SDLK_ESCAPE:
            return vk::escape;
        case SDLK_SPACE:
            return vk::space;
        case SDLK_PAGEUP:
            return vk::prior;
        case SDLK_PAGEDOWN:
            return vk::next;
        case SDLK_END:
            return vk::end;
        case SDLK_HOME:
            return vk::home;
        case SDLK_LEFT:
            return vk::left;
        case SDLK_UP:
            return vk::up;
        case SDLK_RIGHT:
            return vk::right;
        case SDLK_DOWN:
            return vk::down;
        case SDLK_INSERT:
            return vk::insert;
        case SDLK_DELETE:
            return vk::del;
        // Left and right modifiers stay separate here; no case returns a side-neutral key.
        case SDLK_LSHIFT:
            return vk::left_shift;
        case SDLK_RSHIFT:
            return vk::right_shift;
        case SDLK_LCTRL:
            return vk::left_control;
        case SDLK_RCTRL:
            return vk::right_control;
        case SDLK_LALT:
            return vk::left_menu;
        case SDLK_RALT:
            return vk::right_menu;
        case SDLK_CAPSLOCK:
            return vk::caps_lock;
        case SDLK_PAUSE:
            return vk::pause;
        case SDLK_KP_MULTIPLY:
            return vk::multiply;
        case SDLK_KP_PLUS:
            return vk::add;
        case SDLK_KP_MINUS:
            return vk::subtract;
        case SDLK_KP_PERIOD:
            return vk::decimal;
        case SDLK_KP_DIVIDE:
            return vk::divide;
        // Punctuation is matched by the key's unshifted character, so a code such as SDLK_COLON
        // falls through to 0.
        case SDLK_SEMICOLON:
            return vk::oem_1;
        case SDLK_EQUALS:
            return vk::oem_plus;
        case SDLK_COMMA:
            return vk::oem_comma;
        case SDLK_MINUS:
            return vk::oem_minus;
        case SDLK_PERIOD:
            return vk::oem_period;
        case SDLK_SLASH:
            return vk::oem_2;
        case SDLK_BACKQUOTE:
            return vk::oem_3;
        case SDLK_LEFTBRACKET:
            return vk::oem_4;
        case SDLK_BACKSLASH:
            return vk::oem_5;
        case SDLK_RIGHTBRACKET:
            return vk::oem_6;
        case SDLK_QUOTE:
            return vk::oem_7;
        default:
            return 0;
    }
}

}  // namespace ocutrax::platform::sdl
