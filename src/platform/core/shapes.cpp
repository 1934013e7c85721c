// Fills and shapes with the Windows edge rules: a box covers left..right-1, top..bottom-1, and
// with the null pen its shape is one pixel smaller still on the right and bottom. Each call clips
// its box to the canvas first and visits only the rows and columns that are left, so a box of
// any size costs no more than the part of it that shows.
#include <utility>

#include "platform/constants.h"
#include "platform/core/gdi_state.h"
#include "platform/graphics.h"

namespace ocutrax::platform {

using namespace detail;

namespace {

struct Paint {
    bool fill = false;
    uint32_t fill_value = 0;
    bool outline = false;
    int width = 0;
    uint32_t outline_value = 0;
};

// The brush and pen of a context, turned into stored values on its canvas.
bool paint_of(Gdi& g, const Dc& dc, const Canvas& canvas, Paint& p) {
    auto* brush = find_object<Brush>(g, dc.brush);
    auto* pen = find_object<Pen>(g, dc.pen);
    if (!brush || !pen) {
        return false;
    }
    p.fill = !brush->null;
    if (p.fill) {
        p.fill_value = pixel_value(g, dc, canvas, brush->colour);
    }
    p.outline = pen->style != PenStyle::null;
    if (p.outline) {
        p.width = pen->width;
        p.outline_value = pixel_value(g, dc, canvas, pen->colour);
    }
    return true;
}

// A shape's box in context coordinates, widened so that edges near the 32-bit limits can be
// moved (by the null pen's pixel, or a pen's width) without overflow.
struct Box {
    int64_t left, top, right, bottom;
};

}  // namespace

bool fill_rect(DcId dc, const Rect& rect, ObjectId brush_id) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    auto* brush = find_object<Brush>(g, brush_id);
    Canvas c;
    if (!d || !brush || !canvas_of(g, *d, c)) {
        return false;
    }
    if (brush->null) {
        return true;
    }
    uint32_t value = pixel_value(g, *d, c, brush->colour);
    Rect area = clip_box(c, rect.left, rect.top, rect.right, rect.bottom);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        c.surface->fill_run(y, area.left, area.right, value);
    }
    mark_drawn(g, c, area);
    return true;
}

// The common frame of the outlined shapes: the context and its pen and brush looked up under the
// lock, the box normalised, and the Windows rule that without a pen the shape ends one pixel
// short on the right and bottom. The body draws the rows of the clipped area, if any is left.
template <typename Body>
bool draw_shape(DcId dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Body body) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas c;
    Paint p;
    if (!d || !canvas_of(g, *d, c) || !paint_of(g, *d, c, p)) {
        return false;
    }
    Box b{x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
    if (!p.outline) {
        b.right -= 1;
        b.bottom -= 1;
    }
    if (b.right <= b.left || b.bottom <= b.top) {
        return true;
    }
    Rect area = clip_box(c, b.left, b.top, b.right, b.bottom);
    if (!area.empty()) {
        body(c, p, b, area);
        mark_drawn(g, c, area);
    }
    return true;
}

bool rectangle(DcId dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return draw_shape(dc, x0, y0, x1, y1,
                      [](const Canvas& c, const Paint& p, const Box& b, const Rect& area) {
                          const int64_t w = p.outline ? p.width : 0;
                          for (int32_t sy = area.top; sy < area.bottom; ++sy) {
                              const int64_t y = int64_t{sy} - c.dy;
                              if (y < b.top + w || y >= b.bottom - w) {
                                  fill_span(c, sy, b.left, b.right, p.outline_value);
                                  continue;
                              }
                              if (w > 0) {
                                  fill_span(c, sy, b.left, b.left + w, p.outline_value);
                                  fill_span(c, sy, b.right - w, b.right, p.outline_value);
                              }
                              if (p.fill) {
                                  fill_span(c, sy, b.left + w, b.right - w, p.fill_value);
                              }
                          }
                      });
}

bool ellipse(DcId dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return draw_shape(
        dc, x0, y0, x1, y1, [](const Canvas& c, const Paint& p, const Box& b, const Rect& area) {
            // A pixel belongs to the ellipse when its centre lies inside the ellipse inscribed in
            // the box; it belongs to the outline when it is inside but not inside the ellipse
            // shrunk by the pen's width.
            const double cx = (static_cast<double>(b.left) + static_cast<double>(b.right)) / 2.0;
            const double cy = (static_cast<double>(b.top) + static_cast<double>(b.bottom)) / 2.0;
            const double rx = static_cast<double>(b.right - b.left) / 2.0;
            const double ry = static_cast<double>(b.bottom - b.top) / 2.0;
            const int w = p.outline ? p.width : 0;
            const double irx = rx - w;
            const double iry = ry - w;
            auto inside = [](double x, double y, double ax, double ay) {
                if (ax <= 0 || ay <= 0) {
                    return false;
                }
                return (x * x) / (ax * ax) + (y * y) / (ay * ay) <= 1.0;
            };
            for (int32_t sy = area.top; sy < area.bottom; ++sy) {
                const double py = static_cast<double>(int64_t{sy} - c.dy) + 0.5 - cy;
                for (int32_t sx = area.left; sx < area.right; ++sx) {
                    const double px = static_cast<double>(int64_t{sx} - c.dx) + 0.5 - cx;
                    if (!inside(px, py, rx, ry)) {
                        continue;
                    }
                    if (w > 0 && !inside(px, py, irx, iry)) {
                        c.surface->set_raw(sx, sy, p.outline_value);
                    } else if (p.fill) {
                        c.surface->set_raw(sx, sy, p.fill_value);
                    }
                }
            }
        });
}

// Runs the body on the pixel of a context under the lock, if the pixel is visible; otherwise the
// answer is invalid_colour.
template <typename Body>
Colour at_pixel(DcId dc, int32_t x, int32_t y, Body body) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas c;
    int32_t sx = 0;
    int32_t sy = 0;
    if (!d || !canvas_of(g, *d, c) || !clip_point(c, x, y, sx, sy)) {
        return invalid_colour;
    }
    return body(g, *d, c, sx, sy);
}

Colour set_pixel(DcId dc, int32_t x, int32_t y, Colour colour) {
    return at_pixel(dc, x, y,
                    [colour](Gdi& g, const Dc& d, const Canvas& c, int32_t sx, int32_t sy) {
                        uint32_t value = pixel_value(g, d, c, colour);
                        c.surface->set_raw(sx, sy, value);
                        mark_drawn(g, c, Rect{sx, sy, sx + 1, sy + 1});
                        return c.surface->colour_of(value);
                    });
}

Colour get_pixel(DcId dc, int32_t x, int32_t y) {
    return at_pixel(dc, x, y, [](Gdi&, const Dc&, const Canvas& c, int32_t sx, int32_t sy) {
        return c.surface->colour_at(sx, sy);
    });
}

}  // namespace ocutrax::platform
