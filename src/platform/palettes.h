// Logical palettes and the system palette. A logical palette is a list of colours selected into
// a device context; realising it on a palette device (the 8-bit screen) places its colours in
// the system palette, which is what the screen's pixels index. On a true-colour screen a
// palette only gives palette-index colour values their meaning.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace ocutrax::platform {

ObjectId create_palette(const std::vector<PaletteEntry>& entries);
bool resize_palette(ObjectId palette, int count);
int palette_size(ObjectId palette);
// Return the number of entries set or read (0 for an unknown palette or a range outside it).
int set_palette_entries(ObjectId palette, int start, const std::vector<PaletteEntry>& entries);
int get_palette_entries(ObjectId palette, int start, int count, std::vector<PaletteEntry>& out);
ObjectId default_palette();  // stock: the 20 static colours

// Selects the palette into the context; returns the palette it replaces (0 on failure).
ObjectId select_palette(DcId dc, ObjectId palette, bool background);
// Places the selected palette's colours in the system palette (on the 8-bit screen); returns
// the number of entries mapped.
int realize_palette(DcId dc);

// The system palette (256 entries on a palette device; 0 read otherwise).
int system_palette_entries(int start, int count, std::vector<PaletteEntry>& out);
// gdi::syspal_static (20 static colours) or gdi::syspal_nostatic (only black and white).
uint32_t system_palette_use();
uint32_t set_system_palette_use(uint32_t use);  // returns the previous use
// A 256-colour palette that spreads evenly over the colour space, with the static colours kept.
ObjectId create_halftone_palette();

// The 20 colours Windows keeps in a palette device's system palette: entries 0-9, 246-255.
const std::vector<PaletteEntry>& static_colours();

}  // namespace ocutrax::platform
