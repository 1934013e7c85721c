/*
 * Turns one keyboard message into at most one key code, split by message kind so that a key press
 * is not counted twice. The key-down of a letter gives no_key, and its code comes from the
 * character message that follows. Enter works the other way round: 13 comes from the key-down, and
 * its control character is dropped.
 */
#include "input/key_codes.h"

#include "platform/constants.h"

namespace ocutrax::input {

namespace vk = platform::vk;
namespace msg = platform::msg;

uint16_t translate_key(uint32_t message, uintptr_t parameter) {
    if (message == msg::key_down) {
        switch (parameter) {
            case vk::back:
                return 8;
            case vk::tab:
                return 9;
            case vk::enter:
                return 13;
            case vk::escape:
                return 27;
            case vk::prior:
                return 0x4900;
            case vk::next:
                return 0x5100;
            case vk::left:
                return 0x4B00;
            case vk::up:
                return 0x4800;
            case vk::right:
                return 0x4D00;
            case vk::down:
                return 0x5000;
            default:
                break;
        }
        if (parameter >= vk::f1 && parameter <= vk::f10) {
            // The codes rise by 0x100 a key: F1 gives 0x3B00, F3 gives 0x3D00 and F10 gives
            // 0x4400.
            return static_cast<uint16_t>(0x3B00 + 0x100 * (parameter - vk::f1));
        }
        return no_key;
    }
    if (message == msg::character) {
        // Control characters came already as key-downs; only printable ASCII is a key here.
        return parameter >= 32 && parameter <= 126 ? static_cast<uint16_t>(parameter) : no_key;
    }
    return no_key;
}

}  // namespace ocutrax::input
