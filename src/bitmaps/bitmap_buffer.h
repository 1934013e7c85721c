// The working buffer of the bitmap calls: a device-independent bitmap section of the platform
// whose pixels the library reads and writes directly, rows bottom-up, with its bitmap header
// and colour table. Each bitmap call makes its buffers, uses them and releases them before it
// returns.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace ocutrax::bitmaps {

// The 40-byte bitmap information header, field for field.
struct BitmapHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // positive: rows are stored bottom-up
    uint16_t planes = 1;
    uint16_t bits_per_pixel = 0;
    uint32_t compression = 0;  // none
    uint32_t image_size = 0;
    int32_t x_pixels_per_metre = 0;
    int32_t y_pixels_per_metre = 0;
    uint32_t colours_used = 0;
    uint32_t colours_important = 0;
};

// One colour-table entry, in the order of a bitmap's colour table.
struct ColourEntry {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

using ColourTable = std::array<ColourEntry, 256>;

struct BitmapBuffer {
    platform::ObjectId section = 0;
    BitmapHeader header;
    ColourTable colours{};
    uint8_t* bits = nullptr;
    int32_t stride = 0;  // bytes per row: bytes per pixel x width, rounded up to 4
    int bits_per_pixel = 0;
    int bytes_per_pixel = 0;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t row_stride(int32_t width, int bytes_per_pixel) {
    return (bytes_per_pixel * width + 3) / 4 * 4;
}

// A buffer of 8 (with the colour table given), 16, 24 or 32 bits per pixel, cleared. False,
// with nothing held, when it cannot be made.
bool create_bitmap_buffer(int32_t width, int32_t height, int bits_per_pixel, BitmapBuffer& out,
                          const ColourTable* colours = nullptr);
void release_bitmap_buffer(BitmapBuffer& buffer);

// Releases its buffer on every path out of a call.
class HeldBuffer {
  public:
    HeldBuffer() = default;
    ~HeldBuffer() { release_bitmap_buffer(buffer_); }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    BitmapBuffer& get() { return buffer_; }
    BitmapBuffer* operator->() { return &buffer_; }

  private:
    BitmapBuffer buffer_;
};

}  // namespace ocutrax::bitmaps
