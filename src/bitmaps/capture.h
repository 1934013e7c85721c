// Capture of a region of the caller's bitmap into a working buffer, the conversions of working
// buffers to 24 bits per pixel, and the stretch of a picture to the size the tracker asks for.
#pragma once

#include <cstdint>

#include "bitmaps/bitmap_buffer.h"
#include "platform/types.h"

namespace ocutrax::bitmaps {

// A bitmap as the capture reads it: its pixels, size, row order and depth. Sixteen-bit pixels
// are 5-5-5 unless rgb555 says otherwise; eight-bit ones index the colour table.
struct SourceBitmap {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool bottom_up = true;
    int bits_per_pixel = 0;
    bool rgb555 = true;
    ColourTable colours{};
};

// A region of a bitmap, from its top-left corner.
struct Region {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The platform's description of one of its bitmaps; false for a handle that is not a bitmap.
bool describe_bitmap(platform::ObjectId bitmap, SourceBitmap& out);

// The region clipped to the bitmap: a width or height of 0 takes all that remains right of x
// and below y. False when nothing of it lies in the bitmap.
bool clip_region(const SourceBitmap& source, Region& region);

// Copies the region (clipped) into a new buffer of the source's depth, with its colour table:
// 0, or -1 for a depth other than 8, 16 (5-5-5), 24 and 32 bits, an empty region, or a buffer
// that cannot be made.
int capture_bitmap_region(const SourceBitmap& source, Region region, BitmapBuffer& out);

// Replaces an 8-, 16- or 32-bit buffer by a 24-bit copy (a 24-bit buffer stays): 0, or -1 when
// the new buffer cannot be made (the old one is then kept).
int convert_to_24_bits(BitmapBuffer& buffer);

// Replaces a 24-bit buffer by a copy stretched to width x height (nearest pixels): 0, or -1.
int stretch_to(BitmapBuffer& buffer, int32_t width, int32_t height);

}  // namespace ocutrax::bitmaps
