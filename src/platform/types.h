// The value types of the platform layer: handles, rectangles, colours and messages. Handles are
// small numbers looked up in the platform's own tables, so a stale or made-up handle is simply
// "not a window" (or not a bitmap) instead of a pointer into freed memory.
#pragma once

#include <cstdint>

namespace ocutrax::platform {

using WindowId = uint32_t;   // 0: no window
using DcId = uint32_t;       // 0: no device context
using ObjectId = uint32_t;   // brushes, pens, fonts, bitmaps and palettes; 0: none
using Colour = uint32_t;     // Win32 colour value: red bits 0-7, green 8-15, blue 16-23
using ThreadKey = uint64_t;  // identifies the thread that owns a message queue

constexpr WindowId no_window = 0;
constexpr Colour invalid_colour = 0xFFFFFFFFu;

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // Widened: a rectangle may span the whole 32-bit range.
    int64_t width() const { return int64_t{right} - left; }
    int64_t height() const { return int64_t{bottom} - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

inline Rect intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.empty()) {
        return Rect{};
    }
    return r;
}

// The smallest rectangle holding both (an empty one adds nothing).
inline Rect bounding(const Rect& a, const Rect& b) {
    if (a.empty()) {
        return b.empty() ? Rect{} : b;
    }
    if (b.empty()) {
        return a;
    }
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

struct Message {
    WindowId window = no_window;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uint32_t time = 0;
    // For key messages: the shift (1), control (2) and alt (4) keys as they were when the key
    // went down, so a character is typed with the shift state of its moment, not of the pump's.
    uint8_t modifiers = 0;
};

namespace modifier {
constexpr uint8_t shift = 1;
constexpr uint8_t control = 2;
constexpr uint8_t alt = 4;
}  // namespace modifier

// A window procedure: called by dispatch and send with the message's window and parameters.
using WindowProc = intptr_t (*)(WindowId window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

// One palette entry as the system keeps it: red, green, blue and the entry's flags.
struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

constexpr Colour rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Colour{r} | (Colour{g} << 8) | (Colour{b} << 16);
}
constexpr uint8_t red_of(Colour c) {
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t green_of(Colour c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t blue_of(Colour c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

}  // namespace ocutrax::platform
