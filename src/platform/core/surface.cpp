/*
 * Holds pixels as rows of bytes at 8, 16, 24 or 32 bits each, either in storage the surface owns
 * or in memory the caller lends. Drawing works in stored values: value_for turns a colour into
 * one, set_raw and fill_run write it, raw reads it back and colour_of turns it into a colour
 * again. At 8 bits a stored value is an index into the surface's palette; at other depths it holds
 * the colour itself. The pixel methods do not check x against the width, so callers must clip
 * first.
 */
#include "platform/surface.h"

#include <cstring>

namespace ocutrax::platform {

// All arguments are checked before any field changes, so a refusal leaves the surface as it was.
// The limits hold the largest picture, 16384 by 16384 at 4 bytes a pixel, to 1 GiB. The pixels
// start at zero.
bool Surface::allocate(int32_t w, int32_t h, int depth, bool rows_bottom_up) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 ||
        (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        return false;
    }
    width = w;
    height = h;
    bits = depth;
    bottom_up = rows_bottom_up;
    stride = stride_for(w, depth);
    storage.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
    data = storage.data();
    colour_count = depth == 8 ? 256 : 0;
    return true;
}

// Borrows the caller's memory without copying it, so those pixels must outlive their use here.
// Unlike allocate it checks nothing and leaves the colour table and colour_count untouched.
void Surface::view(uint8_t* pixels, int32_t w, int32_t h, int depth, bool rows_bottom_up) {
    width = w;
    height = h;
    bits = depth;
    bottom_up = rows_bottom_up;
    stride = stride_for(w, depth);
    storage.clear();
    data = pixels;
}

// Builds the value byte by byte, lowest first, so the result does not depend on the host's byte
// order or on alignment. At 32 bits the fourth byte is ignored, which makes the value the same
// 0xRRGGBB as at 24 bits.
uint32_t Surface::raw(int32_t x, int32_t y) const {
    const uint8_t* p = row(y);
    switch (bits) {
        case 8:
            return p[x];
        case 16:
            return uint32_t{p[x * 2]} | (uint32_t{p[x * 2 + 1]} << 8);
        case 24:
            return uint32_t{p[x * 3]} | (uint32_t{p[x * 3 + 1]} << 8) |
                   (uint32_t{p[x * 3 + 2]} << 16);
        default:
            return uint32_t{p[x * 4]} | (uint32_t{p[x * 4 + 1]} << 8) |
                   (uint32_t{p[x * 4 + 2]} << 16);
    }
}

// The mirror of raw: bits above the depth are dropped. At 16 bits 0x7C00 is stored as the bytes 00
// and 7C.
void Surface::set_raw(int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = row(y);
    switch (bits) {
        case 8:
            p[x] = static_cast<uint8_t>(value);
            break;
        case 16:
            p[x * 2] = static_cast<uint8_t>(value);
            p[x * 2 + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case 24:
            p[x * 3] = static_cast<uint8_t>(value);
            p[x * 3 + 1] = static_cast<uint8_t>(value >> 8);
            p[x * 3 + 2] = static_cast<uint8_t>(value >> 16);
            break;
        default:
            p[x * 4] = static_cast<uint8_t>(value);
            p[x * 4 + 1] = static_cast<uint8_t>(value >> 8);
            p[x * 4 + 2] = static_cast<uint8_t>(value >> 16);
            p[x * 4 + 3] = 0;
            break;
    }
}

// Fills x0 up to but not including x1; an empty or reversed run writes nothing. That early return
// also keeps the count from wrapping to a huge size_t.
void Surface::fill_run(int32_t y, int32_t x0, int32_t x1, uint32_t value) {
    if (x1 <= x0) {
        return;
    }
    uint8_t* p = row(y);
    const auto count = static_cast<size_t>(x1 - x0);
    switch (bits) {
        case 8:
            std::memset(p + x0, static_cast<int>(value & 0xFF), count);
            break;
        case 32: {
            // Blue, green, red and an unused zero, as set_raw stores a pixel.
            const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16), 0};
            uint8_t* out = p + static_cast<size_t>(x0) * 4;
            for (size_t i = 0; i < count; ++i, out += 4) {
                std::memcpy(out, bytes, 4);
            }
            break;
        }
        default:
            for (int32_t x = x0; x < x1; ++x) {
                set_raw(x, y, value);
            }
            break;
    }
}

Colour Surface::colour_of(uint32_t value) const {
    switch (bits) {
        case 8: {
            const PaletteEntry& e = colours[value & 0xFF];
            return rgb(e.red, e.green, e.blue);
        }
        case 16: {
            // Five bits widen to eight by repeating their top bits, so white stays white.
            auto widen = [](uint32_t v5) { return static_cast<uint8_t>((v5 << 3) | (v5 >> 2)); };
            // Five bits each of red, green and blue, with the top bit ignored. 31 widens to 248 +
            // 7 = 255, and 16 to 128 + 4 = 132.
            return rgb(widen((value >> 10) & 31), widen((value >> 5) & 31), widen(value & 31));
        }
        default:
            return rgb(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value));
    }
}

Colour Surface::colour_at(int32_t x, int32_t y) const {
    return colour_of(raw(x, y));
}

uint32_t Surface::value_for(Colour c) const {
    switch (bits) {
        case 8:
            // A colour_count of zero or less means the whole table of 256 entries is searched.
            return nearest_entry(colours.data(), colour_count > 0 ? colour_count : 256, c);
        case 16:
            // The low three bits of each part are lost, so a colour may not read back exactly: 200
            // becomes 25, which colour_of widens to 206.
            return (uint32_t{red_of(c)} >> 3 << 10) | (uint32_t{green_of(c)} >> 3 << 5) |
                   (uint32_t{blue_of(c)} >> 3);
        default:
            return (uint32_t{red_of(c)} << 16) | (uint32_t{green_of(c)} << 8) | blue_of(c);
    }
}

// Finds the entry with the smallest squared distance in red, green and blue. On a tie the lowest
// index wins, since only a strictly smaller distance replaces the best. A count of zero gives 0,
// and a count above 256 would not fit the returned byte.
uint8_t nearest_entry(const PaletteEntry* entries, int count, Colour c) {
    int best = 0;
    // Larger than any real distance, which is at most 3 * 255 * 255 = 195,075, so the first entry
    // is always taken.
    int best_distance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        int dr = entries[i].red - red_of(c);
        int dg = entries[i].green - green_of(c);
        int db = entries[i].blue - blue_of(c);
        int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
            if (d == 0) {
                break;
            }
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace ocutrax::platform
