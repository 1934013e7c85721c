// Drawing, in the platform's own words for the Windows graphics services: device contexts on a
// window, on the whole screen or on a memory bitmap; brushes, pens, fonts, bitmaps and palettes
// as objects selected into a context; fills, shapes, blits, stretches and text with the Windows
// rules that the library's drawing relies on:
// - rectangles and ellipses cover left..right-1 and top..bottom-1 of the box they are given;
//   drawn with the null pen they are one pixel smaller again (left..right-2, top..bottom-2);
// - fill_rect covers left..right-1, top..bottom-1;
// - bitmap sections keep the row order of their creator (bottom-up for a positive height).
// All calls are safe from any thread; an unknown handle makes a call fail, never crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/types.h"

namespace ocutrax::platform {

// ---- Objects ---------------------------------------------------------------------------------
enum class PenStyle { solid, null };

ObjectId create_solid_brush(Colour colour);
ObjectId null_brush();  // stock: fills nothing
ObjectId create_pen(PenStyle style, int width, Colour colour);
ObjectId null_pen();  // stock
// height < 0: character height in pixels; > 0: cell height; 0: a default of 16. Bold when the
// weight is 600 or more. The face is looked up through fontconfig ("Arial" finds the
// metric-compatible sans face).
ObjectId create_font(int height, int weight, const std::string& face);

struct BitmapFormat {
    int32_t width = 0;
    int32_t height = 0;                 // > 0: bottom-up rows; < 0: top-down
    int bits = 32;                      // 8, 16 (5-5-5), 24, 32
    std::vector<PaletteEntry> colours;  // 8 bits: the colour table (missing entries are black)
};
// A device-independent bitmap section: its pixels are reachable through bitmap_bits for as long
// as the bitmap lives. Returns 0 for an impossible format.
ObjectId create_dib_section(const BitmapFormat& format);
// A bitmap in the screen's format.
ObjectId create_compatible_bitmap(int32_t width, int32_t height);
uint8_t* bitmap_bits(ObjectId bitmap);
bool bitmap_format(ObjectId bitmap, BitmapFormat& format);  // colours filled for 8 bits
// Sets the colour table of an 8-bit bitmap; returns the entries set.
int set_dib_colour_table(ObjectId bitmap, int start, const std::vector<PaletteEntry>& entries);

bool delete_object(ObjectId object);
bool is_object(ObjectId object);

// ---- Device contexts -------------------------------------------------------------------------
// A context on a window (its rectangle of the screen), or on the whole screen for no window.
DcId get_dc(WindowId window);
bool release_dc(WindowId window, DcId dc);
// A context on the whole screen that lives until delete_dc ("DISPLAY").
DcId create_display_dc();
// A memory context with a 1 x 1 bitmap selected, ready for a bitmap of the caller's.
DcId create_memory_dc();
bool delete_dc(DcId dc);
bool is_dc(DcId dc);

// Selects a brush, pen, font or bitmap; returns the object of the same kind it replaces, or 0
// when the context or object is unknown (or a bitmap is already selected elsewhere).
ObjectId select_object(DcId dc, ObjectId object);
ObjectId current_object(DcId dc, int kind);  // kind: 0 brush, 1 pen, 2 font, 3 bitmap

Colour set_text_colour(DcId dc, Colour colour);
Colour set_background_colour(DcId dc, Colour colour);
int set_background_mode(DcId dc, int mode);  // gdi::transparent or gdi::opaque

// ---- Drawing ---------------------------------------------------------------------------------
bool fill_rect(DcId dc, const Rect& rect, ObjectId brush);
bool rectangle(DcId dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool ellipse(DcId dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
Colour set_pixel(DcId dc, int32_t x, int32_t y, Colour colour);  // the colour set
Colour get_pixel(DcId dc, int32_t x, int32_t y);                 // invalid_colour outside

bool bit_blt(DcId dst, int32_t x, int32_t y, int32_t w, int32_t h, DcId src, int32_t sx, int32_t sy,
             uint32_t rop);
// Nearest-pixel stretch; a negative width or height mirrors.
bool stretch_blt(DcId dst, int32_t x, int32_t y, int32_t w, int32_t h, DcId src, int32_t sx,
                 int32_t sy, int32_t sw, int32_t sh, uint32_t rop);

struct DibSource {
    const uint8_t* bits = nullptr;
    BitmapFormat format;                    // colours: the table for dib_rgb_colors
    std::vector<uint16_t> palette_indices;  // the table for dib_pal_colors
};
// Draws (part of) a device-independent bitmap held by the caller. As in Windows, for bottom-up
// bitmaps the source rectangle is measured from the bottom-left corner. Returns the number of
// scan lines drawn, 0 on failure.
int stretch_dibits(DcId dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                   int32_t sw, int32_t sh, const DibSource& source, uint32_t usage, uint32_t rop);

// ---- Text ------------------------------------------------------------------------------------
struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
};
TextSize text_extent(DcId dc, const std::string& text);
// Text with its cell's top-left corner at (x, y), in the text colour; an opaque background mode
// fills the cell with the background colour first.
bool text_out(DcId dc, int32_t x, int32_t y, const std::string& text);
// One line of text placed in a rectangle by gdi::dt_* flags; returns the text's height.
int32_t draw_text(DcId dc, const std::string& text, const Rect& rect, uint32_t flags);

// ---- Device and batching ---------------------------------------------------------------------
int device_caps(DcId dc, int index);
// Finishes queued drawing and shows the screen through the display backend.
void gdi_flush();
uint32_t set_batch_limit(uint32_t limit);  // returns the previous limit (20 at first)

}  // namespace ocutrax::platform
