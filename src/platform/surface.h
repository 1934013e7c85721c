// A rectangle of pixels in one of the formats the graphics layer draws on: 8 bits (an index
// into the surface's colour table), 16 bits (5-5-5, blue in the low bits), 24 bits (blue, green,
// red) and 32 bits (blue, green, red, unused). Rows are padded to four bytes, as in a
// device-independent bitmap, and may be stored bottom-up (the first row in memory is the
// bottom row of the picture) so that the bits of a bitmap section are laid out as its creator
// expects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace ocutrax::platform {

struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    int bits = 32;
    int32_t stride = 0;
    bool bottom_up = false;
    std::array<PaletteEntry, 256> colours{};  // colour table of an 8-bit surface
    int colour_count = 0;
    std::vector<uint8_t> storage;  // the pixels, unless data points at a caller's buffer
    uint8_t* data = nullptr;

    static int32_t stride_for(int32_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

    // A surface that owns zeroed pixels. Returns false for sizes or depths it cannot hold.
    bool allocate(int32_t w, int32_t h, int depth, bool rows_bottom_up);
    // A surface over pixels that someone else owns (a caller's bitmap bits).
    void view(uint8_t* pixels, int32_t w, int32_t h, int depth, bool rows_bottom_up);

    bool contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    uint8_t* row(int32_t y) {
        return data + static_cast<size_t>(bottom_up ? height - 1 - y : y) * stride;
    }
    const uint8_t* row(int32_t y) const {
        return data + static_cast<size_t>(bottom_up ? height - 1 - y : y) * stride;
    }

    // The stored value of a pixel (index, packed 16-bit or packed 24/32-bit BGR) and its colour.
    uint32_t raw(int32_t x, int32_t y) const;
    void set_raw(int32_t x, int32_t y, uint32_t value);
    // Sets x0..x1-1 of row y to one stored value (the caller has clipped the run).
    void fill_run(int32_t y, int32_t x0, int32_t x1, uint32_t value);
    Colour colour_at(int32_t x, int32_t y) const;
    // The stored value nearest to an RGB colour (for 8 bits: the nearest table entry).
    uint32_t value_for(Colour rgb_colour) const;
    Colour colour_of(uint32_t value) const;
};

// Index of the entry nearest to the colour by squared distance; the lowest index on ties.
uint8_t nearest_entry(const PaletteEntry* entries, int count, Colour rgb_colour);

}  // namespace ocutrax::platform
