// Copies between surfaces: blits, nearest-pixel stretches and device-independent bitmaps drawn
// from a caller's buffer. Colours pass through RGB unless both sides index the same colour
// table, in which case the indices are copied as they are.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/constants.h"
#include "platform/core/gdi_state.h"
#include "platform/graphics.h"
#include "platform/program_windows.h"

namespace ocutrax::platform {

using namespace detail;

namespace {

// A box in widened coordinates: a width or height near the 32-bit limits can be negated and
// added without overflow.
struct Area {
    int64_t x, y, w, h;
    bool flip_x = false, flip_y = false;
};

// A negative width or height names the box from its other side, mirrored.
Area normalised(int64_t x, int64_t y, int64_t w, int64_t h) {
    Area a{x, y, w, h};
    if (a.w < 0) {
        a.x += a.w;
        a.w = -a.w;
        a.flip_x = true;
    }
    if (a.h < 0) {
        a.y += a.h;
        a.h = -a.h;
        a.flip_y = true;
    }
    return a;
}

// Raw pixel values mean the same colour on both sides: the same true-colour depth, or 8 bits
// indexing the same colour table.
bool same_meaning(const Surface& a, const Surface& b) {
    return a.bits == b.bits && (a.bits != 8 || a.colours == b.colours);
}

// The source coordinate under the centre of destination pixel i of n, for a source span of m.
int64_t source_of(int64_t i, int64_t n, int64_t m) {
    return (2 * i + 1) * m / (2 * n);
}

// An unscaled, unmirrored copy between two surfaces whose stored values mean the same colours
// moves them a row at a time, as the pixel-by-pixel copy below would (a 32-bit pixel's fourth
// byte made the zero that every stored pixel has). Only the destination pixels of `area` whose
// source lies within the source's clip are written.
void copy_rows(const Canvas& dst, const Area& d, const Canvas& src, const Area& s,
               const Rect& area) {
    const Surface& from = *src.surface;
    Surface& to = *dst.surface;
    // The source pixel of destination pixel (tx, ty) is (tx + shift_x, ty + shift_y).
    const int64_t shift_x = s.x + src.dx - d.x - dst.dx;
    const int64_t shift_y = s.y + src.dy - d.y - dst.dy;
    const int64_t x0 = std::max<int64_t>(area.left, src.clip.left - shift_x);
    const int64_t x1 = std::min<int64_t>(area.right, src.clip.right - shift_x);
    const int64_t y0 = std::max<int64_t>(area.top, src.clip.top - shift_y);
    const int64_t y1 = std::min<int64_t>(area.bottom, src.clip.bottom - shift_y);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    const auto bytes = static_cast<size_t>(to.bits / 8);
    const auto count = static_cast<size_t>(x1 - x0);
    for (int64_t ty = y0; ty < y1; ++ty) {
        const uint8_t* in = from.row(static_cast<int32_t>(ty + shift_y)) +
                            static_cast<size_t>(x0 + shift_x) * bytes;
        uint8_t* out = to.row(static_cast<int32_t>(ty)) + static_cast<size_t>(x0) * bytes;
        if (to.bits == 32) {
            for (size_t i = 0; i < count; ++i) {
                uint32_t v;
                std::memcpy(&v, in + i * 4, 4);
                v &= 0x00FFFFFFu;
                std::memcpy(out + i * 4, &v, 4);
            }
        } else {
            std::memcpy(out, in, count * bytes);
        }
    }
}

// src: the source surface with the offset and clip of its context (for a caller's bitmap, the
// whole bitmap). The destination is clipped first, so only its visible pixels are visited.
// Returns the number of destination rows drawn.
int stretch(Gdi& g, const Dc& dst_dc, const Canvas& dst, Area d, const Canvas& src, Area s,
            uint32_t rop) {
    if (d.w == 0 || d.h == 0 || ((rop == gdi::srccopy) && (s.w == 0 || s.h == 0))) {
        return 0;
    }
    bool flip_x = d.flip_x != s.flip_x;
    bool flip_y = d.flip_y != s.flip_y;
    uint32_t fill = 0;
    bool fill_only = rop != gdi::srccopy;
    if (rop == gdi::blackness) {
        fill = value_for_rgb(g, dst, 0, false);
    } else if (rop == gdi::whiteness) {
        fill = value_for_rgb(g, dst, 0xFFFFFF, false);
    } else if (rop == gdi::patcopy) {
        auto* brush = find_object<Brush>(g, dst_dc.brush);
        if (!brush || brush->null) {
            return 0;
        }
        fill = pixel_value(g, dst_dc, dst, brush->colour);
    } else if (rop != gdi::srccopy) {
        return 0;
    }
    Rect area = clip_box(dst, d.x, d.y, d.x + d.w, d.y + d.h);
    if (area.empty()) {
        return 0;
    }
    mark_drawn(g, dst, area);
    if (fill_only) {
        for (int32_t ty = area.top; ty < area.bottom; ++ty) {
            dst.surface->fill_run(ty, area.left, area.right, fill);
        }
        return area.bottom - area.top;
    }
    const bool copy_raw = same_meaning(*src.surface, *dst.surface);
    // Copied at one scale, whole rows go at once; a surface copied onto itself keeps the
    // pixel-by-pixel order, which a row copy would not.
    if (copy_raw && s.w == d.w && s.h == d.h && !flip_x && !flip_y && src.surface != dst.surface) {
        copy_rows(dst, d, src, s, area);
        return area.bottom - area.top;
    }
    // Each destination column's source column, worked out once for all rows (-1: clipped).
    std::vector<int32_t> columns(static_cast<size_t>(area.right - area.left));
    for (int32_t tx = area.left; tx < area.right; ++tx) {
        const int64_t i = tx - d.x - dst.dx;
        const int64_t sx = s.x + source_of(flip_x ? d.w - 1 - i : i, d.w, s.w) + src.dx;
        columns[static_cast<size_t>(tx - area.left)] =
            sx < src.clip.left || sx >= src.clip.right ? -1 : static_cast<int32_t>(sx);
    }
    // Values converted as they are first met: a table for an 8-bit source's 256, a map for the
    // others' colours.
    const bool source_8 = src.surface->bits == 8;
    std::array<uint32_t, 256> index_value{};
    std::array<bool, 256> index_known{};
    std::unordered_map<uint32_t, uint32_t> converted;
    auto convert = [&](uint32_t raw) {
        auto it = converted.find(raw);
        if (it == converted.end()) {
            it = converted.emplace(raw, value_for_rgb(g, dst, src.surface->colour_of(raw), false))
                     .first;
        }
        return it->second;
    };
    const size_t pixel_bytes = static_cast<size_t>(dst.surface->bits / 8);
    const size_t run_offset = static_cast<size_t>(area.left) * pixel_bytes;
    const size_t run_bytes = static_cast<size_t>(area.right - area.left) * pixel_bytes;
    int64_t last_sy = -1;
    const uint8_t* last_row = nullptr;
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        const int64_t j = ty - d.y - dst.dy;
        const int64_t sy = s.y + source_of(flip_y ? d.h - 1 - j : j, d.h, s.h) + src.dy;
        if (sy < src.clip.top || sy >= src.clip.bottom) {
            continue;
        }
        uint8_t* to = dst.surface->row(ty);
        if (sy == last_sy && src.surface != dst.surface) {
            // An enlarged picture repeats its source rows: the row just made serves again
            // (unless the copy is within one surface, where that row may be a source too).
            std::memcpy(to + run_offset, last_row + run_offset, run_bytes);
            continue;
        }
        last_sy = sy;
        last_row = to;
        const uint8_t* from = src.surface->row(static_cast<int32_t>(sy));
        for (int32_t tx = area.left; tx < area.right; ++tx) {
            const int32_t sx = columns[static_cast<size_t>(tx - area.left)];
            if (sx < 0) {
                continue;
            }
            if (copy_raw) {
                // The same depth: the stored bytes as they are (a 32-bit pixel's fourth byte
                // stays the zero that every stored pixel has).
                std::memcpy(to + static_cast<size_t>(tx) * pixel_bytes,
                            from + static_cast<size_t>(sx) * pixel_bytes,
                            pixel_bytes == 4 ? 3 : pixel_bytes);
                if (pixel_bytes == 4) {
                    to[static_cast<size_t>(tx) * 4 + 3] = 0;
                }
                continue;
            }
            uint32_t value = 0;
            if (source_8) {
                const uint8_t index = from[sx];
                if (!index_known[index]) {
                    index_value[index] =
                        value_for_rgb(g, dst, src.surface->colour_of(index), false);
                    index_known[index] = true;
                }
                value = index_value[index];
            } else {
                value = convert(src.surface->raw(sx, static_cast<int32_t>(sy)));
            }
            if (pixel_bytes == 1) {
                to[tx] = static_cast<uint8_t>(value);
            } else {
                dst.surface->set_raw(tx, ty, value);
            }
        }
    }
    return area.bottom - area.top;
}

}  // namespace

bool stretch_blt(DcId dst_id, int32_t x, int32_t y, int32_t w, int32_t h, DcId src_id, int32_t sx,
                 int32_t sy, int32_t sw, int32_t sh, uint32_t rop) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dst_id);
    Canvas dst;
    if (!d || !canvas_of(g, *d, dst)) {
        return false;
    }
    Canvas src;
    bool needs_source = rop == gdi::srccopy;
    if (needs_source) {
        Dc* s = find_dc(g, src_id);
        if (!s || !canvas_of(g, *s, src)) {
            return false;
        }
    }
    stretch(g, *d, dst, normalised(x, y, w, h), src, normalised(sx, sy, sw, sh), rop);
    return true;
}

bool bit_blt(DcId dst, int32_t x, int32_t y, int32_t w, int32_t h, DcId src, int32_t sx, int32_t sy,
             uint32_t rop) {
    return stretch_blt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

int stretch_dibits(DcId dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                   int32_t sw, int32_t sh, const DibSource& source, uint32_t usage, uint32_t rop) {
    const BitmapFormat& f = source.format;
    int32_t height = f.height < 0 ? -f.height : f.height;
    if (!source.bits || f.width <= 0 || height == 0 ||
        (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)) {
        return 0;
    }
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas dst;
    if (!d || !canvas_of(g, *d, dst)) {
        return 0;
    }
    // The caller's bits are only read; the view never writes through them.
    Surface view;
    view.view(const_cast<uint8_t*>(source.bits), f.width, height, f.bits, f.height > 0);
    if (f.bits == 8) {
        view.colour_count = 256;
        if (usage == gdi::dib_pal_colors) {
            auto* palette = find_object<Palette>(g, d->palette ? d->palette : g.stock_palette);
            for (size_t i = 0; i < source.palette_indices.size() && i < 256; ++i) {
                uint16_t index = source.palette_indices[i];
                if (palette && index < palette->entries.size()) {
                    view.colours[i] = palette->entries[index];
                }
            }
        } else {
            for (size_t i = 0; i < f.colours.size() && i < 256; ++i) {
                view.colours[i] = f.colours[i];
            }
        }
    }
    Area s = normalised(sx, sy, sw, sh);
    if (f.height > 0) {
        // A bottom-up bitmap's source origin is its bottom-left corner.
        s.y = height - (s.y + s.h);
    }
    Canvas src{&view, 0, 0, Rect{0, 0, f.width, height}, false};
    return stretch(g, *d, dst, normalised(x, y, w, h), src, s, rop);
}

bool draw_bitmap(DcId dc, int32_t x, int32_t y, ObjectId bitmap) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    auto* b = find_object<Bitmap>(g, bitmap);
    Canvas dst;
    if (!d || !b || !canvas_of(g, *d, dst)) {
        return false;
    }
    Surface& s = *b->surface;
    Canvas src{&s, 0, 0, Rect{0, 0, s.width, s.height}, false};
    stretch(g, *d, dst, Area{x, y, s.width, s.height}, src, Area{0, 0, s.width, s.height},
            gdi::srccopy);
    return true;
}

}  // namespace ocutrax::platform
