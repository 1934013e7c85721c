// Fills and shapes with the Windows edge rules: a box covers left..right-1, top..bottom-1, and
// with the null pen its shape is one pixel smaller still on the right and bottom.
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/core/gdi_state.h"

namespace ocutrax::platform {

using namespace detail;

namespace {

// Writes one horizontal run [x0, x1) of row y (context coordinates), clipped.
void span(const Canvas& c, int32_t y, int32_t x0, int32_t x1, uint32_t value) {
    int32_t sy = y + c.dy;
    if (sy < c.clip.top || sy >= c.clip.bottom) {
        return;
    }
    int32_t a = x0 + c.dx < c.clip.left ? c.clip.left : x0 + c.dx;
    int32_t b = x1 + c.dx > c.clip.right ? c.clip.right : x1 + c.dx;
    for (int32_t x = a; x < b; ++x) {
        c.surface->set_raw(x, sy, value);
    }
}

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

void normalise(int32_t& a, int32_t& b) {
    if (a > b) {
        std::swap(a, b);
    }
}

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
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        span(c, y, rect.left, rect.right, value);
    }
    return true;
}

// The common frame of the outlined shapes: the context and its pen and brush looked up under the
// lock, the box normalised, and the Windows rule that without a pen the shape ends one pixel
// short on the right and bottom. The body draws into the box that is left, if it is not empty.
template <typename Body>
bool draw_shape(DcId dc, int32_t left, int32_t top, int32_t right, int32_t bottom, Body body) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas c;
    Paint p;
    if (!d || !canvas_of(g, *d, c) || !paint_of(g, *d, c, p)) {
        return false;
    }
    normalise(left, right);
    normalise(top, bottom);
    if (!p.outline) {
        right -= 1;
        bottom -= 1;
    }
    if (right > left && bottom > top) {
        body(c, p, left, top, right, bottom);
    }
    return true;
}

bool rectangle(DcId dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return draw_shape(
        dc, x0, y0, x1, y1,
        [](Canvas& c, const Paint& p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
            int w = p.outline ? p.width : 0;
            for (int32_t y = top; y < bottom; ++y) {
                bool edge_row = y < top + w || y >= bottom - w;
                if (edge_row) {
                    span(c, y, left, right, p.outline_value);
                    continue;
                }
                if (w > 0) {
                    span(c, y, left, left + w, p.outline_value);
                    span(c, y, right - w, right, p.outline_value);
                }
                if (p.fill) {
                    span(c, y, left + w, right - w, p.fill_value);
                }
            }
        });
}

bool ellipse(DcId dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return draw_shape(
        dc, x0, y0, x1, y1,
        [](Canvas& c, const Paint& p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
            // A pixel belongs to the ellipse when its centre lies inside the ellipse inscribed in
            // the box; it belongs to the outline when it is inside but not inside the ellipse
            // shrunk by the pen's width.
            double cx = (left + right) / 2.0;
            double cy = (top + bottom) / 2.0;
            double rx = (right - left) / 2.0;
            double ry = (bottom - top) / 2.0;
            int w = p.outline ? p.width : 0;
            double irx = rx - w;
            double iry = ry - w;
            auto inside = [](double x, double y, double ax, double ay) {
                if (ax <= 0 || ay <= 0) {
                    return false;
                }
                return (x * x) / (ax * ax) + (y * y) / (ay * ay) <= 1.0;
            };
            for (int32_t y = top; y < bottom; ++y) {
                double py = y + 0.5 - cy;
                for (int32_t x = left; x < right; ++x) {
                    double px = x + 0.5 - cx;
                    if (!inside(px, py, rx, ry)) {
                        continue;
                    }
                    if (w > 0 && !inside(px, py, irx, iry)) {
                        span(c, y, x, x + 1, p.outline_value);
                    } else if (p.fill) {
                        span(c, y, x, x + 1, p.fill_value);
                    }
                }
            }
        });
}

Colour set_pixel(DcId dc, int32_t x, int32_t y, Colour colour) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas c;
    if (!d || !canvas_of(g, *d, c)) {
        return invalid_colour;
    }
    int32_t sx = x + c.dx;
    int32_t sy = y + c.dy;
    if (sx < c.clip.left || sx >= c.clip.right || sy < c.clip.top || sy >= c.clip.bottom) {
        return invalid_colour;
    }
    uint32_t value = pixel_value(g, *d, c, colour);
    c.surface->set_raw(sx, sy, value);
    return c.surface->colour_of(value);
}

Colour get_pixel(DcId dc, int32_t x, int32_t y) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas c;
    if (!d || !canvas_of(g, *d, c)) {
        return invalid_colour;
    }
    int32_t sx = x + c.dx;
    int32_t sy = y + c.dy;
    if (sx < c.clip.left || sx >= c.clip.right || sy < c.clip.top || sy >= c.clip.bottom) {
        return invalid_colour;
    }
    return c.surface->colour_at(sx, sy);
}

}  // namespace ocutrax::platform
