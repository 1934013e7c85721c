// Logical palettes, their realisation on the 8-bit screen and the system palette.
#include <array>
#include <utility>

#include "platform/constants.h"
#include "platform/core/gdi_state.h"
#include "platform/palettes.h"

namespace ocutrax::platform {

using namespace detail;

// The order matters: the first ten colours fill system entries 0 to 9 and the last ten fill 246 to
// 255.
const std::vector<PaletteEntry>& static_colours() {
    static const std::vector<PaletteEntry> colours = {
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
        {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
        {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
        {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
        {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
    };
    return colours;
}

namespace detail {

// The caller must hold g.mutex. Entries 10 to 245 are left cleared, and the last static colour,
// s[19], lands in entry 255.
void reset_system_palette(Gdi& g) {
    g.screen.colours.fill(PaletteEntry{});
    const auto& s = static_colours();
    for (size_t i = 0; i < 10; ++i) {
        g.screen.colours[i] = s[i];
        g.screen.colours[246 + i] = s[10 + i];
    }
    g.screen.colour_count = 256;
    mark_screen_changed(g);
    for (auto& [id, object] : g.objects) {
        if (auto* p = std::get_if<Palette>(&object)) {
            // The old mappings point at system entries that have just been overwritten, so every
            // palette has to be realised again.
            p->realised = false;
        }
    }
}

}  // namespace detail

// Takes 1 to 256 entries and returns 0 for any other number. The mapping stays empty until
// realize_palette fills it.
ObjectId create_palette(const std::vector<PaletteEntry>& entries) {
    if (entries.empty() || entries.size() > 256) {
        return 0;
    }
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return add_object(g, Palette{entries, {}, false});
}

// The stock palette cannot be resized. Growing adds default entries and shrinking drops those at
// the end; the mapping is rebuilt only at the next realisation.
bool resize_palette(ObjectId palette, int count) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto* p = find_object<Palette>(g, palette);
    if (!p || count < 1 || count > 256 || palette == g.stock_palette) {
        return false;
    }
    p->entries.resize(static_cast<size_t>(count));
    p->realised = false;
    return true;
}

int palette_size(ObjectId palette) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto* p = find_object<Palette>(g, palette);
    return p ? static_cast<int>(p->entries.size()) : 0;
}

// Writes what fits and returns that number: four entries from start 14 in a palette of 16 write
// two. The palette never grows here, and the screen shows no change until it is realised again.
int set_palette_entries(ObjectId palette, int start, const std::vector<PaletteEntry>& entries) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    auto* p = find_object<Palette>(g, palette);
    if (!p || palette == g.stock_palette || start < 0 ||
        static_cast<size_t>(start) >= p->entries.size()) {
        return 0;
    }
    int n = 0;
    for (size_t i = 0; i < entries.size() && static_cast<size_t>(start) + i < p->entries.size();
         ++i, ++n) {
        p->entries[static_cast<size_t>(start) + i] = entries[i];
    }
    p->realised = false;
    return n;
}

// The output is cleared before the checks, so it is empty on failure too, and it may hold fewer
// than count entries when the palette ends first.
int get_palette_entries(ObjectId palette, int start, int count, std::vector<PaletteEntry>& out) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    out.clear();
    auto* p = find_object<Palette>(g, palette);
    if (!p || start < 0 || count <= 0) {
        return 0;
    }
    for (int i = start; i < start + count && static_cast<size_t>(i) < p->entries.size(); ++i) {
        out.push_back(p->entries[static_cast<size_t>(i)]);
    }
    return static_cast<int>(out.size());
}

ObjectId default_palette() {
    return gdi_tables().stock_palette;
}

// Returns the palette that was selected before, so the caller can put it back, or 0 on failure.
// Only realize_palette brings the new colours to the screen.
ObjectId select_palette(DcId dc, ObjectId palette, bool /*background: one screen, one owner*/) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    if (!d || !find_object<Palette>(g, palette)) {
        return 0;
    }
    return std::exchange(d->palette, palette);
}

// Fits the selected palette into the system palette and records in mapping which system entry each
// logical entry uses. Returns the number of entries, or 0 where there is nothing to realise, as
// for a memory context or a screen that is not 8-bit.
int realize_palette(DcId dc) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    if (!d) {
        return 0;
    }
    auto* p = find_object<Palette>(g, d->palette);
    if (!p || d->target == Target::memory || g.screen.bits != 8) {
        return 0;
    }
    Surface& screen = g.screen;
    const std::array<PaletteEntry, 256> before = screen.colours;
    // The number of entries kept at each end of the system palette. With 10 the free range is 10
    // to 245, and with 1 it is 1 to 254.
    int n = g.palette_use == gdi::syspal_nostatic ? 1 : 10;
    int first_free = n;
    int last_free = 255 - n;
    size_t count = p->entries.size();
    p->mapping.assign(count, 0);
    // Slots are handed out from the start of the free range at each call, so they replace whatever
    // an earlier palette placed there.
    int next_slot = first_free;
    for (size_t i = 0; i < count; ++i) {
        const PaletteEntry& e = p->entries[i];
        Colour c = rgb(e.red, e.green, e.blue);
        if (e.flags & gdi::pc_explicit) {
            p->mapping[i] = e.red;  // the entry names a system palette index
            continue;
        }
        // These flags ask for an entry of its own rather than a shared colour. Once the free range
        // is used up, they fall through to the nearest match like the others.
        bool own_slot = (e.flags & (gdi::pc_reserved | gdi::pc_nocollapse)) != 0;
        int index = static_cast<int>(i);
        Canvas screen_canvas{&screen, 0, 0, {}, true};
        // With ten static entries at each end, entry 10 of a full palette is written to system
        // entry 10, while entry 5 is only matched and leaves the screen's colour alone.
        if (count == 256) {
            // A full palette keeps its layout: entry i of the free range takes system entry i
            // (an identity palette); its static entries map to the nearest static colour.
            if (index >= first_free && index <= last_free) {
                screen.colours[i] = PaletteEntry{e.red, e.green, e.blue, 0};
                p->mapping[i] = static_cast<uint8_t>(i);
            } else {
                p->mapping[i] = static_cast<uint8_t>(value_for_rgb(g, screen_canvas, c, true));
            }
        } else if (own_slot && next_slot <= last_free) {
            screen.colours[static_cast<size_t>(next_slot)] =
                PaletteEntry{e.red, e.green, e.blue, 0};
            p->mapping[i] = static_cast<uint8_t>(next_slot++);
        } else {
            // Entries that may share a colour take the nearest one already on the screen.
            p->mapping[i] = static_cast<uint8_t>(value_for_rgb(g, screen_canvas, c, false));
        }
    }
    p->realised = true;
    // The screen's pixels index the system palette, so every one of them may show a new colour;
    // a palette realised again as it was changes none.
    if (screen.colours != before) {
        mark_screen_changed(g);
    }
    return static_cast<int>(count);
}

// A request past entry 255 is cut short, and the return value tells how many entries were copied.
int system_palette_entries(int start, int count, std::vector<PaletteEntry>& out) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    out.clear();
    if (g.screen.bits != 8 || start < 0 || count <= 0) {
        return 0;
    }
    for (int i = start; i < start + count && i < 256; ++i) {
        out.push_back(g.screen.colours[static_cast<size_t>(i)]);
    }
    return static_cast<int>(out.size());
}

uint32_t system_palette_use() {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return g.palette_use;
}

// Returns the previous setting, or syspal_error if the screen is not 8-bit or the value is neither
// of the two accepted.
uint32_t set_system_palette_use(uint32_t use) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    if (g.screen.bits != 8 || (use != gdi::syspal_static && use != gdi::syspal_nostatic)) {
        return gdi::syspal_error;
    }
    uint32_t old = g.palette_use;
    g.palette_use = use;
    // Going back to static puts the twenty colours back at once. The other direction changes no
    // colour until a palette is realised with the wider range.
    if (use == gdi::syspal_static) {
        const auto& s = static_colours();
        for (size_t i = 0; i < 10; ++i) {
            g.screen.colours[i] = s[i];
            g.screen.colours[246 + i] = s[10 + i];
        }
        mark_screen_changed(g);
    }
    return old;
}

// Having exactly 256 entries makes realize_palette keep this layout, so with the static colours in
// use a cube colour sits at the same index in both palettes.
ObjectId create_halftone_palette() {
    std::vector<PaletteEntry> entries(256);
    const auto& s = static_colours();
    for (size_t i = 0; i < 10; ++i) {
        entries[i] = s[i];
        entries[246 + i] = s[10 + i];
    }
    // A 6 x 6 x 6 colour cube, then a grey ramp, in the 236 entries between the static ones.
    size_t k = 10;
    // Steps of 51 run from 0 to 255. The colour (r, gr, b) sits at 10 + 36r + 6gr + b, so the cube
    // fills entries 10 to 225.
    for (int r = 0; r < 6; ++r) {
        for (int gr = 0; gr < 6; ++gr) {
            for (int b = 0; b < 6; ++b) {
                entries[k++] =
                    PaletteEntry{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(gr * 51),
                                 static_cast<uint8_t>(b * 51), 0};
            }
        }
    }
    // The twenty entries left, 226 to 245, hold greys from 8 to 8 + 19 * 12 = 236; black and white
    // are already among the static colours.
    for (int i = 0; k < 246; ++k, ++i) {
        auto v = static_cast<uint8_t>(8 + i * 12);
        entries[k] = PaletteEntry{v, v, v, 0};
    }
    return create_palette(entries);
}

}  // namespace ocutrax::platform
