// The library's identity palettes: a 256-entry record laid out as the palette header that
// palette creation takes, with the free range and the used flags of the entries the library
// has placed colours in, and the operations that capture the system's palette, build identity
// palettes and place colours in them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace ocutrax::display {

struct PaletteRecord {
    uint16_t version = 0x300;
    uint16_t count = 256;
    std::array<platform::PaletteEntry, 256> entries{};
    uint16_t first_free = 10;
    uint16_t last_free = 245;
    std::array<uint8_t, 256> used{};
};

struct FreeRange {
    int first = 10;
    int last = 245;
    int count = 236;
};

PaletteRecord& reference_palette();
FreeRange& palette_free_range();

// Static entries from the reference palette, the free range between them flagged no-collapse.
void build_identity_palette(PaletteRecord& record, bool clear_used);
// Builds the record's identity form and makes (no handle) or refills (a handle) a palette.
platform::ObjectId make_palette(platform::ObjectId palette, PaletteRecord& record);

// Capture the system palette or the halftone palette into the reference palette: 0, or -1
// (nothing changed) when the screen is not a palette device.
int capture_system_palette(PaletteRecord* copy);
int capture_halftone_palette(PaletteRecord* copy);

// Places a colour: its palette index (-1 with no record).
int16_t allocate_palette_color(PaletteRecord* record, uint32_t colour, bool search_static);
void fill_palette_range(PaletteRecord& record, int start, int count,
                        const platform::PaletteEntry* colours);

// Realises the record's palette on the screen (palette devices only, a record given).
void apply_palette_to_screen(const PaletteRecord* record);

}  // namespace ocutrax::display
