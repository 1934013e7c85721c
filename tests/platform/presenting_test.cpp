// Presenting through the headless backend: the picture handed to the backend has the screen's
// colours in every depth, only what was drawn since the last present is copied, and nothing is
// shown before the display opens.
#include <gtest/gtest.h>

#include "platform/core/backend.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/messages.h"
#include "platform/palettes.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "scene.h"

namespace ocutrax::platform {
namespace {

class Presenting : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_windows();
        ASSERT_TRUE(set_screen_mode({96, 72, 32, 60.0}));
        ASSERT_TRUE(open_display_on(headless_backend()));
        dc = get_dc(no_window);
    }
    void TearDown() override {
        release_dc(no_window, dc);
        close_display();
    }
    // The number of pixels where the presented picture differs from the screen.
    static int differences() {
        ScreenMode m = screen_mode();
        int n = 0;
        for (int32_t y = 0; y < m.height; ++y) {
            for (int32_t x = 0; x < m.width; ++x) {
                n += presented_pixel(x, y) != screen_pixel(x, y);
            }
        }
        return n;
    }
    DcId dc = 0;
};

TEST_F(Presenting, EveryDepthShowsTheColoursOfTheScreen) {
    for (int bits : {8, 16, 24, 32}) {
        ASSERT_TRUE(set_screen_mode({96, 72, bits, 60.0}));
        release_dc(no_window, dc);
        dc = get_dc(no_window);
        scene::draw(dc, 96, 72);
        gdi_flush();
        EXPECT_EQ(last_present().changed, (Rect{0, 0, 96, 72})) << bits;
        EXPECT_EQ(differences(), 0) << bits;
    }
}

TEST_F(Presenting, OnlyWhatWasDrawnSinceTheLastPresentIsCopied) {
    scene::draw(dc, 96, 72);
    gdi_flush();
    const uint64_t presents = last_present().presents;
    gdi_flush();  // nothing drawn: nothing to show
    EXPECT_EQ(last_present().presents, presents);

    fill_rect(dc, {10, 12, 20, 16}, create_solid_brush(rgb(1, 2, 3)));
    set_pixel(dc, 40, 30, rgb(4, 5, 6));
    gdi_flush();
    EXPECT_EQ(last_present().changed, (Rect{10, 12, 41, 31}));
    EXPECT_EQ(differences(), 0);

    // A window's context lands at the window's place; drawing off the screen or into a memory
    // bitmap changes nothing that is shown.
    WindowId w = create_window({"w", {50, 40, 90, 70}, true, true, no_window, nullptr, false});
    DcId wdc = get_dc(w);
    fill_rect(wdc, {-5, -5, 3, 3}, create_solid_brush(rgb(7, 8, 9)));
    fill_rect(dc, {200, 200, 300, 300}, create_solid_brush(rgb(7, 8, 9)));
    DcId memory = create_memory_dc();
    fill_rect(memory, {0, 0, 1, 1}, create_solid_brush(rgb(7, 8, 9)));
    gdi_flush();
    EXPECT_EQ(last_present().changed, (Rect{50, 40, 53, 43}));
    EXPECT_EQ(differences(), 0);
    delete_dc(memory);
    release_dc(w, wdc);
}

TEST_F(Presenting, NewColoursOfThe8BitScreensPaletteShowEverywhere) {
    ASSERT_TRUE(set_screen_mode({32, 16, 8, 60.0}));
    release_dc(no_window, dc);
    dc = get_dc(no_window);
    std::vector<PaletteEntry> entries;
    system_palette_entries(0, 256, entries);
    entries[100] = {10, 200, 30, gdi::pc_nocollapse};
    ObjectId palette = create_palette(entries);
    ObjectId old = select_palette(dc, palette, false);
    realize_palette(dc);
    fill_rect(dc, {0, 0, 32, 16}, create_solid_brush(gdi::palette_index_flag | 100));
    gdi_flush();
    EXPECT_EQ(presented_pixel(5, 5), rgb(10, 200, 30));
    // The pixels keep their index, which shows another colour once the palette is realised.
    set_palette_entries(palette, 100, {{200, 10, 30, gdi::pc_nocollapse}});
    realize_palette(dc);
    gdi_flush();
    EXPECT_EQ(last_present().changed, (Rect{0, 0, 32, 16}));
    EXPECT_EQ(presented_pixel(5, 5), rgb(200, 10, 30));
    EXPECT_EQ(differences(), 0);
    select_palette(dc, old, false);
    delete_object(palette);
}

TEST_F(Presenting, NothingIsShownBeforeTheDisplayOpens) {
    close_display();
    EXPECT_FALSE(display_is_open());
    const uint64_t presents = last_present().presents;
    fill_rect(dc, {0, 0, 96, 72}, create_solid_brush(rgb(9, 9, 9)));
    gdi_flush();
    Message m;
    peek_message(m, {}, false);
    (void)retrace_in_progress();
    EXPECT_FALSE(display_is_open());
    EXPECT_EQ(last_present().presents, presents);

    ASSERT_TRUE(open_display());
    EXPECT_STREQ(display_name(), "headless");
    gdi_flush();
    EXPECT_EQ(last_present().changed, (Rect{0, 0, 96, 72}));
    EXPECT_EQ(differences(), 0);
}

}  // namespace
}  // namespace ocutrax::platform
