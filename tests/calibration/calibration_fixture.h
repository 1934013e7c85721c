// The calibration display's tests: a screen and an experiment window adopted on it, the hooks
// and colours put back after each test, and helpers that read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calibration/cal_display.h"
#include "display/graphics_environment.h"
#include "ocutrax/ocutrax.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/headless/headless.h"
#include "platform/notice.h"
#include "platform/screen.h"
#include "platform/types.h"
#include "platform/windows.h"

namespace ocutrax::calibration::test {

namespace pl = ocutrax::platform;

// The library's colours before any set_calibration_colors: the target and the background.
constexpr pl::Colour initial_target = pl::rgb(250, 250, 250);
constexpr pl::Colour initial_background = pl::rgb(90, 90, 90);
constexpr pl::Colour marker = pl::rgb(10, 200, 30);  // painted by the tests, never by the library

class CalibrationDisplay : public ::testing::Test {
  protected:
    void TearDown() override {
        set_setup_cal_display_hook(nullptr, 0);
        set_clear_cal_display_hook(nullptr, 0);
        set_erase_cal_target_hook(nullptr, 0);
        set_draw_cal_target_hook(nullptr, 0);
        set_exit_cal_display_hook(nullptr, 0);
        set_cal_sound_hook(nullptr, 0);
        set_record_abort_hide_hook(nullptr, 0);
        close_expt_graphics();
    }

    // A screen of the mode and an experiment window adopted on it (the whole screen by default).
    void open(pl::ScreenMode mode = {256, 192, 32, 60.0}, pl::Rect window = {}) {
        pl::reset_windows();
        ASSERT_TRUE(pl::set_screen_mode(mode));
        if (window.empty()) {
            window = {0, 0, mode.width, mode.height};
        }
        window_ = pl::create_window({"expt", window, true, true, pl::no_window, nullptr, false});
        ASSERT_EQ(init_expt_graphics(pl::handle_of_window(window_), nullptr), 0);
        pl::clear_notices();
        pl::headless::clear_played_sounds();
    }

    // Paints a rectangle of the screen (left..right-1, top..bottom-1) with a colour.
    static void paint(const pl::Rect& r, pl::Colour colour) {
        const pl::DcId dc = pl::get_dc(pl::no_window);
        const pl::ObjectId brush = pl::create_solid_brush(colour);
        pl::fill_rect(dc, r, brush);
        pl::delete_object(brush);
        pl::release_dc(pl::no_window, dc);
    }

    // The screen's pixels in a rectangle, row by row.
    static std::vector<pl::Colour> pixels(const pl::Rect& r) {
        std::vector<pl::Colour> out;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                out.push_back(pl::screen_pixel(x, y));
            }
        }
        return out;
    }

    // How many pixels of the rectangle are not the colour.
    static int other_than(const pl::Rect& r, pl::Colour colour) {
        int n = 0;
        for (pl::Colour c : pixels(r)) {
            n += c != colour;
        }
        return n;
    }

    // The smallest rectangle holding every pixel of the colour on the screen (empty: none).
    static pl::Rect extent_of(pl::Colour colour) {
        const pl::ScreenMode m = pl::screen_mode();
        pl::Rect r{m.width, m.height, 0, 0};
        for (int32_t y = 0; y < m.height; ++y) {
            for (int32_t x = 0; x < m.width; ++x) {
                if (pl::screen_pixel(x, y) == colour) {
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                         std::max(r.bottom, y + 1)};
                }
            }
        }
        return r.empty() ? pl::Rect{} : r;
    }

    pl::WindowId window_ = pl::no_window;
};

}  // namespace ocutrax::calibration::test
