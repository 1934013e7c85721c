// Text through FreeType, with faces found by fontconfig. Glyphs are drawn solid where their
// coverage is at least half, so text looks the same on 8-bit and true-colour surfaces and reads
// back exactly.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include "platform/constants.h"
#include "platform/core/gdi_state.h"
#include "platform/graphics.h"

namespace ocutrax::platform {

using namespace detail;

namespace {

// Caches filled on demand and kept from call to call. They have no lock of their own: text_extent
// and text_out hold the Gdi mutex whenever they reach them, and new callers must do the same.
struct Fonts {
    FT_Library library = nullptr;
    std::map<std::pair<std::string, int>, std::string> files;  // (face, bold) -> file
    std::map<std::pair<std::string, int>, FT_Face> faces;      // (file, pixel size) -> face
};

Fonts& fonts() {
    static Fonts f = [] {
        Fonts made;
        // A failed start leaves library null, which face_for reports as no face; it is not tried
        // again.
        if (FT_Init_FreeType(&made.library) != 0) {
            made.library = nullptr;
        }
        return made;
    }();
    return f;
}

// Asks fontconfig for the closest scalable font, so an unknown name usually yields a substitute's
// file. The answer is remembered even when it is empty, so a failed search is not repeated.
std::string font_file(const std::string& face, bool bold) {
    Fonts& f = fonts();
    auto key = std::make_pair(face, bold ? 1 : 0);
    auto it = f.files.find(key);
    if (it != f.files.end()) {
        return it->second;
    }
    std::string file;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitution steps have to come before FcFontMatch, which expects a pattern already
    // completed by the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // The path belongs to match, so it is copied before match is destroyed.
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    f.files[key] = file;
    return file;
}

// The face of a font object at its pixel size, or nullptr when no font can be loaded.
FT_Face face_for(const Font& font) {
    Fonts& f = fonts();
    if (!f.library) {
        return nullptr;
    }
    std::string face_name = font.face;
    // "Arial Bold" names the bold face of Arial.
    bool bold = font.weight >= 600;
    const std::string suffix = " Bold";
    // The strict comparison keeps a name that is nothing but the suffix from becoming empty.
    if (face_name.size() > suffix.size() &&
        face_name.compare(face_name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        face_name.resize(face_name.size() - suffix.size());
        bold = true;
    }
    std::string file = font_file(face_name, bold);
    if (file.empty()) {
        return nullptr;
    }
    int height = font.height < 0 ? -font.height : font.height;
    // The key keeps the sign of the height, because 20 and -20 ask for different sizes of the same
    // file.
    auto key = std::make_pair(file, font.height);
    auto it = f.faces.find(key);
    if (it != f.faces.end()) {
        return it->second;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(f.library, file.c_str(), 0, &face) != 0) {
        return nullptr;
    }
    if (font.height < 0) {
        // A negative height is the character height: the em square in pixels.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height));
    } else {
        // A positive height is the cell (ascent + descent); scale the em to fit it.
        double cell = static_cast<double>(face->ascender - face->descender) / face->units_per_EM;
        // descender is negative, so the subtraction above adds the two parts. With ascender 1900,
        // descender -500 and an em of 2048 the cell is 1.171875 ems, and a height of 24 gives
        // 20.48, rounded to 20 pixels.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height / cell + 0.5));
    }
    f.faces[key] = face;
    return face;
}

struct Metrics {
    int32_t ascent = 0;
    int32_t height = 0;
};

// FreeType gives these in 64ths of a pixel, hence the shift by 6. An ascender of 1216 and a
// descender of -320 give an ascent of 19 and a height of 1536 / 64 = 24.
Metrics metrics_of(FT_Face face) {
    return Metrics{
        static_cast<int32_t>(face->size->metrics.ascender >> 6),
        static_cast<int32_t>((face->size->metrics.ascender - face->size->metrics.descender) >> 6)};
}

// Takes each byte as one character code; unsigned char keeps bytes above 127 from turning
// negative. A character that fails to load adds no width, just as text_out skips it, so measured
// and drawn widths agree.
int32_t advance_width(FT_Face face, const std::string& text) {
    int32_t width = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) {
            width += static_cast<int32_t>(face->glyph->advance.x >> 6);
        }
    }
    return width;
}

}  // namespace

// A missing context, font or face gives a zero size. Empty text still has the font's height, which
// lets draw_text take height 0 as failure.
TextSize text_extent(DcId dc, const std::string& text) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    auto* font = d ? find_object<Font>(g, d->font) : nullptr;
    FT_Face face = font ? face_for(*font) : nullptr;
    if (!face) {
        return {};
    }
    return TextSize{advance_width(face, text), metrics_of(face).height};
}

bool text_out(DcId dc, int32_t x, int32_t y, const std::string& text) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    Dc* d = find_dc(g, dc);
    Canvas c;
    if (!d || !canvas_of(g, *d, c)) {
        return false;
    }
    auto* font = find_object<Font>(g, d->font);
    FT_Face face = font ? face_for(*font) : nullptr;
    if (!face) {
        return false;
    }
    Metrics m = metrics_of(face);
    // Kept in 64 bits so that x + width cannot overflow when x is near the 32-bit limit.
    const int64_t width = advance_width(face, text);
    // The text's cell, clipped: the only pixels the text may touch, and what the screen shows anew.
    const Rect cell = clip_box(c, x, y, x + width, int64_t{y} + m.height);
    // Takes a place in context coordinates and drops it if clip_point finds it not visible, so the
    // glyph loop needs no bounds of its own.
    auto plot = [&](int64_t px, int64_t py, uint32_t value) {
        int32_t sx = 0;
        int32_t sy = 0;
        if (clip_point(c, px, py, sx, sy)) {
            c.surface->set_raw(sx, sy, value);
        }
    };
    // The background goes down before any glyph, or it would cover the ink. In other modes the
    // pixels between the strokes keep what was there.
    if (d->background_mode == gdi::opaque) {
        uint32_t bg = pixel_value(g, *d, c, d->background_colour);
        for (int32_t sy = cell.top; sy < cell.bottom; ++sy) {
            c.surface->fill_run(sy, cell.left, cell.right, bg);
        }
    }
    uint32_t ink = pixel_value(g, *d, c, d->text_colour);
    int64_t pen_x = x;
    // Glyphs hang from the baseline: with y 100 and an ascent of 19 it lies at 119, and a glyph
    // whose bitmap_top is 14 has its first row at 105.
    const int64_t baseline = int64_t{y} + m.ascent;
    for (unsigned char ch : text) {
        // Each load overwrites the face's single glyph slot, so a bitmap must be drawn before the
        // next character is loaded.
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) {
            continue;
        }
        FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bm = glyph->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                // Rows are pitch bytes apart, which may be more than bm.width. Coverage runs from
                // 0 to 255, so 128 is the half mark.
                if (bm.buffer[row * static_cast<unsigned>(bm.pitch) + col] >= 128) {
                    plot(pen_x + glyph->bitmap_left + col, baseline - glyph->bitmap_top + row, ink);
                }
            }
        }
        pen_x += glyph->advance.x >> 6;
    }
    mark_drawn(g, c, cell);
    return true;
}

// Measures the text, places it by the flags and returns its height, or 0 if measuring or drawing
// failed. The rectangle only positions the text: nothing here wraps it or clips it to the edges.
int32_t draw_text(DcId dc, const std::string& text, const Rect& rect, uint32_t flags) {
    TextSize size = text_extent(dc, text);
    if (size.height == 0) {
        return 0;
    }
    // Placed in 64 bits, then held inside the 32-bit range (a place beyond it shows nothing).
    int64_t x = rect.left;
    int64_t y = rect.top;
    // Centring wins if both flags are set. For a rectangle from 10 to 110 and text 40 wide,
    // centring starts at 10 + 30 = 40 and right alignment at 70. Text wider than the rectangle
    // starts left of it when centred.
    if (flags & gdi::dt_center) {
        x = rect.left + (rect.width() - size.width) / 2;
    } else if (flags & gdi::dt_right) {
        x = int64_t{rect.right} - size.width;
    }
    // The vertical flags count only together with dt_singleline; without it the text stays at the
    // top.
    if (flags & gdi::dt_singleline) {
        if (flags & gdi::dt_vcenter) {
            y = rect.top + (rect.height() - size.height) / 2;
        } else if (flags & gdi::dt_bottom) {
            y = int64_t{rect.bottom} - size.height;
        }
    }
    auto held = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return text_out(dc, held(x), held(y), text) ? size.height : 0;
}

}  // namespace ocutrax::platform
