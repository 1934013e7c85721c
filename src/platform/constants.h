// The numbers of the Windows services that the library's own code speaks in: message numbers,
// virtual keys, key-message bits and the graphics constants. They are the values experiment
// programs know, so they are kept exactly.
#pragma once

#include <cstdint>

namespace ocutrax::platform {

namespace msg {
constexpr uint32_t null = 0x0000;
constexpr uint32_t create = 0x0001;
constexpr uint32_t destroy = 0x0002;
constexpr uint32_t paint = 0x000F;
constexpr uint32_t close = 0x0010;
constexpr uint32_t quit = 0x0012;
constexpr uint32_t key_first = 0x0100;
constexpr uint32_t key_down = 0x0100;
constexpr uint32_t key_up = 0x0101;
constexpr uint32_t character = 0x0102;
constexpr uint32_t dead_char = 0x0103;
constexpr uint32_t sys_key_down = 0x0104;
constexpr uint32_t sys_key_up = 0x0105;
constexpr uint32_t sys_char = 0x0106;
constexpr uint32_t key_last = 0x0108;
constexpr uint32_t init_dialog = 0x0110;
constexpr uint32_t command = 0x0111;
constexpr uint32_t timer = 0x0113;
constexpr uint32_t mouse_move = 0x0200;
constexpr uint32_t left_button_down = 0x0201;
constexpr uint32_t left_button_up = 0x0202;
constexpr uint32_t right_button_down = 0x0204;
constexpr uint32_t right_button_up = 0x0205;
constexpr uint32_t middle_button_down = 0x0207;
constexpr uint32_t middle_button_up = 0x0208;
constexpr uint32_t user = 0x0400;
}  // namespace msg

// Bits of a mouse message's first parameter: the buttons and keys held.
namespace mouse_bits {
constexpr uint32_t left = 0x0001;
constexpr uint32_t right = 0x0002;
constexpr uint32_t shift = 0x0004;
constexpr uint32_t control = 0x0008;
constexpr uint32_t middle = 0x0010;
}  // namespace mouse_bits

// Bits of a key message's second parameter.
namespace key_bits {
constexpr uint32_t repeat_count_mask = 0xFFFF;
constexpr unsigned scan_code_shift = 16;
constexpr uint32_t previous_state = 1u << 30;  // the key was already down
constexpr uint32_t transition = 1u << 31;      // the key is being released
}  // namespace key_bits

namespace vk {
constexpr uint32_t left_button = 0x01;
constexpr uint32_t right_button = 0x02;
constexpr uint32_t middle_button = 0x04;
constexpr uint32_t back = 0x08;
constexpr uint32_t tab = 0x09;
constexpr uint32_t enter = 0x0D;
constexpr uint32_t shift = 0x10;
constexpr uint32_t control = 0x11;
constexpr uint32_t menu = 0x12;  // Alt
constexpr uint32_t pause = 0x13;
constexpr uint32_t caps_lock = 0x14;
constexpr uint32_t escape = 0x1B;
constexpr uint32_t space = 0x20;
constexpr uint32_t prior = 0x21;  // Page Up
constexpr uint32_t next = 0x22;   // Page Down
constexpr uint32_t end = 0x23;
constexpr uint32_t home = 0x24;
constexpr uint32_t left = 0x25;
constexpr uint32_t up = 0x26;
constexpr uint32_t right = 0x27;
constexpr uint32_t down = 0x28;
constexpr uint32_t insert = 0x2D;
constexpr uint32_t del = 0x2E;
constexpr uint32_t key_0 = 0x30;  // '0'..'9' are 0x30..0x39, 'A'..'Z' 0x41..0x5A
constexpr uint32_t key_a = 0x41;
constexpr uint32_t key_c = 0x43;
constexpr uint32_t numpad_0 = 0x60;
constexpr uint32_t multiply = 0x6A;
constexpr uint32_t add = 0x6B;
constexpr uint32_t subtract = 0x6D;
constexpr uint32_t decimal = 0x6E;
constexpr uint32_t divide = 0x6F;
constexpr uint32_t f1 = 0x70;
constexpr uint32_t f10 = 0x79;
constexpr uint32_t f12 = 0x7B;
constexpr uint32_t left_shift = 0xA0;
constexpr uint32_t right_shift = 0xA1;
constexpr uint32_t left_control = 0xA2;
constexpr uint32_t right_control = 0xA3;
constexpr uint32_t left_menu = 0xA4;
constexpr uint32_t right_menu = 0xA5;
constexpr uint32_t oem_1 = 0xBA;  // ;:
constexpr uint32_t oem_plus = 0xBB;
constexpr uint32_t oem_comma = 0xBC;
constexpr uint32_t oem_minus = 0xBD;
constexpr uint32_t oem_period = 0xBE;
constexpr uint32_t oem_2 = 0xBF;  // /?
constexpr uint32_t oem_3 = 0xC0;  // `~
constexpr uint32_t oem_4 = 0xDB;  // [{
constexpr uint32_t oem_5 = 0xDC;  // backslash |
constexpr uint32_t oem_6 = 0xDD;  // ]}
constexpr uint32_t oem_7 = 0xDE;  // '"
}  // namespace vk

namespace gdi {
// Colour value forms.
constexpr uint32_t palette_index_flag = 0x01000000;
constexpr uint32_t palette_relative_flag = 0x02000000;
constexpr uint32_t system_colour_flag = 0x80000000;

// Palette entry flags.
constexpr uint8_t pc_reserved = 1;
constexpr uint8_t pc_explicit = 2;
constexpr uint8_t pc_nocollapse = 4;

// System palette use.
constexpr uint32_t syspal_error = 0;
constexpr uint32_t syspal_static = 1;
constexpr uint32_t syspal_nostatic = 2;

// Device capabilities.
constexpr int horzres = 8;
constexpr int vertres = 10;
constexpr int bitspixel = 12;
constexpr int planes = 14;
constexpr int numcolors = 24;
constexpr int rastercaps = 38;
constexpr int logpixelsy = 90;
constexpr int sizepalette = 104;
constexpr int numreserved = 106;
constexpr int colorres = 108;
constexpr int vrefresh = 116;
constexpr int rc_palette = 0x0100;

// Raster operations.
constexpr uint32_t srccopy = 0x00CC0020;
constexpr uint32_t patcopy = 0x00F00021;
constexpr uint32_t blackness = 0x00000042;
constexpr uint32_t whiteness = 0x00FF0062;

// Background modes.
constexpr int transparent = 1;
constexpr int opaque = 2;

// Colour tables of device-independent bitmaps.
constexpr uint32_t dib_rgb_colors = 0;
constexpr uint32_t dib_pal_colors = 1;

// Text drawing in a rectangle.
constexpr uint32_t dt_top = 0x0;
constexpr uint32_t dt_center = 0x1;
constexpr uint32_t dt_right = 0x2;
constexpr uint32_t dt_vcenter = 0x4;
constexpr uint32_t dt_bottom = 0x8;
constexpr uint32_t dt_singleline = 0x20;

// Font weights.
constexpr int fw_normal = 400;
constexpr int fw_bold = 700;
}  // namespace gdi

}  // namespace ocutrax::platform
