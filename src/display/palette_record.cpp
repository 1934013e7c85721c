/*
 * Builds 256-entry palettes whose two ends hold static colours and whose middle is free for the
 * library. A capture fills the shared reference palette and sets the shared free range. Colours
 * are then placed in a record within that range and marked as used, and making a palette copies
 * the static ends from the reference and hands the entries to the system. Until a capture has run,
 * the reference holds its default entries, so capturing comes first.
 */
#include "display/palette_record.h"

#include <vector>

#include "entry/never_destroyed.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/palettes.h"
#include "platform/screen.h"

namespace ocutrax::display {

namespace gdi = platform::gdi;

PaletteRecord& reference_palette() {
    static NeverDestroyed<PaletteRecord> r;
    return *r;
}

FreeRange& palette_free_range() {
    static FreeRange f;
    return f;
}

void build_identity_palette(PaletteRecord& record, bool clear_used) {
    // With the no-static setting the system keeps only black and white, one entry at each end, so
    // 1 to 254 are free. Otherwise ten at each end are kept and 10 to 245 are free.
    int n = platform::system_palette_use() == gdi::syspal_nostatic ? 1 : 10;
    for (int i = 0; i < 256; ++i) {
        bool is_static = i < n || i > 255 - n;
        // Only the flags are rewritten here; colours already placed in the free range stay.
        record.entries[static_cast<size_t>(i)].flags = is_static ? 0 : gdi::pc_nocollapse;
    }
    record.version = 0x300;
    record.count = 256;
    record.first_free = static_cast<uint16_t>(n);
    record.last_free = static_cast<uint16_t>(255 - n);
    if (clear_used) {
        record.used.fill(0);
    }
    // The record can be the reference itself, as it is after a capture; the copy then leaves its
    // entries unchanged.
    const PaletteRecord& ref = reference_palette();
    for (int i = 0; i < n; ++i) {
        record.entries[static_cast<size_t>(i)] = ref.entries[static_cast<size_t>(i)];
        record.entries[static_cast<size_t>(255 - i)] = ref.entries[static_cast<size_t>(255 - i)];
    }
}

// The caller's record is changed too: its static ends and flags are rewritten, while its used
// marks are kept.
platform::ObjectId make_palette(platform::ObjectId palette, PaletteRecord& record) {
    build_identity_palette(record, false);
    std::vector<platform::PaletteEntry> entries(record.entries.begin(), record.entries.end());
    if (palette == 0) {
        return platform::create_palette(entries);
    }
    // Refilling keeps the handle, so whoever holds it sees the new colours without being given
    // another.
    platform::resize_palette(palette, 256);
    platform::set_palette_entries(palette, 0, entries);
    return palette;
}

namespace {

int finish_capture(PaletteRecord* copy) {
    PaletteRecord& ref = reference_palette();
    // The free range below is taken from the reference, so the reference must be built first. With
    // ten static entries at each end it becomes 10 to 245, a count of 236. The used marks are
    // cleared because the captured colours are not the library's own.
    build_identity_palette(ref, true);
    FreeRange& f = palette_free_range();
    f.first = ref.first_free;
    f.last = ref.last_free;
    f.count = f.last - f.first + 1;
    if (copy && copy != &ref) {
        *copy = ref;
    }
    return 0;
}

bool palette_device() {
    platform::DcId dc = platform::get_dc(platform::no_window);
    bool yes = (platform::device_caps(dc, gdi::rastercaps) & gdi::rc_palette) != 0;
    platform::release_dc(platform::no_window, dc);
    return yes;
}

}  // namespace

int capture_system_palette(PaletteRecord* copy) {
    if (!palette_device()) {
        return -1;
    }
    std::vector<platform::PaletteEntry> sys;
    platform::system_palette_entries(0, 256, sys);
    PaletteRecord& ref = reference_palette();
    // If fewer than 256 entries come back, the rest of the reference keeps its earlier colours.
    for (size_t i = 0; i < sys.size() && i < 256; ++i) {
        ref.entries[i] = sys[i];
    }
    return finish_capture(copy);
}

int capture_halftone_palette(PaletteRecord* copy) {
    if (!palette_device()) {
        return -1;
    }
    platform::ObjectId halftone = platform::create_halftone_palette();
    std::vector<platform::PaletteEntry> entries;
    platform::get_palette_entries(halftone, 0, 256, entries);
    // The entries have been copied out, so the temporary palette is no longer needed.
    platform::delete_object(halftone);
    PaletteRecord& ref = reference_palette();
    for (size_t i = 0; i < entries.size() && i < 256; ++i) {
        ref.entries[i] = entries[i];
    }
    return finish_capture(copy);
}

int16_t allocate_palette_color(PaletteRecord* record, uint32_t colour, bool search_static) {
    if (!record) {
        return -1;
    }
    // Such a colour already names an entry: its low byte is returned and the record is left alone.
    if (colour & gdi::palette_index_flag) {
        return static_cast<int16_t>(colour & 0xFF);
    }
    uint8_t r = platform::red_of(colour), g = platform::green_of(colour),
            b = platform::blue_of(colour);
    // The limits come from the shared range set by the last capture, not from the record's own
    // first and last free fields.
    const FreeRange& f = palette_free_range();
    auto matches = [&](int i) {
        const auto& e = record->entries[static_cast<size_t>(i)];
        return e.red == r && e.green == g && e.blue == b;
    };
    // Static entries are accepted only on an exact match and are neither changed nor marked as
    // used, so several colours can share one.
    if (search_static) {
        for (int i = 0; i < f.first && i < 256; ++i) {
            if (matches(i)) {
                return static_cast<int16_t>(i);
            }
        }
        for (int i = f.last + 1; i < 256; ++i) {
            if (matches(i)) {
                return static_cast<int16_t>(i);
            }
        }
    }
    int best = -1;
    int best_distance = 0;
    // Looks for the unused entry closest in colour, since overwriting that one changes the palette
    // least. For 250, 250, 250 an entry of 240, 250, 250 has distance 100 and one of 250, 245, 245
    // has distance 50, so the second is taken. On a tie the lower index wins. If every free entry
    // is used, the result is -1.
    for (int i = f.first; i <= f.last && i < 256; ++i) {
        if (i < 0 || record->used[static_cast<size_t>(i)]) {
            continue;
        }
        const auto& e = record->entries[static_cast<size_t>(i)];
        int dr = e.red - r, dg = e.green - g, db = e.blue - b;
        int d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    if (best < 0) {
        return -1;
    }
    record->entries[static_cast<size_t>(best)] = platform::PaletteEntry{r, g, b, gdi::pc_reserved};
    // Without this mark the next allocation could overwrite the colour just placed.
    record->used[static_cast<size_t>(best)] = 1;
    return static_cast<int16_t>(best);
}

void fill_palette_range(PaletteRecord& record, int start, int count,
                        const platform::PaletteEntry* colours) {
    const FreeRange& f = palette_free_range();
    int skip = 0;
    // Positions below the free range are skipped together with their colours, so the rest stay
    // aligned: with a start of 5 and a first free entry of 10, colour 5 goes into entry 10.
    if (start < f.first) {
        skip = f.first - start;
    }
    for (int i = skip; i < count; ++i) {
        int index = start + i;
        if (index > f.last || index > 255) {
            break;
        }
        platform::PaletteEntry e = colours[i];
        e.flags = gdi::pc_reserved;
        record.entries[static_cast<size_t>(index)] = e;
        record.used[static_cast<size_t>(index)] = 1;
    }
}

void apply_palette_to_screen(const PaletteRecord* record) {
    if (!record || !platform::is_palette_device()) {
        return;
    }
    // Making the palette rewrites the record it is given, so a copy is used and the caller's
    // record stays unchanged.
    PaletteRecord copy = *record;
    platform::ObjectId palette = make_palette(0, copy);
    platform::DcId dc = platform::get_dc(platform::no_window);
    // Realising is what puts the colours on the screen. The old palette is then selected back, so
    // that the temporary one is free to be deleted at the end.
    platform::ObjectId old = platform::select_palette(dc, palette, false);
    platform::realize_palette(dc);
    platform::select_palette(dc, old, false);
    platform::release_dc(platform::no_window, dc);
    platform::gdi_flush();
    platform::delete_object(palette);
}

}  // namespace ocutrax::display
