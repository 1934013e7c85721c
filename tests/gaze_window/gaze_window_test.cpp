// The gaze-contingent window on the headless screen, checked by the pixels each redraw copies:
// the screen is painted with a marker colour before a redraw, so what the redraw copied is
// exactly what no longer shows the marker, and each copied pixel tells its picture by its colour.
// Covered: the first redraw after initialisation, a move inside the dead band and out of it, a
// small move and a jump, hiding and showing, a band across the whole rectangle, the draw-first
// order, windows at the display's edges and far beyond them, and missing pictures or window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace {

namespace pl = ocutrax::platform;

// What a screen pixel shows: the marker (nothing was copied there), either picture at that
// place, or anything else.
enum class Shows { marker, window_picture, background, other };

constexpr pl::Colour marker = pl::rgb(255, 0, 255);

// Every pixel of the two pictures differs from the marker and from the other picture's.
pl::Colour window_colour(int32_t x, int32_t y) {
    return pl::rgb(200, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}
pl::Colour background_colour(int32_t x, int32_t y) {
    return pl::rgb(40, static_cast<uint8_t>(y), static_cast<uint8_t>(x));
}

// A part of the screen and the picture it should show after a redraw (inclusive edges, as the
// window's rectangles are given).
struct Expected {
    int32_t left, top, right, bottom;
    Shows shows;
};

class GazeWindow : public ::testing::Test {
  protected:
    static constexpr int32_t width = 640;
    static constexpr int32_t height = 480;

    void SetUp() override {
        pl::reset_windows();
        ASSERT_TRUE(pl::set_screen_mode({width, height, 32, 60.0}));
        target_ = make_target({0, 0, width, height});
        window_picture_ = picture(window_colour);
        background_ = picture(background_colour);
        paint_marker();
    }
    void TearDown() override {
        pl::delete_object(window_picture_);
        pl::delete_object(background_);
    }

    pl::WindowId make_target(const pl::Rect& r) {
        return pl::create_window({"target", r, true, true, pl::no_window, nullptr, false});
    }

    // A picture of the screen's size whose pixels follow the colour function.
    static pl::ObjectId picture(pl::Colour (*colour)(int32_t, int32_t)) {
        const pl::ObjectId bitmap = pl::create_dib_section({width, -height, 32, {}});
        auto* bits = reinterpret_cast<uint32_t*>(pl::bitmap_bits(bitmap));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const pl::Colour c = colour(x, y);
                bits[y * width + x] = (uint32_t{pl::red_of(c)} << 16) |
                                      (uint32_t{pl::green_of(c)} << 8) | pl::blue_of(c);
            }
        }
        return bitmap;
    }

    static void paint_marker() {
        const pl::DcId dc = pl::get_dc(pl::no_window);
        const pl::ObjectId brush = pl::create_solid_brush(marker);
        pl::fill_rect(dc, {0, 0, width, height}, brush);
        pl::delete_object(brush);
        pl::release_dc(pl::no_window, dc);
    }

    void initialize(int32_t w, int32_t h, int32_t dead_band, int32_t draw_order = 0,
                    pl::Rect full = {0, 0, width - 1, height - 1}) {
        initialize_gc_window(w, h, pl::handle_of_bitmap(window_picture_),
                             pl::handle_of_bitmap(background_), pl::handle_of_window(target_),
                             full.left, full.top, full.right, full.bottom, draw_order, dead_band);
    }

    // Redraws on a freshly marked screen.
    static void redraw(int32_t x, int32_t y) {
        paint_marker();
        redraw_gc_window(x, y);
    }

    // What the screen pixel at (x, y) shows; the pictures are seen through a window at
    // (origin_x, origin_y), whose coordinates they follow.
    static Shows shown(int32_t x, int32_t y, int32_t origin_x = 0, int32_t origin_y = 0) {
        const pl::Colour c = pl::screen_pixel(x, y);
        if (c == marker) {
            return Shows::marker;
        }
        if (c == window_colour(x - origin_x, y - origin_y)) {
            return Shows::window_picture;
        }
        if (c == background_colour(x - origin_x, y - origin_y)) {
            return Shows::background;
        }
        return Shows::other;
    }

    // The screen pixels that show something else than the parts say (the marker where no part
    // lies), with the first of them described.
    static std::string mismatches(const std::vector<Expected>& parts, int32_t origin_x = 0,
                                  int32_t origin_y = 0) {
        int count = 0;
        std::string first;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                Shows expected = Shows::marker;
                for (const Expected& p : parts) {
                    if (x >= p.left && x <= p.right && y >= p.top && y <= p.bottom) {
                        expected = p.shows;
                    }
                }
                const Shows actual = shown(x, y, origin_x, origin_y);
                if (actual != expected && count++ == 0) {
                    first = " first at (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): shows " + std::to_string(static_cast<int>(actual)) + ", expected " +
                            std::to_string(static_cast<int>(expected));
                }
            }
        }
        return count == 0 ? "" : std::to_string(count) + " pixels differ;" + first;
    }

    pl::WindowId target_ = pl::no_window;
    pl::ObjectId window_picture_ = 0;
    pl::ObjectId background_ = 0;
};

constexpr Shows W = Shows::window_picture;
constexpr Shows B = Shows::background;

TEST_F(GazeWindow, TheFirstRedrawCopiesTheBackgroundAroundTheWindowAndNothingInsideIt) {
    initialize(100, 80, 0);
    redraw(400, 300);
    // The full rectangle covers the screen and is taken to show the window picture already.
    EXPECT_EQ(mismatches({{0, 0, width - 1, height - 1, B}, {350, 260, 449, 339, Shows::marker}}),
              "");
}

TEST_F(GazeWindow, AFullRectangleSmallerThanTheWindowLeavesTheRestToTheWindowPicture) {
    initialize(100, 80, 0, 0, {380, 280, 419, 319});
    redraw(400, 300);
    // Nothing outside the full rectangle was drawn, so nothing there is erased; the window
    // picture fills what the window covers beyond the rectangle.
    EXPECT_EQ(mismatches({{350, 260, 449, 339, W}, {380, 280, 419, 319, Shows::marker}}), "");
}

TEST_F(GazeWindow, ASmallMoveCopiesTheUncoveredStripAndTheNewWindow) {
    initialize(100, 80, 0);
    redraw_gc_window(400, 300);
    redraw(410, 300);
    EXPECT_EQ(mismatches({{350, 260, 359, 339, B}, {360, 260, 459, 339, W}}), "");
    // Diagonally: a strip above and one to the left.
    redraw(405, 310);
    EXPECT_EQ(
        mismatches({{360, 260, 459, 269, B}, {455, 270, 459, 339, B}, {355, 270, 454, 349, W}}),
        "");
}

TEST_F(GazeWindow, TheDeadBandKeepsTheWindowUntilTheGazeLeavesItThenFollowsAtItsDistance) {
    initialize(100, 80, 20);
    redraw_gc_window(400, 300);
    redraw(415, 300);  // within the band: the window stays (and is drawn again where it is)
    EXPECT_EQ(mismatches({{350, 260, 449, 339, W}}), "");
    redraw(430, 285);  // out of the band across, within it down: the window moves to x 410
    EXPECT_EQ(mismatches({{350, 260, 359, 339, B}, {360, 260, 459, 339, W}}), "");
    redraw(390, 330);  // back within 20 of 410 across, out of it down: y moves to 310
    EXPECT_EQ(mismatches({{360, 260, 459, 269, B}, {360, 270, 459, 349, W}}), "");
}

TEST_F(GazeWindow, AJumpErasesTheWholeOldWindowAndDrawsTheWholeNewOne) {
    initialize(100, 80, 0);
    redraw_gc_window(100, 100);
    redraw(500, 400);
    EXPECT_EQ(mismatches({{50, 60, 149, 139, B}, {450, 360, 549, 439, W}}), "");
}

TEST_F(GazeWindow, TheDrawFirstOrderCopiesTheSameParts) {
    initialize(100, 80, 0, 1);
    redraw_gc_window(400, 300);
    redraw(410, 300);
    EXPECT_EQ(mismatches({{350, 260, 359, 339, B}, {360, 260, 459, 339, W}}), "");
    redraw(OCUTRAX_GC_HIDE, 300);
    EXPECT_EQ(mismatches({{360, 260, 459, 339, B}}), "");
}

TEST_F(GazeWindow, HidingErasesTheWindowOnceAndShowingDrawsItWholeFromTheKeptCentre) {
    initialize(100, 80, 20);
    redraw_gc_window(400, 300);
    redraw(400, OCUTRAX_GC_HIDE);
    EXPECT_EQ(mismatches({{350, 260, 449, 339, B}}), "");
    redraw(OCUTRAX_GC_HIDE, OCUTRAX_GC_HIDE);  // hidden already: nothing to copy
    EXPECT_EQ(mismatches({}), "");
    // Back within the band of the hidden window's centre: the window comes back where it was,
    // drawn whole, and nothing is erased.
    redraw(415, 310);
    EXPECT_EQ(mismatches({{350, 260, 449, 339, W}}), "");
}

TEST_F(GazeWindow, ANegativeWidthIsABandAcrossTheFullRectangleAndHidingErasesAllOfIt) {
    initialize(-1, 50, 0, 0, {20, 0, 619, 479});
    redraw_gc_window(300, 200);
    redraw(100, 210);  // a band moves only up and down
    EXPECT_EQ(mismatches({{20, 175, 619, 184, B}, {20, 185, 619, 234, W}}), "");
    // Hidden at the band's own row the new rectangle would be the old one: all of it is erased
    // all the same.
    redraw(OCUTRAX_GC_HIDE, 210);
    EXPECT_EQ(mismatches({{20, 185, 619, 234, B}}), "");
}

TEST_F(GazeWindow, WindowsAtTheDisplaysEdgesAreClippedToIt) {
    initialize(100, 80, 0);
    redraw_gc_window(0, 0);
    redraw(width - 1, height - 1);  // a jump from one corner to the other
    EXPECT_EQ(mismatches({{0, 0, 49, 39, B}, {width - 51, height - 41, width - 1, height - 1, W}}),
              "");
    redraw(width + 200, height - 1);  // wholly off the display: nothing left to draw
    EXPECT_EQ(mismatches({{width - 51, height - 41, width - 1, height - 1, B}}), "");
    redraw(width + 30, height - 1);  // partly back
    EXPECT_EQ(mismatches({{width - 20, height - 41, width - 1, height - 1, W}}), "");
}

TEST_F(GazeWindow, ExtremeSizesAndPositionsDrawOnlyWhatLiesOnTheDisplay) {
    initialize(INT32_MAX, INT32_MAX, INT32_MAX, 0, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    redraw(INT32_MAX, INT32_MIN + 1);
    // The window's box lies far right of the display and far above it: nothing to draw, and
    // all of the full rectangle that the display shows is erased.
    EXPECT_EQ(mismatches({{0, 0, width - 1, height - 1, B}}), "");
    redraw(INT32_MAX, INT32_MIN + 1);  // the dead band holds it; still nothing on the display
    EXPECT_EQ(mismatches({}), "");
    initialize(INT32_MAX, INT32_MAX, 0, 1, {0, 0, 0, 0});
    redraw(0, 0);  // a window covering everything from x and y -(2^30) on
    EXPECT_EQ(mismatches({{0, 0, width - 1, height - 1, W}, {0, 0, 0, 0, Shows::marker}}), "");
    redraw(INT32_MIN + 1, INT32_MAX);
    EXPECT_EQ(mismatches({{0, 0, width - 1, height - 1, B}}), "");
}

TEST_F(GazeWindow, ATargetWindowOffTheScreensCornerIsDrawnOnlyWhereItIsOnTheScreen) {
    const pl::WindowId partly_off = make_target({-100, -50, 300, 250});
    initialize_gc_window(100, 80, pl::handle_of_bitmap(window_picture_),
                         pl::handle_of_bitmap(background_), pl::handle_of_window(partly_off), 0, 0,
                         399, 299, 0, 0);
    redraw_gc_window(120, 60);
    redraw(180, 60);  // window coordinates; the screen shows them 100 left and 50 up
    EXPECT_EQ(mismatches({{0, 0, 29, 49, B}, {30, 0, 129, 49, W}}, -100, -50), "");
    // Nothing beyond the target window's right and bottom edges.
    redraw(390, 290);
    EXPECT_EQ(mismatches({{30, 0, 129, 49, B}, {240, 200, 299, 249, W}}, -100, -50), "");
}

TEST_F(GazeWindow, MissingPicturesOrWindowCopyNothing) {
    initialize_gc_window(100, 80, nullptr, pl::handle_of_bitmap(background_),
                         pl::handle_of_window(target_), 0, 0, width - 1, height - 1, 0, 0);
    redraw_gc_window(400, 300);
    redraw(100, 100);
    EXPECT_EQ(mismatches({{350, 260, 449, 339, B}}), "");
    initialize_gc_window(100, 80, pl::handle_of_bitmap(window_picture_),
                         pl::handle_of_bitmap(background_), nullptr, 0, 0, width - 1, height - 1, 0,
                         0);
    redraw(400, 300);
    EXPECT_EQ(mismatches({}), "");
    // A picture selected into a context elsewhere cannot be copied from, as with any blit.
    const pl::DcId holder = pl::create_memory_dc();
    pl::select_object(holder, window_picture_);
    initialize(100, 80, 0);
    redraw_gc_window(400, 300);
    redraw(100, 100);
    EXPECT_EQ(mismatches({{350, 260, 449, 339, B}}), "");
    pl::delete_dc(holder);
}

}  // namespace
