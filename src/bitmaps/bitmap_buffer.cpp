/*
 * Makes and frees the pixel buffers that the bitmap code works in. A buffer is filled in only once
 * the platform has given both a section and a pointer to its pixels, and release puts it back to
 * its empty state. A section of 0 therefore marks a buffer that holds nothing, and releasing it
 * again does no harm.
 */
#include "bitmaps/bitmap_buffer.h"

#include "platform/graphics.h"

namespace ocutrax::bitmaps {

namespace {

// The resolution the buffers declare: 3024 pixels per metre, about 77 per inch.
constexpr int32_t pixels_per_metre = 3024;

}  // namespace

bool create_bitmap_buffer(int32_t width, int32_t height, int bits_per_pixel, BitmapBuffer& out,
                          const ColourTable* colours) {
    // This resets without releasing: pass a buffer that holds no section, or its id is lost here.
    // Every failure below leaves out in this empty state.
    out = BitmapBuffer{};
    if (width <= 0 || height <= 0 ||
        (bits_per_pixel != 8 && bits_per_pixel != 16 && bits_per_pixel != 24 &&
         bits_per_pixel != 32)) {
        return false;
    }
    platform::BitmapFormat format;
    format.width = width;
    format.height = height;
    format.bits = bits_per_pixel;
    if (bits_per_pixel == 8 && colours != nullptr) {
        out.colours = *colours;
        format.colours.resize(256);
        for (size_t i = 0; i < 256; ++i) {
            const ColourEntry& c = (*colours)[i];
            format.colours[i] = platform::PaletteEntry{c.red, c.green, c.blue, 0};
        }
    }
    const platform::ObjectId section = platform::create_dib_section(format);
    uint8_t* bits = section != 0 ? platform::bitmap_bits(section) : nullptr;
    // A section without a pixel pointer is of no use, so it is deleted before failing and the
    // caller has nothing to release.
    if (bits == nullptr) {
        if (section != 0) {
            platform::delete_object(section);
        }
        return false;
    }
    out.section = section;
    out.bits = bits;
    out.bits_per_pixel = bits_per_pixel;
    out.bytes_per_pixel = (bits_per_pixel + 7) / 8;
    // Five pixels at 24 bits take 15 bytes, which row_stride rounds up to 16.
    out.stride = row_stride(width, out.bytes_per_pixel);
    out.width = width;
    out.height = height;

    BitmapHeader& h = out.header;
    h.width = width;
    h.height = height;
    h.bits_per_pixel = static_cast<uint16_t>(bits_per_pixel);
    h.image_size = static_cast<uint32_t>(out.stride) * static_cast<uint32_t>(height);
    h.x_pixels_per_metre = pixels_per_metre;
    h.y_pixels_per_metre = pixels_per_metre;
    h.colours_used = bits_per_pixel <= 8 ? 256 : 0;
    h.colours_important = h.colours_used;
    return true;
}

void release_bitmap_buffer(BitmapBuffer& buffer) {
    if (buffer.section != 0) {
        platform::delete_object(buffer.section);
    }
    buffer = BitmapBuffer{};
}

}  // namespace ocutrax::bitmaps
