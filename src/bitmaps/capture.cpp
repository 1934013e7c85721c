/*
 * Copies a region of a platform bitmap into a working buffer, then changes that buffer's depth or
 * size. describe_bitmap fills the SourceBitmap that capture_bitmap_region clips and copies from.
 * stretch_to accepts only 24-bit buffers, so other depths go through convert_to_24_bits first.
 * Both replace the caller's buffer only when the new picture is complete, so after a failure the
 * old one is still there and still has to be released.
 */
#include "bitmaps/capture.h"

#include <algorithm>
#include <cstring>

#include "platform/constants.h"
#include "platform/graphics.h"

namespace ocutrax::bitmaps {

namespace {

// Sixteen-bit pixels pass only as 5-5-5, because convert_row cuts them into three 5-bit channels.
bool supported(const SourceBitmap& source) {
    switch (source.bits_per_pixel) {
        case 8:
        case 24:
        case 32:
            return true;
        case 16:
            return source.rgb555;
        default:
            return false;
    }
}

// A 5-bit channel spread over 8 bits, so that 31 becomes 255.
constexpr uint8_t widen5(unsigned c) {
    // 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132 and 0 stays 0.
    return static_cast<uint8_t>(c * 8 + c / 4);
}

// Writes blue, green, red for each pixel. Only out advances; in stays at the start of the row and
// is indexed by pixel.
void convert_row(const BitmapBuffer& from, const uint8_t* in, uint8_t* out) {
    for (int32_t i = 0; i < from.width; ++i, out += 3) {
        switch (from.bits_per_pixel) {
            case 32:
                // The fourth byte of the pixel is dropped.
                std::memcpy(out, in + 4 * i, 3);
                break;
            case 16: {
                // The low byte comes first. 0x7C00 has only bits 10 to 14 set and becomes full
                // red, 0, 0, 255; the top bit is ignored.
                const unsigned v = in[2 * i] | (unsigned{in[2 * i + 1]} << 8);
                out[0] = widen5(v & 0x1F);
                out[1] = widen5((v >> 5) & 0x1F);
                out[2] = widen5((v >> 10) & 0x1F);
                break;
            }
            default: {
                const ColourEntry& c = from.colours[in[i]];
                out[0] = c.blue;
                out[1] = c.green;
                out[2] = c.red;
                break;
            }
        }
    }
}

}  // namespace

// The pixels are not copied: out.bits points into the bitmap, which must outlive every use of out.
bool describe_bitmap(platform::ObjectId bitmap, SourceBitmap& out) {
    platform::BitmapFormat format;
    if (!platform::bitmap_format(bitmap, format)) {
        return false;
    }
    out = SourceBitmap{};
    out.bits = platform::bitmap_bits(bitmap);
    out.width = format.width;
    // A negative height means rows stored from the top: -480 becomes a height of 480 with
    // bottom_up false.
    out.height = format.height < 0 ? -format.height : format.height;
    out.bottom_up = format.height > 0;
    out.bits_per_pixel = format.bits;
    // The platform's 16-bit bitmaps are always 5-5-5.
    out.rgb555 = true;
    // A table shorter than 256 entries leaves the rest black.
    for (size_t i = 0; i < format.colours.size() && i < out.colours.size(); ++i) {
        const platform::PaletteEntry& e = format.colours[i];
        out.colours[i] = ColourEntry{e.blue, e.green, e.red, 0};
    }
    return out.bits != nullptr;
}

bool clip_region(const SourceBitmap& source, Region& region) {
    // Refusing a start outside the bitmap first guarantees that at least one column and one row
    // remain below.
    if (region.x < 0 || region.y < 0 || region.x >= source.width || region.y >= source.height ||
        region.width < 0 || region.height < 0) {
        return false;
    }
    const int32_t right = source.width - region.x;
    const int32_t below = source.height - region.y;
    // In a bitmap 640 wide, x = 600 leaves 40 columns, so a width of 100 or of 0 becomes 40.
    // Comparing with what remains avoids a sum of x and width that could overflow.
    region.width = region.width == 0 ? right : std::min(region.width, right);
    region.height = region.height == 0 ? below : std::min(region.height, below);
    return true;
}

int capture_bitmap_region(const SourceBitmap& source, Region region, BitmapBuffer& out) {
    // clip_region changes region, which is this function's own copy, so the caller's stays as it
    // was.
    if (source.bits == nullptr || !supported(source) || !clip_region(source, region)) {
        return -1;
    }
    const ColourTable* colours = source.bits_per_pixel == 8 ? &source.colours : nullptr;
    if (!create_bitmap_buffer(region.width, region.height, source.bits_per_pixel, out, colours)) {
        return -1;
    }
    const int bytes = out.bytes_per_pixel;
    // Source rows are taken to be padded to 4 bytes, as the buffers' rows are.
    const int32_t source_stride = row_stride(source.width, bytes);
    for (int32_t r = 0; r < region.height; ++r) {
        // Rows counted from the top: the bitmap's row y + r becomes the buffer's row r, which a
        // bottom-up buffer stores at height - 1 - r.
        const int32_t top_row = region.y + r;
        // In a bottom-up source 100 rows high with region.y = 10, the first row is read from
        // stored row 89; for a region 20 high it goes to buffer row 19.
        const int32_t stored = source.bottom_up ? source.height - 1 - top_row : top_row;
        const uint8_t* from = source.bits + static_cast<size_t>(stored) * source_stride +
                              static_cast<size_t>(region.x) * bytes;
        uint8_t* to = out.bits + static_cast<size_t>(region.height - 1 - r) * out.stride;
        std::memcpy(to, from, static_cast<size_t>(region.width) * bytes);
    }
    return 0;
}

int convert_to_24_bits(BitmapBuffer& buffer) {
    if (buffer.bits_per_pixel == 24) {
        return 0;
    }
    BitmapBuffer converted;
    if (!create_bitmap_buffer(buffer.width, buffer.height, 24, converted)) {
        return -1;
    }
    // Both buffers are bottom-up, so a row keeps its index.
    for (int32_t row = 0; row < buffer.height; ++row) {
        convert_row(buffer, buffer.bits + static_cast<size_t>(row) * buffer.stride,
                    converted.bits + static_cast<size_t>(row) * converted.stride);
    }
    release_bitmap_buffer(buffer);
    // The plain copy hands over the section. converted has no destructor, so nothing is released
    // twice.
    buffer = converted;
    return 0;
}

int stretch_to(BitmapBuffer& buffer, int32_t width, int32_t height) {
    BitmapBuffer stretched;
    if (buffer.bits_per_pixel != 24 || !create_bitmap_buffer(width, height, 24, stretched)) {
        return -1;
    }
    const platform::DcId dc = platform::create_memory_dc();
    const platform::ObjectId held = dc != 0 ? platform::select_object(dc, stretched.section) : 0;
    platform::DibSource source;
    source.bits = buffer.bits;
    source.format.width = buffer.width;
    source.format.height = buffer.height;
    source.format.bits = 24;
    // rows stays 0 when the context or the selection failed, so one test below covers every
    // failure.
    const int rows = held != 0 ? platform::stretch_dibits(
                                     dc, 0, 0, width, height, 0, 0, buffer.width, buffer.height,
                                     source, platform::gdi::dib_rgb_colors, platform::gdi::srccopy)
                               : 0;
    if (dc != 0) {
        if (held != 0) {
            // The section has to leave the context before it can be deleted, as GDI does not
            // delete a bitmap that is still selected.
            platform::select_object(dc, held);
        }
        platform::delete_dc(dc);
        // The context's own one-pixel bitmap goes with it.
        platform::delete_object(held);
    }
    if (rows == 0) {
        release_bitmap_buffer(stretched);
        return -1;
    }
    release_bitmap_buffer(buffer);
    buffer = stretched;
    return 0;
}

}  // namespace ocutrax::bitmaps
