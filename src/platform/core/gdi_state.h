// The graphics tables of the in-memory world: objects, device contexts, the screen and the
// system palette, behind one mutex. Only the platform's own graphics files include this.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/surface.h"
#include "platform/types.h"

namespace ocutrax::platform::detail {

struct Brush {
    bool null = false;
    Colour colour = 0;
};
struct Pen {
    PenStyle style = PenStyle::solid;
    int width = 1;
    Colour colour = 0;
};
struct Font {
    int height = 16;
    int weight = 400;
    std::string face;
};
struct Bitmap {
    std::shared_ptr<Surface> surface;
    DcId selected_in = 0;
};
struct Palette {
    std::vector<PaletteEntry> entries;
    std::vector<uint8_t> mapping;  // logical entry -> system palette index, after realisation
    bool realised = false;
};
using Object = std::variant<Brush, Pen, Font, Bitmap, Palette>;

enum class Target { screen, window, memory };

struct Dc {
    Target target = Target::screen;
    WindowId window = no_window;
    ObjectId brush = 0;
    ObjectId pen = 0;
    ObjectId font = 0;
    ObjectId bitmap = 0;
    ObjectId palette = 0;
    Colour text_colour = 0;
    Colour background_colour = 0xFFFFFF;
    int background_mode = 2;
    bool owned_by_display = false;  // made by create_display_dc
};

struct Gdi {
    std::recursive_mutex mutex;
    std::map<ObjectId, Object> objects;
    std::map<DcId, Dc> dcs;
    ObjectId next_object = 1;
    DcId next_dc = 1;
    ObjectId stock_null_brush = 0, stock_null_pen = 0, stock_black_pen = 0, stock_white_brush = 0,
             stock_font = 0, stock_palette = 0;
    ScreenMode mode;
    Surface screen;
    uint32_t palette_use = 1;
    uint32_t batch_limit = 20;
    int64_t retrace_epoch_ns = 0;
    // The part of the screen drawn since it was last presented: all that the next present copies.
    Rect changed;
};

// The tables, made with their stock objects and the default screen on first use.
Gdi& gdi_tables();

// Where a context draws: its surface, the offset of its origin on that surface and the clip
// rectangle (in surface coordinates). The caller holds the mutex.
struct Canvas {
    Surface* surface = nullptr;
    int32_t dx = 0;
    int32_t dy = 0;
    Rect clip;
    bool on_screen = false;
};
bool canvas_of(Gdi& g, const Dc& dc, Canvas& canvas);

// A box in context coordinates (left..right-1, top..bottom-1) moved by the canvas's offset and
// clipped. The sums are taken in 64 bits, so that coordinates near the limits of 32 bits neither
// overflow nor wrap onto the surface; empty when nothing of the box is visible. Every drawing
// call clips first and then visits only the pixels that are left.
Rect clip_box(const Canvas& c, int64_t left, int64_t top, int64_t right, int64_t bottom);
// A point in context coordinates moved onto the canvas: false when it lies outside the clip.
bool clip_point(const Canvas& c, int64_t x, int64_t y, int32_t& sx, int32_t& sy);
// Writes one clipped run of row sy (surface coordinates) from x0 to x1 (context coordinates).
void fill_span(const Canvas& c, int32_t sy, int64_t x0, int64_t x1, uint32_t value);
// Notes that an area of the canvas (surface coordinates, clipped) was drawn; on the screen it
// joins the region that the next present shows.
void mark_drawn(Gdi& g, const Canvas& c, const Rect& area);
// The whole screen must be shown again (a new mode, or colours of the system palette changed).
void mark_screen_changed(Gdi& g);

Dc* find_dc(Gdi& g, DcId dc);
template <typename T>
T* find_object(Gdi& g, ObjectId id) {
    auto it = g.objects.find(id);
    return it == g.objects.end() ? nullptr : std::get_if<T>(&it->second);
}
ObjectId add_object(Gdi& g, Object object);

// The stored value that a colour value gives on the context's canvas, honouring palette-index
// and palette-relative colours through the context's palette.
uint32_t pixel_value(Gdi& g, const Dc& dc, const Canvas& canvas, Colour colour);
// Maps an RGB colour to a stored value on the canvas (nearest system colour on the 8-bit
// screen, nearest table entry on an 8-bit bitmap).
uint32_t value_for_rgb(Gdi& g, const Canvas& canvas, Colour colour, bool static_only);

void reset_system_palette(Gdi& g);

}  // namespace ocutrax::platform::detail
