#include "platform/system_colours.h"

#include <array>
#include <atomic>

namespace ocutrax::platform {

namespace {

// A standard desktop's colours, by the part's number.
constexpr std::array<Colour, system_colour_count> standard_colours{
    rgb(200, 200, 200),  // 0 scroll bar
    rgb(0, 0, 0),        // 1 desktop background
    rgb(153, 180, 209),  // 2 active caption
    rgb(191, 205, 219),  // 3 inactive caption
    rgb(240, 240, 240),  // 4 menu
    rgb(255, 255, 255),  // 5 window background
    rgb(100, 100, 100),  // 6 window frame
    rgb(0, 0, 0),        // 7 menu text
    rgb(0, 0, 0),        // 8 window text
    rgb(0, 0, 0),        // 9 caption text
    rgb(180, 180, 180),  // 10 active border
    rgb(244, 247, 252),  // 11 inactive border
    rgb(171, 171, 171),  // 12 application workspace
    rgb(0, 120, 215),    // 13 highlight
    rgb(255, 255, 255),  // 14 highlighted text
    rgb(240, 240, 240),  // 15 button face
    rgb(160, 160, 160),  // 16 button shadow
    rgb(109, 109, 109),  // 17 grey text
    rgb(0, 0, 0),        // 18 button text
    rgb(0, 0, 0),        // 19 inactive caption text
    rgb(255, 255, 255),  // 20 button highlight
    rgb(105, 105, 105),  // 21 dark 3-D shadow
    rgb(227, 227, 227),  // 22 3-D light
    rgb(0, 0, 0),        // 23 tooltip text
    rgb(255, 255, 225),  // 24 tooltip background
    rgb(0, 0, 0),        // 25 (no part)
    rgb(0, 102, 204),    // 26 hot-tracked item
    rgb(185, 209, 234),  // 27 active caption gradient
    rgb(215, 228, 242),  // 28 inactive caption gradient
    rgb(0, 120, 215),    // 29 highlighted menu item
    rgb(240, 240, 240),  // 30 menu bar
};

struct Table {
    std::array<std::atomic<Colour>, system_colour_count> entries;
    Table() {
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].store(standard_colours[i]);
        }
    }
};

std::array<std::atomic<Colour>, system_colour_count>& colours() {
    // Plain atomics have nothing to destroy; filled once, on first use.
    static Table table;
    return table.entries;
}

bool known(int index) {
    return index >= 0 && index < system_colour_count;
}

}  // namespace

Colour system_colour(int index) {
    return known(index) ? colours()[static_cast<size_t>(index)].load() : 0;
}

bool set_system_colour(int index, Colour colour) {
    if (!known(index)) {
        return false;
    }
    colours()[static_cast<size_t>(index)].store(colour & 0xFFFFFF);
    return true;
}

}  // namespace ocutrax::platform
