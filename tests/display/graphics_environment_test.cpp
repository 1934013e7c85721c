// The graphics environment: adopting the window, the display description and its refresh
// measurement, clearing, and the display palette's layout.

#include <gtest/gtest.h>

#include <cmath>

#include "display/display_information.h"
#include "display/display_palette.h"
#include "display/graphics_environment.h"
#include "display/palette_record.h"
#include "input/break_state.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/display.h"
#include "platform/handles.h"
#include "platform/palettes.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::display {
namespace {

// Gives each test a simulated 64 by 48 screen of 32 bits at 60 Hz with no windows on it. Tests
// that need a palette switch to 8 bits themselves, before they open the graphics.
class Environment : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::reset_windows();
        ASSERT_TRUE(platform::set_screen_mode({64, 48, 32, 60.0}));
    }
    // Closes after every test, including those that never opened the graphics, so no adopted
    // window or open display carries over to the next one.
    void TearDown() override { close_expt_graphics(); }
    // The flag after visible is its opposite, so make_window(false) gives a window that is both
    // hidden and disabled, and opening the graphics has to undo both.
    ocutrax_window make_window(bool visible = true) {
        return platform::handle_of_window(platform::create_window(
            {"expt", {0, 0, 64, 48}, visible, !visible, platform::no_window, nullptr, false}));
    }
};

TEST_F(Environment, TheWindowContextExistsOnlyWhileTheEnvironmentIsOpen) {
    // Before the environment opens there is no context to give back, hence -2; the same call
    // returns 0 further down for a real one.
    EXPECT_EQ(release_window_dc(nullptr), -2);
    EXPECT_EQ(get_window_dc(), nullptr);
    EXPECT_FALSE(platform::display_is_open());
    ocutrax_window w = make_window(false);  // hidden and disabled: brought forward
    display_information info{};
    ASSERT_EQ(init_expt_graphics(w, &info), 0);
    EXPECT_TRUE(platform::is_visible(platform::window_of(w)));
    EXPECT_TRUE(platform::is_enabled(platform::window_of(w)));
    EXPECT_EQ(experiment_window(), platform::window_of(w));
    EXPECT_EQ(info.width, 64);
    // The right edge is the last pixel inside the screen, 64 - 1 = 63, not the width.
    EXPECT_EQ(info.right, 63);
    EXPECT_EQ(info.bits_per_pixel, 32);
    EXPECT_EQ(info.palette_size, 0);
    EXPECT_EQ(info.reserved_one, 1);
    EXPECT_EQ(info.windows_version, 2);  // NT 10.0
    EXPECT_NE(get_window_dc(), nullptr);
    EXPECT_EQ(release_window_dc(get_window_dc()), 0);
    EXPECT_EQ(input::break_flag(), 0);
    EXPECT_TRUE(platform::display_is_open());  // the display opens with the window, not before
    close_expt_graphics();
    EXPECT_FALSE(platform::display_is_open());
    EXPECT_EQ(get_window_dc(), nullptr);
    EXPECT_EQ(experiment_window(), platform::no_window);
    // Closing raises both flags, so code still waiting on a break or in a calibration sees that it
    // has to stop.
    EXPECT_EQ(input::break_flag(), 1);
    EXPECT_EQ(input::calibration_exit_flag(), 1);
}

TEST_F(Environment, ABadWindowLeavesTheEarlierEnvironment) {
    ocutrax_window w = make_window();
    ASSERT_EQ(init_expt_graphics(w, nullptr), 0);
    // Lowered first, so that the 1 checked below can only come from the failed call.
    input::clear_calibration_exit();
    // No window has the id 777. The failure must leave the earlier window adopted, not half
    // replace it.
    EXPECT_EQ(init_expt_graphics(platform::handle_of_window(777), nullptr), -1);
    EXPECT_EQ(input::calibration_exit_flag(), 1);
    EXPECT_EQ(experiment_window(), platform::window_of(w));
    // None given and none in front: -1 too.
    platform::reset_windows();
    EXPECT_EQ(init_expt_graphics(nullptr, nullptr), -1);
}

TEST_F(Environment, InformationWithoutARecordUpdatesTheLibrarysCopy) {
    // The size and depth differ from the fixture's, so values left from an earlier description
    // would fail the checks.
    ASSERT_TRUE(platform::set_screen_mode({80, 60, 8, 60.0}));
    get_display_information(nullptr);
    const display_information& info = current_display_information();
    EXPECT_EQ(info.width, 80);
    EXPECT_EQ(info.bottom, 59);
    EXPECT_EQ(info.bits_per_pixel, 8);
    EXPECT_EQ(info.palette_size, 256);
    EXPECT_EQ(info.palette_reserved, 20);
}

// The first argument tells the NT line from the others: outside it the result is 0 whatever the
// numbers are. Within it 4.0, 5.0 and 5.1 give 1, 2 and 3.
TEST(DisplayInformation, WindowsVersion) {
    EXPECT_EQ(windows_version_of(true, 5, 1), 3);
    EXPECT_EQ(windows_version_of(true, 5, 0), 2);
    EXPECT_EQ(windows_version_of(true, 4, 0), 1);
    EXPECT_EQ(windows_version_of(false, 4, 10), 0);
}

// Measures with a fake source in place of the retrace, so the limit of 50 and the number of
// readings can be checked exactly. The second argument is the rate to fall back on.
TEST(DisplayInformation, RefreshBelowFiftyFallsBackAndDisablesTheRetrace) {
    int calls = 0;
    EXPECT_FLOAT_EQ(measure_refresh(
                        [&] {
                            ++calls;
                            return 49.9f;
                        },
                        75),
                    75.0f);
    // A source that stays too slow is read 51 times before the fallback of 75 is used, whereas one
    // at exactly 50 is accepted after 5 readings.
    EXPECT_EQ(calls, 51);
    EXPECT_FALSE(retrace_available());
    // While the retrace is marked unavailable this answers 0. The mark is shared state that the
    // next good measurement sets again.
    EXPECT_EQ(in_vertical_retrace(), 0);
    calls = 0;
    EXPECT_FLOAT_EQ(measure_refresh(
                        [&] {
                            ++calls;
                            return 50.0f;
                        },
                        75),
                    50.0f);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(retrace_available());
    // The best of the measurements wins.
    float rates[] = {0.0f, 60.2f, 59.9f, 61.0f, 60.0f, 60.1f};
    int i = 0;
    // The leading 0.0 does not spoil the result, and 61.0 wins although it is neither first nor
    // last. The array holds six values, so the measurement must be over by the sixth reading.
    EXPECT_FLOAT_EQ(measure_refresh([&] { return rates[i++]; }, 60), 61.0f);
}

TEST(DisplayInformation, TheRefreshIsMeasuredFromTheRetrace) {
    // The simulated retrace runs on the wall clock, so a measurement on a busy machine can be
    // thrown off by a thread that is preempted at the wrong moment; a few tries keep the test
    // about the measurement, not about the machine's load.
    for (double hz : {60.0, 100.0}) {
        ASSERT_TRUE(platform::set_screen_mode({64, 48, 32, hz}));
        display_information info{};
        for (int attempt = 0; attempt < 3; ++attempt) {
            get_display_information(&info);
            // The tolerance is 4 percent, which is 2.4 at 60 Hz and 4 at 100 Hz. A good attempt
            // ends the loop; otherwise the check after it judges the third.
            if (std::abs(info.refresh_rate - hz) <= hz * 0.04) {
                break;
            }
        }
        EXPECT_NEAR(info.refresh_rate, hz, hz * 0.04) << hz;
        EXPECT_TRUE(retrace_available());
    }
}

TEST_F(Environment, ClearWithNoWindowCoversTheWholeScreen) {
    // The graphics are never opened in this test: clearing needs no adopted window.
    get_display_information(nullptr);
    clear_window(nullptr, platform::rgb(0, 200, 0));
    EXPECT_EQ(platform::screen_pixel(0, 0), platform::rgb(0, 200, 0));
    EXPECT_EQ(platform::screen_pixel(63, 47), platform::rgb(0, 200, 0));
    // A window's rectangle, right and bottom edges included, and nothing beyond it.
    platform::WindowId w = platform::create_window(
        {"w", {0, 0, 16, 16}, true, true, platform::no_window, nullptr, false});
    clear_window(platform::handle_of_window(w), platform::rgb(200, 0, 0));
    EXPECT_EQ(platform::screen_pixel(0, 0), platform::rgb(200, 0, 0));
    EXPECT_EQ(platform::screen_pixel(15, 15), platform::rgb(200, 0, 0));
    // The window covers pixels 0 to 15, so column 16 must keep the green of the first clear.
    EXPECT_EQ(platform::screen_pixel(16, 15), platform::rgb(0, 200, 0));
}

TEST(Palettes, PaletteIndexColoursGiveTheirIndexUntouched) {
    PaletteRecord r;
    PaletteRecord before = r;
    // The high byte 01 marks the colour as a palette index, and the low byte 0x37 is that index.
    // It is returned as it is, without an entry being claimed in the record.
    EXPECT_EQ(allocate_palette_color(&r, 0x01000037, true), 0x37);
    EXPECT_EQ(r.used, before.used);
    EXPECT_EQ(allocate_palette_color(nullptr, 0, true), -1);
}

TEST(Palettes, ColoursGoToTheNearestFreeEntryOnce) {
    PaletteRecord r;
    r.entries[50] = {100, 100, 100, 0};
    r.entries[60] = {101, 100, 100, 0};
    // Entry 60 matches exactly and entry 50 is one step of red away, so the order in which they
    // are handed out shows the search by distance.
    EXPECT_EQ(allocate_palette_color(&r, platform::rgb(101, 100, 100), false), 60);
    EXPECT_EQ(r.entries[60].flags, platform::gdi::pc_reserved);
    // 60 is taken now: the next nearest.
    EXPECT_EQ(allocate_palette_color(&r, platform::rgb(101, 100, 100), false), 50);
    // Static search finds an exact static colour first.
    r.entries[3] = {7, 8, 9, 0};
    // Entry 3 lies below the free range of 10 to 245, so it can only be found when the last
    // argument asks for the static colours too.
    EXPECT_EQ(allocate_palette_color(&r, platform::rgb(7, 8, 9), true), 3);
}

TEST(Palettes, FillIsClippedToTheFreeRange) {
    PaletteRecord r;
    platform::PaletteEntry colours[8];
    for (uint8_t i = 0; i < 8; ++i) {
        colours[i] = {i, i, i, 0};
    }
    // Five colours from 7 would fill 7 to 11. The first three fall below 10 and are dropped, not
    // shifted, so entry 10 gets colour 3 and entry 11 gets colour 4.
    fill_palette_range(r, 7, 5, colours);  // 7..9 below the free range
    EXPECT_FALSE(r.used[9]);
    EXPECT_TRUE(r.used[10]);
    EXPECT_EQ(r.entries[10].red, 3);
    EXPECT_EQ(r.entries[11].red, 4);
    EXPECT_FALSE(r.used[12]);
    // Eight colours from 243 would reach 250; those past 245 are dropped.
    fill_palette_range(r, 243, 8, colours);
    EXPECT_TRUE(r.used[245]);
    EXPECT_FALSE(r.used[246]);
}

TEST(Palettes, ImageRangeLayouts) {
    // Each range is a start and a count, and in every case the counts add up to 130. For 100 and
    // 200, entries 11 to 99 give 89 and 101 to 141 give the other 41, so the target's entry is
    // skipped. For 30 and 40, the nine entries 31 to 39 are passed over and the second range
    // starts at 41 with 111.
    struct Case {
        int target, background;
        std::array<ImageRange, 3> expected;
    } cases[] = {
        {5, 8, {{{11, 130}, {0, 0}, {0, 0}}}},    // both at or below 10: one range above
        {11, 10, {{{12, 130}, {0, 0}, {0, 0}}}},  // the initial indices
        {100, 200, {{{11, 89}, {101, 41}, {0, 0}}}},
        {30, 40, {{{11, 19}, {41, 111}, {0, 0}}}},  // 5 between is too few
        {245, 250, {{{11, 130}, {0, 0}, {0, 0}}}},
    };
    for (const auto& c : cases) {
        std::array<ImageRange, 3> r{};
        lay_out_image_ranges(c.target, c.background, r);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(r[k].count, c.expected[k].count)
                << c.target << "," << c.background << " " << k;
            // An empty range has no meaningful start, so only its count is compared.
            if (c.expected[k].count > 0) {
                EXPECT_EQ(r[k].start, c.expected[k].start) << c.target << "," << c.background;
            }
        }
    }
}

TEST_F(Environment, TheDisplayPaletteOnAnEightBitScreen) {
    // The mode has to be set before the graphics open, because a 32-bit screen has no palette to
    // map.
    ASSERT_TRUE(platform::set_screen_mode({64, 48, 8, 60.0}));
    ASSERT_EQ(init_expt_graphics(make_window(), nullptr), 0);
    EXPECT_EQ(map_display_palette(), 0);
    DisplayPalette& p = display_palette();
    // Target and background colours found their own free entries.
    EXPECT_GE(p.target.index, 10);
    EXPECT_LE(p.target.index, 245);
    const auto& t = p.working.entries[static_cast<size_t>(p.target.index)];
    EXPECT_EQ(platform::rgb(t.red, t.green, t.blue), platform::rgb(250, 250, 250));
    // Every image colour is made the same, so whichever one lands on the first image entry, the
    // read below must find 1 and 3.
    for (auto& c : p.image_colors) {
        c = {1, 2, 3, 0};
    }
    platform::ObjectId palette = update_display_palette();
    ASSERT_NE(palette, 0u);
    std::vector<platform::PaletteEntry> got;
    platform::get_palette_entries(palette, p.image_ranges[0].start, 1, got);
    EXPECT_EQ(got[0].red, 1);
    EXPECT_EQ(got[0].blue, 3);
    std::vector<platform::PaletteEntry> before;
    // Taken while the display palette is still in use, to show that restoring leaves system entry
    // 0 as it was.
    platform::system_palette_entries(0, 256, before);
    restore_system_palette();
    EXPECT_FALSE(p.built);
    std::vector<platform::PaletteEntry> after;
    platform::system_palette_entries(0, 256, after);
    EXPECT_EQ(after[0], before[0]);
}

TEST_F(Environment, NoPaletteDeviceNoDisplayPalette) {
    // The fixture's 32-bit screen has no palette, so mapping and capturing both fail with -1.
    EXPECT_EQ(map_display_palette(), -1);
    EXPECT_EQ(capture_system_palette(nullptr), -1);
}

}  // namespace
}  // namespace ocutrax::display
