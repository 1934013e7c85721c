// Drawing at the limits of the coordinates: every call clips before it visits a pixel, adds a
// context's offset without overflow, and draws exactly the visible part of what it was given.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::platform {
namespace {

constexpr Colour red = rgb(255, 0, 0);
constexpr Colour blue = rgb(0, 0, 255);
constexpr int32_t lo = INT32_MIN;
constexpr int32_t hi = INT32_MAX;

class Clipping : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_windows();
        ASSERT_TRUE(set_screen_mode({64, 48, 32, 60.0}));
        screen = get_dc(no_window);
        source = create_memory_dc();
        picture = create_dib_section({4, 4, 32, {}});
        select_object(source, picture);
        fill_rect(source, {0, 0, 4, 4}, create_solid_brush(red));
        red_bits.assign(4 * 4, 0x00FF0000);
    }
    void TearDown() override {
        delete_dc(source);
        release_dc(no_window, screen);
    }

    // A window at the given screen rectangle, with a context on it; the screen is painted blue.
    DcId window_dc(const Rect& r) {
        window = create_window({"w", r, true, true, no_window, nullptr, false});
        fill_rect(screen, {0, 0, 64, 48}, create_solid_brush(blue));
        return get_dc(window);
    }

    // The screen as '#' (red) and '.' (blue), one string per row: what was drawn, and where.
    std::vector<std::string> screen_picture() {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < 48; ++y) {
            std::string row;
            for (int32_t x = 0; x < 64; ++x) {
                Colour c = screen_pixel(x, y);
                row += c == red ? '#' : (c == blue ? '.' : '?');
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The picture of a screen with the red rectangle r (clipped to the screen) on blue.
    static std::vector<std::string> expected(const Rect& r) {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < 48; ++y) {
            std::string row;
            for (int32_t x = 0; x < 64; ++x) {
                row += x >= r.left && x < r.right && y >= r.top && y < r.bottom ? '#' : '.';
            }
            rows.push_back(row);
        }
        return rows;
    }

    DcId screen = 0;
    DcId source = 0;
    ObjectId picture = 0;
    WindowId window = no_window;
    std::vector<uint32_t> red_bits;
};

// Boxes from one end of the coordinates to the other. Each call is made many times: a call that
// walked the box's rows before clipping (four billion of them, under the drawing lock) would
// keep this test from finishing at all; clipped first, each draws the window's 32 x 32 pixels.
TEST_F(Clipping, BoxesOfAnySizeCostOnlyTheirVisiblePart) {
    DibSource dib;
    dib.bits = reinterpret_cast<const uint8_t*>(red_bits.data());
    dib.format = BitmapFormat{4, 4, 32, {}};
    struct Case {
        const char* name;
        std::function<void(DcId)> draw;
    };
    const std::vector<Case> cases = {
        {"fill_rect",
         [&](DcId dc) {
             fill_rect(dc, {lo, lo, hi, hi}, create_solid_brush(red));
         }},
        {"rectangle, null pen",
         [&](DcId dc) {
             select_object(dc, create_solid_brush(red));
             select_object(dc, null_pen());
             rectangle(dc, lo, lo, hi, hi);
         }},
        {"rectangle, wide pen",
         [&](DcId dc) {
             select_object(dc, create_solid_brush(red));
             select_object(dc, create_pen(PenStyle::solid, 3, red));
             rectangle(dc, hi, hi, lo, lo);  // given the other way round
         }},
        {"ellipse",
         [&](DcId dc) {
             select_object(dc, create_solid_brush(red));
             select_object(dc, null_pen());
             ellipse(dc, lo, lo, hi, hi);
         }},
        {"stretch_blt",
         [&](DcId dc) {
             stretch_blt(dc, lo / 2, lo / 2, hi, hi, source, 0, 0, 4, 4, gdi::srccopy);
         }},
        {"stretch_blt, mirrored",
         [&](DcId dc) {
             stretch_blt(dc, hi / 2, hi / 2, lo, lo, source, 0, 0, 4, 4, gdi::srccopy);
         }},
        {"pattern fill",
         [&](DcId dc) {
             select_object(dc, create_solid_brush(red));
             stretch_blt(dc, lo / 2, lo / 2, hi, hi, 0, 0, 0, 0, 0, gdi::patcopy);
         }},
        {"stretch_dibits",
         [&](DcId dc) {
             stretch_dibits(dc, lo / 2, lo / 2, hi, hi, 0, 0, 4, 4, dib, gdi::dib_rgb_colors,
                            gdi::srccopy);
         }},
    };
    for (const Case& c : cases) {
        DcId dc = window_dc({16, 8, 48, 40});
        for (int i = 0; i < 64; ++i) {
            c.draw(dc);
        }
        EXPECT_EQ(screen_picture(), expected({16, 8, 48, 40})) << c.name;
        release_dc(window, dc);
        destroy_window(window);
    }
}

// A context's offset is added in 64 bits: an edge near the limits stays where it is instead of
// wrapping round to the other side (which made each of these draw nothing at all, or leave a
// result to the chance of undefined arithmetic).
TEST_F(Clipping, OffsetsNearTheLimitsNeitherOverflowNorWrap) {
    struct Case {
        const char* name;
        Rect window_rect;
        std::function<void(DcId)> draw;
        Rect drawn;  // on the screen
    };
    const std::vector<Case> cases = {
        {"fill to the far right and bottom",
         {16, 8, 48, 40},
         [](DcId dc) {
             fill_rect(dc, {-100, -100, hi, hi}, create_solid_brush(red));
         },
         {16, 8, 48, 40}},
        {"fill from the far left and top of a window off the screen's corner",
         {-20, -20, 20, 20},
         [](DcId dc) {
             fill_rect(dc, {lo, lo, 30, 30}, create_solid_brush(red));
         },
         {0, 0, 10, 10}},
        {"null-pen rectangle to the far corner",
         {16, 8, 48, 40},
         [](DcId dc) {
             select_object(dc, create_solid_brush(red));
             select_object(dc, null_pen());
             rectangle(dc, 4, 4, hi, hi);
         },
         {20, 12, 48, 40}},
        {"pixels, bitmaps and text beyond the far corner",
         {16, 8, 48, 40},
         [&](DcId dc) {
             EXPECT_EQ(set_pixel(dc, hi, hi, red), invalid_colour);
             EXPECT_EQ(set_pixel(dc, lo, 0, red), invalid_colour);
             EXPECT_EQ(get_pixel(dc, hi, 0), invalid_colour);
             EXPECT_EQ(get_pixel(dc, 0, lo), invalid_colour);
             bit_blt(dc, hi - 2, hi - 2, 4, 4, source, 0, 0, gdi::srccopy);
             set_text_colour(dc, red);
             text_out(dc, hi - 3, 0, "WWW");
             draw_text(dc, "WWW", {hi - 5, lo, hi, hi}, gdi::dt_right);
         },
         {}},
    };
    for (const Case& c : cases) {
        DcId dc = window_dc(c.window_rect);
        c.draw(dc);
        EXPECT_EQ(screen_picture(), expected(c.drawn)) << c.name;
        release_dc(window, dc);
        destroy_window(window);
    }
}

TEST_F(Clipping, DrawingABitmapReportsAContextWhoseWindowIsGone) {
    DcId dc = window_dc({16, 8, 48, 40});
    ocutrax_dc handle = handle_of_dc(dc);
    ocutrax_bitmap bitmap = handle_of_bitmap(picture);
    EXPECT_EQ(platform_draw_bitmap(handle, 2, 2, bitmap), 0);
    EXPECT_EQ(screen_pixel(18, 10), red);
    EXPECT_EQ(platform_draw_bitmap(handle, 1000, 1000, bitmap), 0);  // drawn, none of it visible
    EXPECT_EQ(platform_draw_bitmap(handle, 0, 0, nullptr), -1);
    destroy_window(window);
    EXPECT_EQ(platform_draw_bitmap(handle, 2, 2, bitmap), -1);
    EXPECT_EQ(platform_fill_rect(handle, 0, 0, 4, 4, red), -1);
}

TEST_F(Clipping, ProgramWindowsReachingBeyondTheCoordinatesAreRefused) {
    EXPECT_EQ(platform_create_window("far", hi - 10, 0, 20, 20, nullptr), nullptr);
    EXPECT_EQ(platform_create_window("far", 0, hi - 10, 20, 20, nullptr), nullptr);
    ocutrax_window w = platform_create_window("edge", hi - 20, lo, 20, 20, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(platform_destroy_window(w), 0);
}

}  // namespace
}  // namespace ocutrax::platform
