/*
 * Turns a palette block into display pixels in three steps: the block is expanded into a table of
 * 8-bit colours, the table is packed into one form per display depth, and each image byte is then
 * replaced by a single lookup. The caller owns the tables and nothing is kept here between calls,
 * so they must be filled before rows are written. The 8-bit index table is only read here; its
 * entries come from the caller.
 */
#include "camera/image_colours.h"

#include <algorithm>
#include <cstring>

namespace ocutrax::camera {

namespace {

constexpr uint16_t cr_valid = 0x0001;
constexpr uint16_t gradient_present[2] = {0x0002, 0x0004};
constexpr int extra_colours_in_block = 6;

// An index outside the table is dropped silently. The casts keep the low byte only, so callers
// pass components already within 0 to 255.
void set_entry(ColourTable& table, int index, int red, int green, int blue) {
    if (index < 0 || index >= image_colour_count) {
        return;
    }
    const auto i = static_cast<size_t>(index);
    table.red[i] = static_cast<uint8_t>(red);
    table.green[i] = static_cast<uint8_t>(green);
    table.blue[i] = static_cast<uint8_t>(blue);
}

// The grey ramp; its number of entries (negative when its first index is above its last).
int apply_grey_ramp(const uint8_t ramp[4], ColourTable& table) {
    const int first = ramp[0];
    const int first_value = ramp[1];
    const int last = ramp[2];
    const int last_value = ramp[3];
    // For a ramp of {10, 0, 14, 100}, entry 12 becomes 0 + 100 * 2 / 4 = 50. Multiplying before
    // dividing keeps the integer steps even, and a falling ramp works the same way with a negative
    // difference.
    for (int i = first; i <= last && i < image_colour_count; ++i) {
        // A ramp of one entry has nothing to divide by: it is its first value.
        const int grey =
            last == first ? first_value
                          : first_value + (last_value - first_value) * (i - first) / (last - first);
        set_entry(table, i, grey, grey, grey);
    }
    // The size as the block states it, even where the loop stopped at the table's end;
    // build_colour_table limits the total.
    return last - first + 1;
}

// A colour gradient: start index and colour, end index, and the rise of each colour over it.
int apply_gradient(const uint8_t g[8], ColourTable& table) {
    const int start = g[0];
    const int d = g[4] - start;
    int values[3];
    // An end index below the start makes d negative, and no entry is written.
    for (int j = 0; j <= d && start + j < image_colour_count; ++j) {
        for (int c = 0; c < 3; ++c) {
            // The rise is reached in full at j == d. With red 200, a rise of 80 and d = 4, step 2
            // gives 240, while step 3 gives 260 and is held to 255.
            const int rise = d == 0 ? 0 : g[5 + c] * j / d;
            values[c] = std::min(255, g[1 + c] + rise);
        }
        set_entry(table, start + j, values[0], values[1], values[2]);
    }
    return d + 1;
}

}  // namespace

AppliedPalette build_colour_table(const image_palette_block& block, ColourTable& table) {
    AppliedPalette applied;
    int count = apply_grey_ramp(block.grey_ramp, table);
    applied.cr_threshold = (block.palette_flags & cr_valid) != 0 ? block.cr_threshold : -1;
    for (int g = 0; g < 2; ++g) {
        if ((block.palette_flags & gradient_present[g]) != 0) {
            count += apply_gradient(block.colors.gradients.color_gradient[g], table);
        }
    }
    // Holds the loop to the six entries the block has room for, whatever count it carries.
    const int extras = std::clamp<int>(block.extra_color_count, 0, extra_colours_in_block);
    for (int k = 0; k < extras; ++k) {
        const uint8_t* e = block.colors.extra_colors[k];
        set_entry(table, e[0], e[1], e[2], e[3]);
    }
    count += block.extra_color_count;
    // The count adds up sizes and is not the highest index used, so overlapping ranges count
    // twice.
    applied.count = std::clamp(count, 0, image_colour_count);
    return applied;
}

void fill_true_colour_tables(const ColourTable& table, int count, PixelTables& tables) {
    // Entries from count upward are not cleared: they keep what an earlier palette put there.
    const auto n = static_cast<size_t>(std::clamp(count, 0, image_colour_count));
    for (size_t k = 0; k < n; ++k) {
        const unsigned r = table.red[k];
        const unsigned g = table.green[k];
        const unsigned b = table.blue[k];
        // Dividing by 8 keeps the top five bits, and the factors move red to bit 10 and green to
        // bit 5: (255, 128, 8) gives 31744 + 512 + 1 = 32257.
        tables.rgb16[k] = static_cast<uint16_t>((r / 8) * 1024 + (g / 8) * 32 + b / 8);
        tables.bgr24[k] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(r)};
        tables.rgb32[k] = r * 65536 + g * 256 + b;
    }
}

void write_pixel_row(const PixelTables& tables, int bits, const uint8_t* pixels, int width,
                     uint8_t* row) {
    // A negative width would turn into a huge size_t, so it counts as an empty line.
    const auto n = static_cast<size_t>(std::max(width, 0));
    switch (bits) {
        case 8:
            for (size_t x = 0; x < n; ++x) {
                row[x] = tables.index8[pixels[x]];
            }
            break;
        case 16:
            // Pixels in memory low byte first, whatever this computer's byte order.
            for (size_t x = 0; x < n; ++x) {
                const uint16_t v = tables.rgb16[pixels[x]];
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        case 24:
            for (size_t x = 0; x < n; ++x) {
                std::memcpy(row + 3 * x, tables.bgr24[pixels[x]].data(), 3);
            }
            break;
        case 32:
            for (size_t x = 0; x < n; ++x) {
                const uint32_t v = tables.rgb32[pixels[x]];
                // Low byte first puts blue, green and red in memory in the same order as the
                // 24-bit table.
                row[4 * x] = static_cast<uint8_t>(v);
                row[4 * x + 1] = static_cast<uint8_t>(v >> 8);
                row[4 * x + 2] = static_cast<uint8_t>(v >> 16);
                row[4 * x + 3] = 0;
            }
            break;
        default:
            break;  // no table for this depth: nothing is written
    }
}

}  // namespace ocutrax::camera
