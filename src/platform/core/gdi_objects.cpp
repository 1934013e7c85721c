// Graphics objects and device contexts of the in-memory world.
#include <chrono>
#include <utility>

#include "platform/constants.h"
#include "platform/core/gdi_state.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/palettes.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace detail {

// The tables are built on first use by a function-local static, which C++ initialises once even
// when several threads arrive together. The stock objects take ids 1 to 6 in the order below.
// delete_object treats every id up to stock_palette as stock, so the palette must stay the last of
// them.
Gdi& gdi_tables() {
    static Gdi* instance = [] {
        auto* g = new Gdi;  // lives for the process: contexts may be used from destructors
        g->stock_null_brush = add_object(*g, Brush{true, 0});
        g->stock_white_brush = add_object(*g, Brush{false, 0xFFFFFF});
        g->stock_null_pen = add_object(*g, Pen{PenStyle::null, 0, 0});
        g->stock_black_pen = add_object(*g, Pen{PenStyle::solid, 1, 0});
        g->stock_font = add_object(*g, Font{16, 400, "Arial"});
        g->stock_palette = add_object(*g, Palette{static_colours(), {}, false});
        g->screen.allocate(g->mode.width, g->mode.height, g->mode.bits, false);
        reset_system_palette(*g);
        // The steady clock is used because it does not jump when the time of day is changed.
        g->retrace_epoch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
        return g;
    }();
    return *instance;
}

// Ids count up from 1 and are not reused, so the id of a deleted object finds nothing and 0 is
// free to mean failure. Apart from the set-up in gdi_tables, callers hold the mutex.
ObjectId add_object(Gdi& g, Object object) {
    ObjectId id = g.next_object++;
    g.objects.emplace(id, std::move(object));
    return id;
}

// The pointer leads into a std::map, so it stays good while other contexts come and go, until this
// one is erased. The caller holds the mutex.
Dc* find_dc(Gdi& g, DcId dc) {
    auto it = g.dcs.find(dc);
    return it == g.dcs.end() ? nullptr : &it->second;
}

// Works out surface, offset and clip from the kind of context. It fails when the window has no
// rectangle or the bitmap is gone, and then canvas is left as it was.
bool canvas_of(Gdi& g, const Dc& dc, Canvas& canvas) {
    Rect screen_rect{0, 0, g.screen.width, g.screen.height};
    switch (dc.target) {
        case Target::screen:
            canvas = Canvas{&g.screen, 0, 0, screen_rect, true};
            return true;
        case Target::window: {
            Rect r;
            if (!window_rect(dc.window, r)) {
                return false;
            }
            // The origin is the window's corner and the clip is its part on the screen. A window
            // from 600 to 700 on a screen 640 wide gets dx 600 and a clip from 600 to 640, so x 50
            // in the context falls outside.
            canvas = Canvas{&g.screen, r.left, r.top, intersect(r, screen_rect), true};
            return true;
        }
        case Target::memory: {
            auto* bitmap = find_object<Bitmap>(g, dc.bitmap);
            if (!bitmap) {
                return false;
            }
            Surface* s = bitmap->surface.get();
            // A bitmap has no offset and is not on the screen, so mark_drawn ignores what is drawn
            // on it.
            canvas = Canvas{s, 0, 0, Rect{0, 0, s->width, s->height}, false};
            return true;
        }
    }
    return false;
}

namespace {
int32_t clamp_to(int64_t v, int32_t low, int32_t high) {
    return static_cast<int32_t>(v < low ? low : (v > high ? high : v));
}
}  // namespace

// With dx 100 and a clip from 100 to 200, a box from -20 to 30 moves to 80 to 130 and is cut to
// 100 to 130. A box wholly to one side has both edges clamped to the same value, which leaves it
// empty.
Rect clip_box(const Canvas& c, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const Rect& k = c.clip;
    Rect r{clamp_to(left + c.dx, k.left, k.right), clamp_to(top + c.dy, k.top, k.bottom),
           clamp_to(right + c.dx, k.left, k.right), clamp_to(bottom + c.dy, k.top, k.bottom)};
    return r.empty() ? Rect{} : r;
}

// The right and bottom edges of the clip are outside it. When the point is rejected, sx and sy
// keep their old values.
bool clip_point(const Canvas& c, int64_t x, int64_t y, int32_t& sx, int32_t& sy) {
    const int64_t px = x + c.dx;
    const int64_t py = y + c.dy;
    if (px < c.clip.left || px >= c.clip.right || py < c.clip.top || py >= c.clip.bottom) {
        return false;
    }
    sx = static_cast<int32_t>(px);
    sy = static_cast<int32_t>(py);
    return true;
}

// The row is already in surface coordinates and is tested as it is, while the two ends still need
// the offset. A run wholly beside the clip shrinks to no pixels.
void fill_span(const Canvas& c, int32_t sy, int64_t x0, int64_t x1, uint32_t value) {
    if (sy < c.clip.top || sy >= c.clip.bottom) {
        return;
    }
    c.surface->fill_run(sy, clamp_to(x0 + c.dx, c.clip.left, c.clip.right),
                        clamp_to(x1 + c.dx, c.clip.left, c.clip.right), value);
}

// One rectangle gathers all the drawing, so marks far apart also take in the area between them.
// The area must already be clipped, because it is not cut to the screen here.
void mark_drawn(Gdi& g, const Canvas& c, const Rect& area) {
    if (c.on_screen) {
        g.changed = bounding(g.changed, area);
    }
}

void mark_screen_changed(Gdi& g) {
    g.changed = Rect{0, 0, g.screen.width, g.screen.height};
}

// The restriction to static colours applies just to the 8-bit screen with static_only set; other
// cases search the surface's own way through value_for. The higher bits of the colour are dropped
// there, as they may hold palette flags.
uint32_t value_for_rgb(Gdi& g, const Canvas& canvas, Colour colour, bool static_only) {
    Surface& s = *canvas.surface;
    if (s.bits != 8 || !canvas.on_screen || !static_only) {
        return s.value_for(colour & 0xFFFFFF);
    }
    // A plain colour on a palette device shows as the nearest of the static colours.
    int n = g.palette_use == gdi::syspal_nostatic ? 1 : 10;
    // The static colours sit at both ends of the table: entries 0 to 9 and 246 to 255, or just 0
    // and 255 when palette_use is syspal_nostatic. Both ends are searched and the closer match is
    // taken.
    uint8_t low = nearest_entry(s.colours.data(), n, colour);
    // nearest_entry counts from the start of the range it is given, so the offset is added back:
    // with n at 10, entry 3 of the upper range is 249.
    uint8_t high =
        static_cast<uint8_t>(256 - n + nearest_entry(s.colours.data() + 256 - n, n, colour));
    auto distance = [&](uint8_t i) {
        int dr = s.colours[i].red - red_of(colour);
        int dg = s.colours[i].green - green_of(colour);
        int db = s.colours[i].blue - blue_of(colour);
        return dr * dr + dg * dg + db * db;
    };
    // On a tie the lower entry wins.
    return distance(low) <= distance(high) ? low : high;
}

// A colour comes in three forms: an index into the context's palette, an RGB value to be matched
// within that palette, or a plain RGB value. When both flags are set, the palette-relative form is
// taken.
uint32_t pixel_value(Gdi& g, const Dc& dc, const Canvas& canvas, Colour colour) {
    // A context without a palette falls back to the stock one.
    auto* palette = find_object<Palette>(g, dc.palette ? dc.palette : g.stock_palette);
    Surface& s = *canvas.surface;
    if ((colour & gdi::palette_index_flag) && !(colour & gdi::palette_relative_flag)) {
        size_t index = colour & 0xFF;
        if (!palette || index >= palette->entries.size()) {
            // An index beyond the palette draws as black.
            return value_for_rgb(g, canvas, 0, false);
        }
        // A realised palette already knows the system entry of each colour, so the mapping is used
        // directly. On a bitmap, on a deeper screen or before realisation, the entry's RGB value
        // is looked up instead, and the search is not limited to the static colours.
        if (s.bits == 8 && canvas.on_screen && palette->realised &&
            index < palette->mapping.size()) {
            return palette->mapping[index];
        }
        const PaletteEntry& e = palette->entries[index];
        return value_for_rgb(g, canvas, rgb(e.red, e.green, e.blue), false);
    }
    // Off 8 bits, a palette-relative colour skips this block and is treated as plain RGB below,
    // where the mask removes its flag.
    if ((colour & gdi::palette_relative_flag) && s.bits == 8 && palette &&
        !palette->entries.empty()) {
        uint8_t index = nearest_entry(palette->entries.data(),
                                      static_cast<int>(palette->entries.size()), colour & 0xFFFFFF);
        if (canvas.on_screen && palette->realised && index < palette->mapping.size()) {
            return palette->mapping[index];
        }
        const PaletteEntry& e = palette->entries[index];
        return value_for_rgb(g, canvas, rgb(e.red, e.green, e.blue), false);
    }
    return value_for_rgb(g, canvas, colour & 0xFFFFFF, true);
}

}  // namespace detail

using namespace detail;

ObjectId create_solid_brush(Colour colour) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return add_object(g, Brush{false, colour});
}

ObjectId null_brush() {
    // No lock is needed to read a stock id, since it is set before gdi_tables first returns.
    return gdi_tables().stock_null_brush;
}

ObjectId create_pen(PenStyle style, int width, Colour colour) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    // A width of 0 or less becomes 1, so such a pen is still one pixel wide.
    return add_object(g, Pen{style, width < 1 ? 1 : width, colour});
}

ObjectId null_pen() {
    return gdi_tables().stock_null_pen;
}

ObjectId create_font(int height, int weight, const std::string& face) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    // A height of 0 means the default of 16, and a missing face name means Arial. A negative
    // height is stored as given.
    return add_object(g, Font{height == 0 ? 16 : height, weight, face.empty() ? "Arial" : face});
}

// The sign of the height gives the row order, as in Windows: 480 is stored bottom-up and -480
// top-down, both with 480 rows. The surface is made before the lock is taken, because no other
// thread can see it yet. A failed allocation returns 0.
ObjectId create_dib_section(const BitmapFormat& format) {
    auto surface = std::make_shared<Surface>();
    int32_t h = format.height < 0 ? -format.height : format.height;
    if (!surface->allocate(format.width, h, format.bits, format.height > 0)) {
        return 0;
    }
    if (format.bits == 8) {
        // Colours past the 256th are ignored, and a shorter list leaves the remaining entries as
        // allocate made them.
        for (size_t i = 0; i < format.colours.size() && i < 256; ++i) {
            surface->colours[i] = format.colours[i];
        }
    }
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return add_object(g, Bitmap{std::move(surface), 0});
}

// The lock comes first here, unlike in create_dib_section, because the depth and the colour table
// are read from the screen and must belong to the same mode.
ObjectId create_compatible_bitmap(int32_t width, int32_t height) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto surface = std::make_shared<Surface>();
    if (!surface->allocate(width, height, g.screen.bits, false)) {
        return 0;
    }
    surface->colours = g.screen.colours;
    return add_object(g, Bitmap{std::move(surface), 0});
}

// The lock ends with this call but the pointer goes on being used, so the caller must keep the
// bitmap alive while it reads or writes the pixels.
uint8_t* bitmap_bits(ObjectId bitmap) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto* b = find_object<Bitmap>(g, bitmap);
    return b ? b->surface->data : nullptr;
}

bool bitmap_format(ObjectId bitmap, BitmapFormat& format) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto* b = find_object<Bitmap>(g, bitmap);
    if (!b) {
        return false;
    }
    const Surface& s = *b->surface;
    format.width = s.width;
    // The sign turns row order back into the form that create_dib_section takes, so a format read
    // here can be used to make a like bitmap.
    format.height = s.bottom_up ? s.height : -s.height;
    format.bits = s.bits;
    format.colours.clear();
    if (s.bits == 8) {
        format.colours.assign(s.colours.begin(), s.colours.end());
    }
    return true;
}

// Returns how many entries were stored, stopping at the end of the table: 10 entries from start
// 250 fill 250 to 255 and give 6. Bitmaps of other depths have no table to set and give 0.
int set_dib_colour_table(ObjectId bitmap, int start, const std::vector<PaletteEntry>& entries) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto* b = find_object<Bitmap>(g, bitmap);
    if (!b || b->surface->bits != 8 || start < 0 || start > 255) {
        return 0;
    }
    int n = 0;
    for (size_t i = 0; i < entries.size() && start + n < 256; ++i, ++n) {
        b->surface->colours[static_cast<size_t>(start + n)] = entries[i];
    }
    return n;
}

// Refuses an object that a context still holds, so the ids kept in a context go on being valid. A
// caller has to select another object in its place first.
bool delete_object(ObjectId object) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto it = g.objects.find(object);
    if (it == g.objects.end()) {
        return false;
    }
    // Stock objects stay; deleting one is harmless, as in Windows.
    if (object <= g.stock_palette) {
        return true;
    }
    // An object still selected into a context is not deleted.
    for (auto& [id, dc] : g.dcs) {
        if (dc.brush == object || dc.pen == object || dc.font == object || dc.bitmap == object ||
            dc.palette == object) {
            return false;
        }
    }
    g.objects.erase(it);
    return true;
}

bool is_object(ObjectId object) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return g.objects.count(object) != 0;
}

namespace {

// Gives the new context the stock brush, pen, font and palette, so these slots hold a real object
// from the start. The bitmap slot stays 0 and create_memory_dc fills it afterwards. The caller
// holds the mutex.
DcId add_dc(Gdi& g, Dc dc) {
    dc.brush = g.stock_white_brush;
    dc.pen = g.stock_black_pen;
    dc.font = g.stock_font;
    dc.palette = g.stock_palette;
    DcId id = g.next_dc++;
    g.dcs.emplace(id, dc);
    return id;
}

}  // namespace

// Without a window the context covers the whole screen. Each successful call adds a new context,
// which stays in the table until release_dc gets it back.
DcId get_dc(WindowId window) {
    Gdi& g = gdi_tables();
    if (window != no_window && !is_window(window)) {
        return 0;
    }
    std::lock_guard lock(g.mutex);
    Dc dc;
    dc.target = window == no_window ? Target::screen : Target::window;
    dc.window = window;
    return add_dc(g, dc);
}

// The window must be the one given to get_dc. Memory contexts and those from create_display_dc are
// turned down here and belong to delete_dc.
bool release_dc(WindowId window, DcId dc) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    if (!d || d->owned_by_display || d->target == Target::memory || d->window != window) {
        return false;
    }
    g.dcs.erase(dc);
    return true;
}

DcId create_display_dc() {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc dc;
    // The target keeps its default, the screen; this flag is what makes delete_dc accept the
    // context and release_dc refuse it.
    dc.owned_by_display = true;
    return add_dc(g, dc);
}

// A memory context starts with a bitmap of one pixel, as in Windows, so it has a surface to draw
// on and select_object has an earlier bitmap to hand back.
DcId create_memory_dc() {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto surface = std::make_shared<Surface>();
    surface->allocate(1, 1, 32, false);
    ObjectId stock_bitmap = add_object(g, Bitmap{std::move(surface), 0});
    Dc dc;
    dc.target = Target::memory;
    DcId id = add_dc(g, dc);
    // Context and bitmap point at each other, and the bitmap's side needs the id that add_dc has
    // just given out. select_object and delete_dc keep the two sides in step.
    g.dcs[id].bitmap = stock_bitmap;
    find_object<Bitmap>(g, stock_bitmap)->selected_in = id;
    return id;
}

bool delete_dc(DcId dc) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    if (!d || (d->target != Target::memory && !d->owned_by_display)) {
        return false;
    }
    // The bitmap outlives the context and is marked free, so that another memory context can
    // select it. A display context has bitmap 0, for which nothing is found.
    if (auto* b = find_object<Bitmap>(g, d->bitmap)) {
        b->selected_in = 0;
    }
    g.dcs.erase(dc);
    return true;
}

bool is_dc(DcId dc) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return find_dc(g, dc) != nullptr;
}

// The object's own type picks the slot. The id it replaces is returned so that the caller can put
// it back later; 0 means that nothing was selected.
ObjectId select_object(DcId dc, ObjectId object) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    auto it = g.objects.find(object);
    if (!d || it == g.objects.end()) {
        return 0;
    }
    ObjectId old = 0;
    if (std::holds_alternative<Brush>(it->second)) {
        old = std::exchange(d->brush, object);
    } else if (std::holds_alternative<Pen>(it->second)) {
        old = std::exchange(d->pen, object);
    } else if (std::holds_alternative<Font>(it->second)) {
        old = std::exchange(d->font, object);
    } else if (auto* b = std::get_if<Bitmap>(&it->second)) {
        // A bitmap can be selected into one memory context at a time.
        if (d->target != Target::memory || (b->selected_in != 0 && b->selected_in != dc)) {
            return 0;
        }
        old = std::exchange(d->bitmap, object);
        if (auto* previous = find_object<Bitmap>(g, old)) {
            previous->selected_in = 0;
        }
        // This is set after the previous bitmap is freed. When the same bitmap is selected again,
        // both are one object, and the other order would leave it marked free while in use.
        b->selected_in = dc;
    } else {
        return 0;  // palettes go through select_palette
    }
    return old;
}

// Kinds 0 to 3 are brush, pen, font and bitmap. Another kind gives 0, and so does the bitmap of a
// context that draws on the screen.
ObjectId current_object(DcId dc, int kind) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    if (!d) {
        return 0;
    }
    switch (kind) {
        case 0:
            return d->brush;
        case 1:
            return d->pen;
        case 2:
            return d->font;
        case 3:
            return d->bitmap;
        default:
            return 0;
    }
}

Colour set_text_colour(DcId dc, Colour colour) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    // An unknown context gives invalid_colour instead of 0, because 0 is black and may be a real
    // earlier colour.
    return d ? std::exchange(d->text_colour, colour) : invalid_colour;
}

Colour set_background_colour(DcId dc, Colour colour) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    return d ? std::exchange(d->background_colour, colour) : invalid_colour;
}

// An unknown mode is rejected before anything changes, so the context keeps its earlier one.
int set_background_mode(DcId dc, int mode) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    if (!d || (mode != gdi::transparent && mode != gdi::opaque)) {
        return 0;
    }
    return std::exchange(d->background_mode, mode);
}

int device_caps(DcId dc, int index) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    if (!find_dc(g, dc)) {
        return 0;
    }
    // The palette answers below depend on the screen's present depth, so they can differ after a
    // change of mode.
    bool palette_device = g.screen.bits == 8;
    switch (index) {
        case gdi::horzres:
            return g.screen.width;
        case gdi::vertres:
            return g.screen.height;
        case gdi::bitspixel:
            return g.screen.bits;
        case gdi::planes:
            return 1;
        case gdi::numcolors:
            // The 20 are the static colours, ten at each end of the system palette; -1 stands for
            // more colours than a palette device has.
            return palette_device ? 20 : -1;
        case gdi::rastercaps:
            // Blits, stretches and device-independent bitmaps always; palettes on 8 bits.
            return 0x0001 | 0x0080 | 0x0800 | 0x2000 | (palette_device ? gdi::rc_palette : 0);
        case gdi::logpixelsy:
            return 96;
        case gdi::sizepalette:
            return palette_device ? 256 : 0;
        case gdi::numreserved:
            return palette_device ? 20 : 0;
        case gdi::colorres:
            return palette_device ? 18 : 24;
        case gdi::vrefresh:
            // Adding a half before the cut rounds to the nearest whole rate: 59.94 becomes 60.44
            // and gives 60.
            return static_cast<int>(g.mode.refresh_hz + 0.5);
        default:
            return 0;
    }
}

void gdi_flush() {
    present_screen();
}

// A limit of 0 brings back the default of 20. The return value is the limit that was in force
// before.
uint32_t set_batch_limit(uint32_t limit) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    uint32_t old = g.batch_limit;
    if (limit == 0) {
        limit = 20;
    }
    g.batch_limit = limit;
    return old;
}

}  // namespace ocutrax::platform
