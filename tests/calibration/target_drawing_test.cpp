// The calibration target drawn and erased pixel for pixel, in windows at and away from the
// screen's origin; the target's size and its bad values; nothing drawn outside the window.
#include "calibration_fixture.h"

namespace ocutrax::calibration::test {
namespace {

// The shapes the library is to draw, drawn by hand on the screen with the null pen.
void draw_by_hand(bool ellipse, const pl::Rect& box, pl::Colour colour) {
    const pl::DcId dc = pl::get_dc(pl::no_window);
    const pl::ObjectId brush = pl::create_solid_brush(colour);
    pl::select_object(dc, brush);
    pl::select_object(dc, pl::null_pen());
    if (ellipse) {
        pl::ellipse(dc, box.left, box.top, box.right, box.bottom);
    } else {
        pl::rectangle(dc, box.left, box.top, box.right, box.bottom);
    }
    pl::release_dc(pl::no_window, dc);
    pl::delete_object(brush);
}

TEST_F(CalibrationDisplay, TheSizeExampleIsDrawnAndErasedExactly) {
    // A window at the screen's origin, and one away from it: a target is given in screen
    // coordinates and lands at the same screen pixels in both.
    for (const pl::Rect window : {pl::Rect{0, 0, 256, 192}, pl::Rect{40, 30, 200, 180}}) {
        open({256, 192, 32, 60.0}, window);
        set_target_size(16, 5);
        EXPECT_EQ(target_radius(), 8);
        EXPECT_EQ(inner_radius(), 3);
        ASSERT_EQ(setup_cal_display(), 0);
        EXPECT_EQ(other_than(window, initial_background), 0) << "the window is cleared";

        // A marker around the target shows where the erase stops.
        paint({80, 80, 120, 120}, marker);
        draw_cal_target(100, 100);
        EXPECT_EQ(shown_target().x, 100);
        EXPECT_EQ(shown_target().y, 100);
        const std::vector<pl::Colour> drawn = pixels({80, 80, 120, 120});
        // Ellipse (92, 92, 109, 109), then the hole, Ellipse (97, 97, 104, 104).
        paint({80, 80, 120, 120}, marker);
        draw_by_hand(true, {92, 92, 109, 109}, initial_target);
        draw_by_hand(true, {97, 97, 104, 104}, initial_background);
        EXPECT_TRUE(drawn == pixels({80, 80, 120, 120}));
        // With the null pen the disc covers 92..107: the last column and row of the box stay.
        EXPECT_EQ(extent_of(initial_target), (pl::Rect{92, 92, 108, 108}));
        EXPECT_EQ(pl::screen_pixel(100, 100), initial_background);

        // Erased with Rectangle (90, 90, 110, 110): 90..108 in the background, the rest kept.
        paint({80, 80, 120, 120}, marker);
        draw_cal_target(100, 100);
        erase_cal_target();
        EXPECT_EQ(shown_target().x, no_target);
        EXPECT_EQ(other_than({90, 90, 109, 109}, initial_background), 0);
        EXPECT_EQ(other_than({80, 80, 120, 90}, marker), 0);
        EXPECT_EQ(other_than({109, 90, 120, 120}, marker), 0);
        EXPECT_EQ(other_than({80, 109, 109, 120}, marker), 0);
        EXPECT_EQ(other_than({80, 90, 90, 109}, marker), 0);
        // Erasing again does nothing: no target is shown.
        paint({80, 80, 120, 120}, marker);
        erase_cal_target();
        EXPECT_EQ(other_than({80, 80, 120, 120}, marker), 0);
        close_expt_graphics();
    }
}

TEST_F(CalibrationDisplay, BadSizesAreRefusedAndLeaveTheSizeAsItWas) {
    struct Case {
        uint16_t diameter, hole;
        int32_t radius, inner;  // after the call, from 10 and 2
    };
    for (const Case c :
         {Case{0, 0, 10, 2}, Case{16, 15, 10, 2}, Case{16, 16, 10, 2}, Case{40000, 2, 10, 2},
          Case{32768, 2, 10, 2}, Case{1, 0, 1, 0}, Case{15, 0, 8, 0}, Case{32767, 2, 16384, 1}}) {
        ASSERT_TRUE(set_target_size(20, 4));
        set_target_size(c.diameter, c.hole);
        EXPECT_EQ(target_radius(), c.radius) << c.diameter << " " << c.hole;
        EXPECT_EQ(inner_radius(), c.inner) << c.diameter << " " << c.hole;
    }
}

TEST_F(CalibrationDisplay, NothingIsDrawnOutsideTheWindow) {
    open({256, 192, 32, 60.0}, {20, 20, 120, 100});
    paint({0, 0, 256, 192}, marker);
    set_target_size(32767, 0);  // a target far larger than the screen
    ASSERT_EQ(setup_cal_display(), 0);
    draw_cal_target(30, 30);
    EXPECT_EQ(other_than({20, 20, 120, 100}, initial_target), 0);
    draw_cal_target(-32767, 32767);  // the far corners of the coordinates
    erase_cal_target();
    draw_cal_target(no_target, 50);  // no target: nothing drawn, nothing remembered
    EXPECT_EQ(shown_target().x, no_target);
    exit_cal_display();
    EXPECT_EQ(other_than({20, 20, 120, 100}, initial_background), 0);
    EXPECT_EQ(extent_of(initial_background), (pl::Rect{20, 20, 120, 100}));
    EXPECT_EQ(extent_of(initial_target), pl::Rect{});
    // The screen around the window was never touched.
    EXPECT_EQ(other_than({0, 0, 256, 20}, marker), 0);
    EXPECT_EQ(other_than({0, 100, 256, 192}, marker), 0);
    EXPECT_EQ(other_than({0, 20, 20, 100}, marker), 0);
    EXPECT_EQ(other_than({120, 20, 256, 100}, marker), 0);
}

TEST_F(CalibrationDisplay, WithoutAWindowTheWarningIsShownAndNothingIsDrawn) {
    pl::reset_windows();
    ASSERT_TRUE(pl::set_screen_mode({256, 192, 32, 60.0}));
    pl::clear_notices();
    paint({0, 0, 256, 192}, marker);
    EXPECT_EQ(setup_cal_display(), -1);
    const std::vector<pl::NoticeRecord> shown = pl::shown_notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "No valid calibration window.");
    EXPECT_EQ(shown[0].caption, "Calibration Error");
    EXPECT_EQ(shown[0].style, 0x2030u);  // task-modal, exclamation icon
    EXPECT_EQ(pl::played_alerts(), std::vector<uint32_t>{pl::alert_kind::exclamation});
    clear_cal_display();
    draw_cal_target(100, 100);
    erase_cal_target();
    exit_cal_display();
    EXPECT_EQ(other_than({0, 0, 256, 192}, marker), 0);
    EXPECT_EQ(shown_target().x, no_target);
    EXPECT_TRUE(library_draws());  // nothing else changed
}

}  // namespace
}  // namespace ocutrax::calibration::test
