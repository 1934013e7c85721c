// The colours of a camera image: the colour table that a palette block describes (a grey ramp,
// up to two colour gradients and up to six extra colours, each step overwriting the one before),
// and the pixel tables that turn a pixel value into what one pixel of the display's depth holds.
//
// Pixel values and colour indices run from 0 to 131. The tables are built so that nothing a
// palette block or an image line holds can reach past them: indices above 131 are left out of
// the colour table, counts are held to it, a ramp or gradient of one entry takes its start
// value, and the pixel tables have an entry for every byte value (those above 131 stay black).
#pragma once

#include <array>
#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::camera {

constexpr int image_colour_count = 132;

struct ColourTable {
    std::array<uint8_t, image_colour_count> red{};
    std::array<uint8_t, image_colour_count> green{};
    std::array<uint8_t, image_colour_count> blue{};
};

// What a palette block makes of the table: its entries (overwritten where the block says), the
// number of colours it describes (0 to 132) and its CR threshold (-1 when it has none).
struct AppliedPalette {
    int count = 0;
    int cr_threshold = -1;
};
AppliedPalette build_colour_table(const image_palette_block& block, ColourTable& table);

// One table per display depth, indexed by pixel value.
struct PixelTables {
    std::array<uint8_t, 256> index8{};  // the display palette index of each colour
    std::array<uint16_t, 256> rgb16{};  // 5-5-5
    std::array<std::array<uint8_t, 3>, 256> bgr24{};
    std::array<uint32_t, 256> rgb32{};  // 0x00RRGGBB
};
// Entries 0 to count - 1 (count held to 0..132) of the 16, 24 and 32-bit tables.
void fill_true_colour_tables(const ColourTable& table, int count, PixelTables& tables);

// Writes one line's pixels into a row of a bitmap of that depth (8, 16, 24 or 32 bits per
// pixel; nothing at any other). The row holds at least width pixels of the depth.
void write_pixel_row(const PixelTables& tables, int bits, const uint8_t* pixels, int width,
                     uint8_t* row);

}  // namespace ocutrax::camera
