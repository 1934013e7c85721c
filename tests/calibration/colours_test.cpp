// The calibration colours in each form, on a palette screen (where they take entries of the
// display palette) and on a true-colour screen, and the palette given back at the end.
#include <algorithm>

#include "calibration_fixture.h"
#include "display/display_palette.h"
#include "platform/palettes.h"
#include "platform/system_colours.h"

namespace ocutrax::calibration::test {
namespace {

struct ColourCase {
    const char* form;
    uint32_t target;      // as given to set_calibration_colors
    pl::Colour expected;  // what the target's pixels show
};

// The forms, with a palette-relative background throughout. Static palette entry 3 is dark
// yellow on both screens (the display palette keeps the static colours in place; a true-colour
// screen draws palette positions from the default palette, the static colours).
const ColourCase colour_cases[] = {
    {"plain", 0x00204080, pl::rgb(0x80, 0x40, 0x20)},
    {"palette-relative", 0x02105020, pl::rgb(0x20, 0x50, 0x10)},
    {"unknown marker bits", 0x7C204080, pl::rgb(0x80, 0x40, 0x20)},
    {"system colour 13", 0x8000000D, pl::rgb(0, 120, 215)},
    {"palette entry 3", 0x01000003, pl::rgb(128, 128, 0)},
};

TEST_F(CalibrationDisplay, EachColourFormDrawsTheTargetInItsColourOnBothKindsOfScreen) {
    constexpr pl::Colour background = pl::rgb(30, 60, 90);
    for (const int bits : {8, 32}) {
        for (const ColourCase& c : colour_cases) {
            open({256, 192, bits, 60.0});
            set_calibration_colors(c.target, 0x025A3C1E);
            ASSERT_EQ(setup_cal_display(), 0);
            EXPECT_EQ(pl::screen_pixel(5, 5), background) << c.form << ", " << bits << " bits";
            draw_cal_target(100, 100);
            EXPECT_EQ(pl::screen_pixel(94, 100), c.expected) << c.form << ", " << bits << " bits";
            EXPECT_EQ(pl::screen_pixel(100, 100), background) << c.form << ", " << bits;
            const display::DisplayPalette& p = display::display_palette();
            if (bits == 8) {
                // Laid into the display palette: the background in an entry of its own, the
                // target in its own or in the entry it was given.
                ASSERT_TRUE(p.built) << c.form;
                EXPECT_FALSE(p.background.index_given);
                const auto& e = p.working.entries[static_cast<size_t>(p.background.index)];
                EXPECT_EQ(pl::rgb(e.red, e.green, e.blue), background);
                const auto& t = p.working.entries[static_cast<size_t>(p.target.index)];
                EXPECT_EQ(pl::rgb(t.red, t.green, t.blue), c.expected) << c.form;
                EXPECT_EQ(p.target.index_given, (c.target & 0x01000000) != 0) << c.form;
            } else {
                EXPECT_FALSE(p.built) << "a true-colour screen has no display palette";
            }
            exit_cal_display();
            EXPECT_FALSE(p.built);
            close_expt_graphics();
        }
    }
}

TEST_F(CalibrationDisplay, ASystemColourIsTakenAsItIsWhenTheColoursAreSet) {
    open();
    ASSERT_TRUE(pl::set_system_colour(5, pl::rgb(1, 2, 3)));
    set_calibration_colors(0x80000005, 0x00000000);
    ASSERT_TRUE(pl::set_system_colour(5, pl::rgb(200, 100, 50)));
    ASSERT_EQ(setup_cal_display(), 0);
    draw_cal_target(100, 100);
    EXPECT_EQ(pl::screen_pixel(94, 100), pl::rgb(1, 2, 3));
    // A number without a system colour is black, as the system answers.
    set_calibration_colors(0x800000FF, 0x00FFFFFF);
    setup_cal_display();
    draw_cal_target(100, 100);
    EXPECT_EQ(pl::screen_pixel(94, 100), pl::rgb(0, 0, 0));
    EXPECT_EQ(pl::screen_pixel(5, 5), pl::rgb(255, 255, 255));
}

TEST_F(CalibrationDisplay, AGivenPaletteEntryIsLeftOutOfTheCameraImageRanges) {
    open({256, 192, 8, 60.0});
    set_calibration_colors(0x01000064, 0x00404040);  // the target at entry 100
    ASSERT_EQ(setup_cal_display(), 0);
    const display::DisplayPalette& p = display::display_palette();
    EXPECT_EQ(p.target.index, 100);
    int image_entries = 0;
    for (const display::ImageRange& r : p.image_ranges) {
        EXPECT_FALSE(r.count > 0 && r.start <= 100 && 100 < r.start + r.count)
            << "range " << r.start << " + " << r.count;
        EXPECT_FALSE(r.count > 0 && r.start <= p.background.index &&
                     p.background.index < r.start + r.count);
        image_entries += r.count;
    }
    EXPECT_EQ(image_entries, 130);
    // The screen's palette is given back when the display ends.
    std::vector<pl::PaletteEntry> during;
    pl::system_palette_entries(0, 256, during);
    exit_cal_display();
    std::vector<pl::PaletteEntry> after;
    pl::system_palette_entries(0, 256, after);
    EXPECT_TRUE(after ==
                std::vector<pl::PaletteEntry>(p.saved_system.begin(), p.saved_system.end()));
    EXPECT_FALSE(during == after);
}

}  // namespace
}  // namespace ocutrax::calibration::test
