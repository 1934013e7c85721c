// The calibration display through the shared library, as an experiment program with its own
// target loop uses it: a hook set through the C interface sees the window's context and moves
// the target, and the target is drawn and erased where the hook put it.
#include <gtest/gtest.h>

#include "ocutrax/ocutrax.h"

namespace {

int seen_context = 0;

int16_t move_right(ocutrax_dc dc, int16_t* x, int16_t* y) {
    seen_context += dc != nullptr;
    *x = static_cast<int16_t>(*x + 20);
    (void)y;
    return 0;
}

TEST(CalibrationDisplay, AProgramsOwnLoopDrawsThroughTheExportedSteps) {
    ASSERT_EQ(platform_set_screen_mode(200, 150, 32, 60.0), 0);
    ocutrax_window window = platform_create_window("expt", 0, 0, 200, 150, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ocutrax_setup_cal_display(), -1);  // no experiment window yet
    ASSERT_EQ(init_expt_graphics(window, nullptr), 0);
    set_calibration_colors(0x000000FF, 0x00FF0000);  // a red target on blue
    set_target_size(10, 0);
    EXPECT_EQ(set_draw_cal_target_hook(move_right, 12345), 0);
    ASSERT_EQ(ocutrax_setup_cal_display(), 0);
    ocutrax_draw_cal_target(50, 60);
    EXPECT_EQ(seen_context, 1);
    ocutrax_dc dc = platform_get_dc(window);
    EXPECT_EQ(platform_get_pixel(dc, 70, 60), 0x000000FFu);
    EXPECT_EQ(platform_get_pixel(dc, 50, 60), 0x00FF0000u);
    ocutrax_erase_cal_target();
    EXPECT_EQ(platform_get_pixel(dc, 70, 60), 0x00FF0000u);
    ocutrax_cal_sound(OCUTRAX_SOUND_CAL_TARGET);
    ocutrax_exit_cal_display();
    platform_release_dc(window, dc);
    EXPECT_EQ(set_draw_cal_target_hook(nullptr, 0), 0);
    close_expt_graphics();
    platform_destroy_window(window);
}

}  // namespace
