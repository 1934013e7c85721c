// How the tracker wants a backdrop, from its answer to the announcement: the size W x H, the
// rows T and F left out at the top and the bottom, and the number of levels L per channel,
// which also selects the code the picture is packed in.
#pragma once

#include <cstdint>

namespace ocutrax::bitmaps {

struct BackdropReply {
    int32_t width = 0;
    int32_t height = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t levels = 0;
    int32_t extra = 0;  // the sixth number: never negative, not used otherwise
};

// The backdrop's side can be at most this many pixels: the encoder's tables hold one count per
// output column and row.
constexpr int32_t max_backdrop_side = 1200;

// 2 (eight colours in three bit planes), 4 (four greys in two bit planes), 5 (125 colours in
// 7-bit codes) and 32 (32 greys in 5-bit codes).
constexpr bool valid_levels(int32_t levels) {
    return levels == 2 || levels == 4 || levels == 5 || levels == 32;
}

// Data bytes per packet: each packet of a continuous code holds whole groups of 8 pixels.
constexpr uint16_t packet_size_for(int32_t levels) {
    return levels == 32 ? 510 : levels == 5 ? 511 : 512;
}

// Whether the answer can be followed at all: a size the tables hold, margins inside it, and
// a known code.
constexpr bool acceptable(const BackdropReply& r) {
    return r.width >= 1 && r.width <= max_backdrop_side && r.height >= 1 &&
           r.height <= max_backdrop_side && r.top >= 0 && r.bottom >= 0 &&
           r.top <= r.height - r.bottom && valid_levels(r.levels) && r.extra >= 0;
}

}  // namespace ocutrax::bitmaps
