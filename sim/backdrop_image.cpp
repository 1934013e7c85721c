/*
 * Turns a packed backdrop into an RGB picture and saves such a picture as a PNG. The decoder first
 * works out how many bytes the code must have, then reads it as one bit stream whose position runs
 * on from row to row. Each pixel's levels are stretched to bytes and stored with the rows flipped,
 * since the code starts at the bottom and the picture at the top. The PNG writer relies on that
 * top-first, unpadded layout.
 */
#include "backdrop_image.h"

#include <png.h>

namespace ocutrax_sim {

namespace {

// Reads bits most significant first from a run of bytes.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Past the last byte the bits read as 0 and the position still advances, so a short run gives
    // zeros, not an error.
    unsigned take(int bits) {
        unsigned value = 0;
        for (int i = 0; i < bits; ++i, ++position_) {
            const std::size_t byte = position_ / 8;
            const unsigned bit =
                byte < bytes_.size() ? (bytes_[byte] >> (7 - position_ % 8)) & 1u : 0u;
            value = (value << 1) | bit;
        }
        return value;
    }
    // Rounds up to a byte boundary: position 13 becomes 16, while 16 stays.
    void align() { position_ = (position_ + 7) / 8 * 8; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The division truncates: level 1 of 5 gives 255 / 4 = 63. It needs at least two levels, or the
// divisor is zero.
std::uint8_t scaled(unsigned level, int levels) {
    return static_cast<std::uint8_t>(level * 255u / static_cast<unsigned>(levels - 1));
}

// Does no bounds check: the picture must already have its size and its rgb buffer.
void put(BackdropImage& image, int column, int row_from_bottom, std::uint8_t r, std::uint8_t g,
         std::uint8_t b) {
    const int row = image.height - 1 - row_from_bottom;
    std::uint8_t* p = image.rgb.data() + 3 * (static_cast<std::size_t>(row) * image.width + column);
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

}  // namespace

std::size_t backdrop_code_length(int width, int rows, int levels) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(rows);
    switch (levels) {
        case 2:
            return h * ((w + 7) / 8) * 3;
        case 4:
            return h * ((w + 7) / 8) * 2;
        case 5:
            // Here padding comes once, after the last row: 10 x 3 pixels take 210 bits, so 27
            // bytes. The bit planes above pad every row of each plane instead.
            return (7 * w * h + 7) / 8;
        case 32:
            return (5 * w * h + 7) / 8;
        default:
            return 0;
    }
}

bool decode_backdrop(std::span<const std::uint8_t> code, int width, int rows, int levels,
                     BackdropImage* out) {
    const std::size_t needed = backdrop_code_length(width, rows, levels);
    // Failing here leaves *out untouched. Zero rows pass and give an empty picture; surplus bytes
    // are ignored.
    if (width <= 0 || rows < 0 || (needed == 0 && rows > 0) || code.size() < needed) {
        return false;
    }
    BackdropImage& image = *out;
    image.width = width;
    image.height = rows;
    image.levels = levels;
    image.rgb.assign(3 * static_cast<std::size_t>(width) * rows, 0);
    BitReader in(code);
    std::vector<unsigned> plane(static_cast<std::size_t>(width));
    for (int r = 0; r < rows; ++r) {
        if (levels == 2 || levels == 4) {
            // Bit planes, each padded to whole bytes: red, green and blue, or bit 1 and bit 0.
            const int planes = levels == 2 ? 3 : 2;
            std::vector<std::vector<unsigned>> bits(static_cast<std::size_t>(planes), plane);
            for (auto& p : bits) {
                for (int i = 0; i < width; ++i) {
                    p[static_cast<std::size_t>(i)] = in.take(1);
                }
                in.align();
            }
            for (int i = 0; i < width; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (levels == 2) {
                    put(image, i, r, scaled(bits[0][at], 2), scaled(bits[1][at], 2),
                        scaled(bits[2][at], 2));
                } else {
                    const std::uint8_t v = scaled((bits[0][at] << 1) | bits[1][at], 4);
                    put(image, i, r, v, v, v);
                }
            }
        } else {
            for (int i = 0; i < width; ++i) {
                if (levels == 5) {
                    const unsigned c = in.take(7);
                    // Code 38 splits into red 1, green 2, blue 3. Seven bits reach 127, and the
                    // remainder on red wraps 125 to 127 round to 0, keeping every level below 5.
                    put(image, i, r, scaled(c / 25 % 5, 5), scaled(c / 5 % 5, 5), scaled(c % 5, 5));
                } else {
                    const std::uint8_t v = scaled(in.take(5), 32);
                    put(image, i, r, v, v, v);
                }
            }
        }
    }
    return true;
}

bool write_backdrop_png(const BackdropImage& image, const std::string& path, std::string* error) {
    // An empty picture, which decoding can produce from zero rows, is refused here.
    if (image.width <= 0 || image.height <= 0) {
        *error = "no backdrop to save";
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The zero stride tells libpng that rows follow each other without padding.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) == 0) {
        *error = "cannot write " + path + ": " + png.message;
        return false;
    }
    return true;
}

}  // namespace ocutrax_sim
