// Pixel-exact checks of the drawing rules on the in-memory screen and on bitmaps.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/palettes.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::platform {
namespace {

// Paints with the platform's drawing calls and reads the result back pixel by pixel, through a
// device context, from the screen itself or from a bitmap's stored bytes. The fixture gives each
// test a 64 x 48, 32-bit, 60 Hz screen and a context for all of it; tests of other depths or
// refresh rates set the mode again themselves. A brush, pen, font or palette stays selected in a
// context until another replaces it, so each shape uses whatever was selected last. Shapes are
// mostly checked as strings, one character per column.
constexpr Colour white = rgb(255, 255, 255);
constexpr Colour black = 0;
constexpr Colour red = rgb(255, 0, 0);
constexpr Colour blue = rgb(0, 0, 255);

class Drawing : public ::testing::Test {
  protected:
    // The mode comes first and the context second. A test that changes the depth later has to
    // release this context and fetch another, as the palette test does.
    void SetUp() override {
        ASSERT_TRUE(set_screen_mode({64, 48, 32, 60.0}));
        dc = get_dc(no_window);
        ASSERT_NE(dc, 0u);
    }
    void TearDown() override { release_dc(no_window, dc); }

    // The columns of row y painted in the given colour, as a string of '#' and '.'.
    std::string row(int32_t y, int32_t from, int32_t to, Colour colour) {
        // Character i stands for column from + i. A '.' only means "not this colour", so a row
        // with a border and an interior is read once for each colour.
        std::string s;
        for (int32_t x = from; x < to; ++x) {
            s += get_pixel(dc, x, y) == colour ? '#' : '.';
        }
        return s;
    }
    // Both selections outlast the call, so later shapes in the same test keep using them.
    void select_paint(ObjectId brush, ObjectId pen) {
        select_object(dc, brush);
        select_object(dc, pen);
    }
    DcId dc = 0;
};

TEST_F(Drawing, RectangleExcludesRightAndBottomAndNullPenIsOnePixelSmaller) {
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(black));
    ObjectId brush = create_solid_brush(white);
    select_paint(brush, null_pen());
    rectangle(dc, 2, 2, 8, 6);  // null pen: covers 2..6 x 2..4
    EXPECT_EQ(row(1, 0, 10, white), "..........");
    EXPECT_EQ(row(2, 0, 10, white), "..#####...");
    EXPECT_EQ(row(4, 0, 10, white), "..#####...");
    EXPECT_EQ(row(5, 0, 10, white), "..........");

    // With a pen of width 1: border at 20 and 25, interior between, 26 untouched.
    ObjectId pen = create_pen(PenStyle::solid, 1, red);
    select_paint(brush, pen);
    rectangle(dc, 20, 10, 26, 14);
    // The string starts at column 19, so the six marks are columns 20 to 25: right is 26 and
    // excluded. In the same way bottom 14 makes row 13 the last one painted.
    EXPECT_EQ(row(10, 19, 27, red), ".######.");
    EXPECT_EQ(row(11, 19, 27, red), ".#....#.");
    EXPECT_EQ(row(11, 19, 27, white), "..####..");
    EXPECT_EQ(row(13, 19, 27, red), ".######.");
    EXPECT_EQ(row(14, 19, 27, red), "........");

    // The library's way to cover a whole window: right + 2, bottom + 2 with the null pen.
    select_paint(create_solid_brush(blue), null_pen());
    // The null pen takes one pixel more off the excluded edge: right 65 paints up to column 63 and
    // bottom 49 up to row 47, the last of the screen.
    rectangle(dc, 0, 0, 63 + 2, 47 + 2);
    EXPECT_EQ(get_pixel(dc, 63, 47), blue);
    EXPECT_EQ(get_pixel(dc, 0, 0), blue);
}

TEST_F(Drawing, FillRectCoversLeftTopButNotRightBottom) {
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(black));
    fill_rect(dc, {3, 3, 6, 5}, create_solid_brush(red));
    EXPECT_EQ(row(3, 0, 8, red), "...###..");
    EXPECT_EQ(row(4, 0, 8, red), "...###..");
    EXPECT_EQ(row(5, 0, 8, red), "........");
    // A reversed or empty rectangle paints nothing.
    fill_rect(dc, {10, 10, 10, 20}, create_solid_brush(red));
    // Row 12 lies within the rectangle's rows 10 to 19, so only its zero width (left and right
    // both 10) keeps column 10 unpainted.
    EXPECT_EQ(row(12, 9, 12, red), "...");
}

TEST_F(Drawing, EllipseStaysInsideItsBoxAndIsSymmetric) {
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(black));
    select_paint(create_solid_brush(white), null_pen());
    ellipse(dc, 10, 10, 21, 21);                         // null pen: box 10..19
    EXPECT_EQ(row(15, 8, 22, white), "..##########..");  // the middle row spans the box
    EXPECT_EQ(get_pixel(dc, 10, 10), black);             // corners stay outside
    EXPECT_EQ(get_pixel(dc, 19, 19), black);
    for (int32_t y = 8; y < 22; ++y) {
        // Columns 8 to 21 reach two pixels beyond the box 10..19 on either side, so the string is
        // centred on the box and equals its reverse exactly when the row is symmetric.
        std::string r = row(y, 8, 22, white);
        EXPECT_EQ(r, std::string(r.rbegin(), r.rend())) << y;
        EXPECT_EQ(r.substr(12), "..") << y;  // nothing at 20 or 21
    }
    EXPECT_EQ(row(20, 8, 22, white), "..............");

    // With a pen the outline takes the outermost pixels of the (larger) ellipse.
    select_paint(create_solid_brush(white), create_pen(PenStyle::solid, 1, red));
    // The pen brings back the pixel the null pen drops, so the box is 11 wide with its exact
    // centre at (35, 15).
    ellipse(dc, 30, 10, 41, 21);  // box 30..40
    EXPECT_EQ(get_pixel(dc, 30, 15), red);
    EXPECT_EQ(get_pixel(dc, 40, 15), red);
    EXPECT_EQ(get_pixel(dc, 35, 15), white);
    EXPECT_EQ(get_pixel(dc, 41, 15), black);
}

TEST_F(Drawing, WindowContextsDrawInTheirRectangleOfTheScreen) {
    WindowId w = create_window({"w", {10, 5, 20, 15}, true, true, no_window, nullptr, false});
    DcId wdc = get_dc(w);
    // The screen is cleared through its own context before the window's fill, so red outside the
    // window could only come from failed clipping.
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(black));
    fill_rect(wdc, {-5, -5, 100, 100}, create_solid_brush(red));  // clipped to the window
    EXPECT_EQ(screen_pixel(10, 5), red);
    EXPECT_EQ(screen_pixel(19, 14), red);
    EXPECT_EQ(screen_pixel(20, 14), black);
    EXPECT_EQ(screen_pixel(9, 5), black);
    // The window context's origin is the window's corner: its (0, 0) is screen pixel (10, 5).
    EXPECT_EQ(get_pixel(wdc, 0, 0), red);
    // The window is 10 wide, so column 10 is the first outside it. Reading there gives
    // invalid_colour, not the screen pixel at that place.
    EXPECT_EQ(get_pixel(wdc, 10, 0), invalid_colour);
    EXPECT_TRUE(release_dc(w, wdc));
    destroy_window(w);
}

TEST_F(Drawing, DibSectionsKeepBottomUpRowsInEveryDepth) {
    struct Case {
        int bits;
        // Rows are stored bottom first, so the top row of four comes after three strides: 4 * 3 *
        // 4 = 48 bytes at 32 bits, 8 * 3 = 24 at 16 bits.
        size_t top_row_offset;  // bytes from the start of the bits to the picture's top row
        // The stored bytes in memory order: blue, green, red for 24 and 32 bits, and the low byte
        // first for 16 bits.
        std::vector<uint8_t> red_pixel;
    } cases[] = {
        {32, 4 * 3 * 4, {0, 0, 255, 0}},
        {24, 12 * 3, {0, 0, 255}},  // 4 pixels of 3 bytes: stride 12
        {16, 8 * 3, {0x00, 0x7C}},  // 5-5-5: red is 0x7C00
        {8, 4 * 3, {1}},            // entry 1 of the table below is red
    };
    for (const auto& c : cases) {
        // A positive height asks for bottom-up rows; a negative one would put the top row at
        // offset 0.
        BitmapFormat f{4, 4, c.bits, {}};
        if (c.bits == 8) {
            f.colours = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
        }
        ObjectId bitmap = create_dib_section(f);
        ASSERT_NE(bitmap, 0u) << c.bits;
        DcId mem = create_memory_dc();
        select_object(mem, bitmap);
        fill_rect(mem, {0, 0, 4, 4}, create_solid_brush(black));
        set_pixel(mem, 0, 0, red);  // top-left of the picture
        const uint8_t* bits = bitmap_bits(bitmap);
        for (size_t i = 0; i < c.red_pixel.size(); ++i) {
            EXPECT_EQ(bits[c.top_row_offset + i], c.red_pixel[i]) << c.bits << " byte " << i;
        }
        EXPECT_EQ(get_pixel(mem, 0, 0), red) << c.bits;
        // And back onto the screen unchanged.
        EXPECT_TRUE(bit_blt(dc, 0, 0, 4, 4, mem, 0, 0, gdi::srccopy));
        EXPECT_EQ(screen_pixel(0, 0), red) << c.bits;
        // The bottom-left pixel has to stay black: a blit that ignored the bottom-up order would
        // put the red pixel here instead of at (0, 0).
        EXPECT_EQ(screen_pixel(0, 3), black) << c.bits;
        // A bitmap can't be deleted while a context holds it, so the context goes first and the
        // second attempt succeeds.
        EXPECT_FALSE(delete_object(bitmap));  // still selected
        delete_dc(mem);
        EXPECT_TRUE(delete_object(bitmap));
    }
}

// A blit between bitmaps of one format copies the stored values row by row, as the pixel-by-pixel
// copy does (a 32-bit pixel's fourth byte made the zero every stored pixel has), and only where
// its source lies within the source bitmap.
TEST_F(Drawing, UnscaledBlitsBetweenOneFormatCopyTheStoredValuesWithinTheSource) {
    for (int bits : {32, 24, 16, 8}) {
        // The negative height makes the rows top-down, so row y starts at y * stride in both
        // bitmaps.
        BitmapFormat f{6, -3, bits, {}};
        for (int i = 0; i < 256; ++i) {
            // No two entries share a colour, so each 8-bit index can be told from the others even
            // if a copy goes through colours.
            f.colours.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0});
        }
        const ObjectId from = create_dib_section(f);
        const ObjectId to = create_dib_section(f);
        uint8_t* in = bitmap_bits(from);
        uint8_t* out = bitmap_bits(to);
        const int32_t stride = Surface::stride_for(6, bits);
        // The loop runs over whole strides, so padding bytes at the row ends are filled too.
        for (int32_t i = 0; i < stride * 3; ++i) {
            // Bit 7 is set in every source byte and clear in 0x11, so a copied byte can't be
            // mistaken for an untouched one. It also makes the spare bit of a 16-bit pixel and the
            // fourth byte of a 32-bit one nonzero.
            in[i] = static_cast<uint8_t>(0x80 | (i * 37));  // every unused bit set as well
            out[i] = 0x11;
        }
        const DcId source = create_memory_dc();
        const DcId target = create_memory_dc();
        select_object(source, from);
        select_object(target, to);
        // Two columns and one row of the box lie left of and above the source.
        ASSERT_TRUE(bit_blt(target, 1, 0, 5, 3, source, -2, -1, gdi::srccopy)) << bits;
        const int bytes = bits / 8;
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                for (int b = 0; b < bytes; ++b) {
                    const uint8_t got = out[y * stride + x * bytes + b];
                    uint8_t want = 0x11;
                    // Target x takes source column x - 1 - 2 = x - 3, and target y takes source
                    // row y - 1. Target (3, 1) therefore gets source (0, 0), while columns 1 and 2
                    // and row 0 of the box have no source pixel and keep 0x11.
                    if (x >= 3 && y >= 1) {
                        want = in[(y - 1) * stride + (x - 3) * bytes + b];
                        if (bits == 32 && b == 3) {
                            want = 0;
                        }
                    }
                    ASSERT_EQ(got, want)
                        << bits << " bits, pixel " << x << "," << y << " byte " << b;
                }
            }
        }
        // Contexts go before bitmaps, since a bitmap that is still selected is not deleted.
        delete_dc(source);
        delete_dc(target);
        delete_object(from);
        delete_object(to);
    }
}

TEST_F(Drawing, StretchDibitsScalesAndMeasuresBottomUpSourcesFromTheBottom) {
    // A 2 x 2 bottom-up 8-bit picture: bottom row red, blue; top row blue, red.
    std::vector<uint8_t> bits = {1, 2, 0, 0, 2, 1, 0, 0};
    // The source only points at the vector's bytes, so the vector has to outlive the calls. Each
    // row is two indexes padded to four bytes.
    DibSource src;
    src.bits = bits.data();
    src.format = BitmapFormat{2, 2, 8, {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}}};
    EXPECT_EQ(stretch_dibits(dc, 0, 0, 4, 4, 0, 0, 2, 2, src, gdi::dib_rgb_colors, gdi::srccopy),
              4);
    // Each source pixel covers 2 x 2 screen pixels, so the top source row (blue, red) fills screen
    // rows 0 and 1, and the bottom one rows 2 and 3.
    EXPECT_EQ(row(0, 0, 4, blue), "##..");
    EXPECT_EQ(row(1, 0, 4, blue), "##..");
    EXPECT_EQ(row(2, 0, 4, red), "##..");
    EXPECT_EQ(row(3, 0, 4, red), "##..");
    // Source row 0 of a bottom-up picture is its bottom row.
    stretch_dibits(dc, 10, 0, 2, 1, 0, 0, 2, 1, src, gdi::dib_rgb_colors, gdi::srccopy);
    EXPECT_EQ(row(0, 10, 12, red), "#.");
    // A top-down picture (negative height) reads from the top.
    src.format.height = -2;
    stretch_dibits(dc, 20, 0, 2, 1, 0, 0, 2, 1, src, gdi::dib_rgb_colors, gdi::srccopy);
    // The same bytes give the same answer for another reason: with height -2 the first stored row
    // is the picture's top row, and source row 0 now counts from there.
    EXPECT_EQ(row(0, 20, 22, red), "#.");
    src.bits = nullptr;
    EXPECT_EQ(stretch_dibits(dc, 0, 0, 2, 2, 0, 0, 2, 2, src, 0, gdi::srccopy), 0);
}

TEST_F(Drawing, StretchBltMirrorsWithNegativeWidth) {
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(black));
    fill_rect(dc, {0, 0, 1, 1}, create_solid_brush(red));
    DcId mem = create_memory_dc();
    ObjectId bitmap = create_compatible_bitmap(8, 8);
    select_object(mem, bitmap);
    // Starting at 4 with width -4, the target covers columns 3 down to 0, so source column 0 (red)
    // lands in column 3 and source column 3 in column 0.
    EXPECT_TRUE(stretch_blt(mem, 4, 0, -4, 1, dc, 0, 0, 4, 1, gdi::srccopy));
    EXPECT_EQ(get_pixel(mem, 3, 0), red);
    EXPECT_EQ(get_pixel(mem, 0, 0), black);
    delete_dc(mem);
    delete_object(bitmap);
}

TEST_F(Drawing, TextIsDrawnWithTheArialFaceOpaqueOrTransparent) {
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(black));
    // A negative height asks for the size of the characters themselves, without the leading above
    // them, so the measured cell may be taller than 16.
    ObjectId font = create_font(-16, gdi::fw_bold, "Arial");
    select_object(dc, font);
    TextSize size = text_extent(dc, "Hi");
    EXPECT_GT(size.width, 8);
    EXPECT_GE(size.height, 16);
    set_text_colour(dc, white);
    set_background_colour(dc, blue);
    set_background_mode(dc, gdi::opaque);
    ASSERT_TRUE(text_out(dc, 0, 0, "Hi"));
    int ink = 0, background = 0;
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            Colour c = get_pixel(dc, x, y);
            // Only exact matches count. Pixels of any blended colour belong to neither sum, so the
            // two need not add up to the cell's area.
            ink += c == white;
            background += c == blue;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_GT(background, ink);
    EXPECT_EQ(get_pixel(dc, size.width, 0), black);  // nothing beyond the text's cell
    set_background_mode(dc, gdi::transparent);
    draw_text(dc, "Hi", {0, 24, 64, 48}, gdi::dt_center | gdi::dt_vcenter | gdi::dt_singleline);
    EXPECT_EQ(get_pixel(dc, 0, 24), black);
}

TEST_F(Drawing, PalettesGiveIndexColoursAndRealiseOnThe8BitScreen) {
    ASSERT_TRUE(set_screen_mode({32, 16, 8, 60.0}));
    release_dc(no_window, dc);
    // The context from SetUp belongs to the 32-bit mode, so a new one is fetched for the 8-bit
    // screen; TearDown releases this one.
    dc = get_dc(no_window);
    EXPECT_TRUE(is_palette_device());
    EXPECT_EQ(device_caps(dc, gdi::sizepalette), 256);
    EXPECT_EQ(device_caps(dc, gdi::numreserved), 20);
    EXPECT_EQ(device_caps(dc, gdi::numcolors), 20);
    EXPECT_NE(device_caps(dc, gdi::rastercaps) & gdi::rc_palette, 0);
    std::vector<PaletteEntry> sys;
    ASSERT_EQ(system_palette_entries(0, 256, sys), 256);
    EXPECT_EQ(sys[249], (PaletteEntry{255, 0, 0, 0}));
    EXPECT_EQ(sys[255], (PaletteEntry{255, 255, 255, 0}));

    // An identity palette: static entries copied, one free entry of our own at 100.
    std::vector<PaletteEntry> entries(sys.begin(), sys.end());
    // Index 100 lies outside the static entries at the two ends of the palette. The flag asks for
    // a slot of its own instead of a match with an equal or existing colour.
    entries[100] = {10, 200, 30, gdi::pc_nocollapse};
    ObjectId palette = create_palette(entries);
    // The former palette is kept so that it can be selected again before ours is deleted.
    ObjectId old = select_palette(dc, palette, false);
    EXPECT_EQ(old, default_palette());
    EXPECT_EQ(realize_palette(dc), 256);
    system_palette_entries(100, 1, sys);
    // Reading starts at entry 100, so that entry is element 0 of the result. Its flag isn't
    // reported back.
    EXPECT_EQ(sys[0], (PaletteEntry{10, 200, 30, 0}));
    // The flag makes the low bits a palette index instead of a colour, so this brush paints entry
    // 100 whatever its colour is.
    fill_rect(dc, {0, 0, 4, 4}, create_solid_brush(gdi::palette_index_flag | 100));
    EXPECT_EQ(screen_pixel(0, 0), rgb(10, 200, 30));
    // Palette-relative: the nearest entry of the selected palette.
    fill_rect(dc, {4, 0, 8, 4}, create_solid_brush(gdi::palette_relative_flag | rgb(12, 198, 33)));
    EXPECT_EQ(screen_pixel(4, 0), rgb(10, 200, 30));
    // A plain colour on a palette device shows as the nearest static colour.
    fill_rect(dc, {8, 0, 12, 4}, create_solid_brush(rgb(250, 5, 5)));
    // The result is the static red seen above at entry 249, although the selected palette is
    // realised.
    EXPECT_EQ(screen_pixel(8, 0), rgb(255, 0, 0));

    // The call returns the former setting, and the static one is put back so that the rest of the
    // test runs with it.
    EXPECT_EQ(set_system_palette_use(gdi::syspal_nostatic), gdi::syspal_static);
    EXPECT_EQ(system_palette_use(), gdi::syspal_nostatic);
    set_system_palette_use(gdi::syspal_static);

    EXPECT_TRUE(resize_palette(palette, 16));
    EXPECT_EQ(palette_size(palette), 16);
    std::vector<PaletteEntry> got;
    // Only indexes 14 and 15 exist after the resize, so two of the three entries are stored and
    // the third is dropped. Reading five from 14 is cut to two in the same way.
    EXPECT_EQ(set_palette_entries(palette, 14, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}), 2);
    EXPECT_EQ(get_palette_entries(palette, 14, 5, got), 2);
    EXPECT_EQ(got[1], (PaletteEntry{4, 5, 6, 0}));
    select_palette(dc, old, false);
    EXPECT_TRUE(delete_object(palette));

    ObjectId halftone = create_halftone_palette();
    ASSERT_EQ(get_palette_entries(halftone, 0, 256, got), 256);
    EXPECT_EQ(got[0], (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(got[255], (PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(got[10], (PaletteEntry{0, 0, 0, 0}));
    delete_object(halftone);
}

TEST_F(Drawing, TrueColourScreenHasNoPalette) {
    std::vector<PaletteEntry> sys;
    EXPECT_FALSE(is_palette_device());
    EXPECT_EQ(system_palette_entries(0, 256, sys), 0);
    // More than 256 colours have no count here: -1 stands for them.
    EXPECT_EQ(device_caps(dc, gdi::numcolors), -1);
    EXPECT_EQ(device_caps(dc, gdi::rastercaps) & gdi::rc_palette, 0);
    EXPECT_EQ(device_caps(dc, gdi::vrefresh), 60);
    EXPECT_EQ(set_system_palette_use(gdi::syspal_nostatic), gdi::syspal_error);
}

TEST_F(Drawing, RefusesImpossibleModesAndFormats) {
    EXPECT_FALSE(set_screen_mode({0, 10, 32, 60.0}));
    EXPECT_FALSE(set_screen_mode({10, 10, 12, 60.0}));
    EXPECT_FALSE(set_screen_mode({10, 10, 32, 0.0}));
    // A refused mode leaves the current one in force, here the 64 columns set by SetUp.
    EXPECT_EQ(screen_mode().width, 64);
    EXPECT_EQ(create_dib_section({4, 4, 4, {}}), 0u);
    // Only a height may be negative, where it means top-down rows; a negative width is refused.
    EXPECT_EQ(create_dib_section({-1, 4, 32, {}}), 0u);
    EXPECT_EQ(get_pixel(99999, 0, 0), invalid_colour);
    EXPECT_FALSE(fill_rect(dc, {0, 0, 1, 1}, 99999));
}

TEST_F(Drawing, RetraceFollowsTheRefreshRate) {
    for (double hz : {60.0, 100.0}) {
        ASSERT_TRUE(set_screen_mode({64, 48, 32, hz}));
        // Retrace starts over one second of frames, sampled every 10 microseconds.
        int starts = 0;
        int64_t in_retrace_samples = 0;
        // Starting from the state at time 0 keeps a retrace already under way from counting as a
        // start, which is one reason the count may be off by one.
        bool was = in_vertical_retrace_at(0);
        // Times are in nanoseconds: steps of 10000 up to 1000000000 give about 100000 samples, the
        // divisor used below.
        for (int64_t t = 10000; t < 1000000000; t += 10000) {
            bool now = in_vertical_retrace_at(t);
            starts += now && !was;
            in_retrace_samples += now;
            was = now;
        }
        EXPECT_NEAR(starts, hz, 1) << hz;
        // Retrace takes a twentieth of each frame at either rate: at 60 Hz about 0.83 of 16.7 ms,
        // or some 83 samples a frame and 5000 in all.
        EXPECT_NEAR(static_cast<double>(in_retrace_samples) / 100000.0, 0.05, 0.002) << hz;
    }
}

TEST_F(Drawing, SavesAPngOfTheScreenOrAWindow) {
    fill_rect(dc, {0, 0, 64, 48}, create_solid_brush(red));
    // The process id keeps test processes running at the same time from writing to one file.
    std::string path = "/tmp/ocutrax_platform_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(save_png(no_window, path));
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    // A PNG signature has one non-text byte before its letters, so the comparison starts at the
    // second byte.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::remove(path.c_str());
    // An id that names no window makes the save fail, unlike no_window, which stands for the whole
    // screen.
    EXPECT_FALSE(save_png(4242, path));
    EXPECT_FALSE(save_png(no_window, "/nonexistent-dir/x.png"));
    std::ifstream partial("/nonexistent-dir/x.png.partial");
    EXPECT_FALSE(partial.good());
}

}  // namespace
}  // namespace ocutrax::platform
