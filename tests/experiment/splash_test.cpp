// The splash window: its place, its picture, and what it does on the sdl backend under a virtual
// X server (started when no display is named), seen as a person would see it, through
// screenshots of the X screen: the picture with the version on it, centred, with the library's
// icon, kept above other windows, closed by its time or at once by Escape typed into it. Under
// headless there is none, and its showing returns at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "eventually.h"
#include "experiment/splash.h"
#include "experiment/splash_picture.h"
#include "platform/library_icon.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "test_clock.h"
#include "timing/clock.h"
#include "virtual_display.h"
// Last: Xlib's macros name nothing above.
#include "x_screen.h"

namespace ocutrax::experiment {
namespace {

namespace pl = ocutrax::platform;

TEST(SplashPlacement, CentredOnTheDesktopOnePixelLargerThanThePicture) {
    struct Case {
        int32_t desktop_width, desktop_height;
        pl::Rect rect;
    } cases[] = {
        {1024, 768, {312, 234, 713, 535}},
        {1920, 1080, {760, 390, 1161, 691}},
        {1025, 769, {312, 234, 713, 535}},
        // A desktop smaller than the picture shows its middle, not a window far off to the
        // right.
        {300, 200, {-50, -50, 351, 251}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splash_placement(c.desktop_width, c.desktop_height, 400, 300), c.rect)
            << c.desktop_width << "x" << c.desktop_height;
    }
}

TEST(SplashPicture, IsFourHundredByThreeHundredInSixteenColoursWithALightStripForTheVersion) {
    const SplashPicture& p = splash_picture();
    ASSERT_EQ(p.width, 400);
    ASSERT_EQ(p.height, 300);
    ASSERT_EQ(p.pixels.size(), 200u * 300u);
    std::set<int> used;
    for (uint8_t two : p.pixels) {
        used.insert(two >> 4);
        used.insert(two & 15);
    }
    EXPECT_GE(used.size(), 12u);  // a picture, not a plain field
    // Behind the version, drawn in black at (160, 270), the picture is light.
    for (int32_t y = 268; y < 292; ++y) {
        for (int32_t x = 158; x < 300; ++x) {
            const uint8_t two = p.pixels[static_cast<size_t>(y) * 200 + static_cast<size_t>(x / 2)];
            const int index = x % 2 == 0 ? two >> 4 : two & 15;
            const int light =
                p.colours[index * 3] + p.colours[index * 3 + 1] + p.colours[index * 3 + 2];
            ASSERT_GT(light, 3 * 180) << x << "," << y;
        }
    }
}

TEST(SplashUnderHeadless, ThereIsNoneAndTheLoadGoesOnAtOnce) {
    setenv("OCUTRAX_DISPLAY", "headless", 1);
    pl::reset_windows();
    // A clock that never moves: a splash that waited for its time would never end.
    ocutrax_test::TestClock clock(0);
    show_splash();
    EXPECT_FALSE(create_splash());
    EXPECT_EQ(splash_window(), pl::no_window);
    EXPECT_EQ(pl::top_window(), pl::no_window);  // no window was made
}

class Splash : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display.start("1024x768x24")) {
            GTEST_SKIP() << "no display, and Xvfb is not installed";
        }
        setenv("OCUTRAX_DISPLAY", "sdl", 1);
        pl::reset_windows();
        ASSERT_TRUE(x.open());
    }
    void TearDown() override { remove_splash(); }

    ocutrax_test::XScreen::Place shown() { return x.find(splash_title); }
    bool gone() {
        return ocutrax_test::eventually([&] { return shown().window == 0; });
    }

    ocutrax_test::VirtualDisplay display;
    ocutrax_test::XScreen x;
};

TEST_F(Splash, ShowsThePictureAndTheVersionCentredOnTheScreenUntilItsTime) {
    ASSERT_TRUE(create_splash());
    pl::Rect r;
    ASSERT_TRUE(pl::window_rect(splash_window(), r));
    EXPECT_EQ(r, (pl::Rect{312, 234, 713, 535}));
    ocutrax_test::XScreen::Place p;
    ASSERT_TRUE(ocutrax_test::eventually([&] { return (p = shown()).mapped; }));
    EXPECT_EQ(p.x, 312);
    EXPECT_EQ(p.y, 234);
    EXPECT_EQ(p.width, 401);
    EXPECT_EQ(p.height, 301);
    // Its icon is the library's.
    const pl::LibraryIcon& icon = pl::library_icon();
    std::vector<uint32_t> expected_icon{static_cast<uint32_t>(icon.width),
                                        static_cast<uint32_t>(icon.height)};
    expected_icon.insert(expected_icon.end(), icon.pixels.begin(), icon.pixels.end());
    EXPECT_EQ(x.icon(p.window), expected_icon);

    // The screen shows the picture at the window's corner, pixel for pixel, except where the
    // version is written on it, in black.
    const SplashPicture& picture = splash_picture();
    std::vector<uint32_t> screen;
    auto differences = [&] {
        screen = x.screenshot(312, 234, 400, 300);
        int n = 0;
        for (int32_t y = 0; y < 300 && !screen.empty(); ++y) {
            for (int32_t xx = 0; xx < 400; ++xx) {
                if (xx >= 160 && xx < 270 && y >= 270 && y < 290) {
                    continue;
                }
                const uint8_t two =
                    picture.pixels[static_cast<size_t>(y) * 200 + static_cast<size_t>(xx / 2)];
                const int i = xx % 2 == 0 ? two >> 4 : two & 15;
                const uint32_t want = (uint32_t{picture.colours[i * 3]} << 16) |
                                      (uint32_t{picture.colours[i * 3 + 1]} << 8) |
                                      picture.colours[i * 3 + 2];
                n += screen[static_cast<size_t>(y) * 400 + static_cast<size_t>(xx)] != want;
            }
        }
        return screen.empty() ? -1 : n;
    };
    EXPECT_TRUE(ocutrax_test::eventually([&] { return differences() == 0; }))
        << differences() << " pixels differ";
    int black = 0;
    for (int32_t y = 270; y < 290; ++y) {
        for (int32_t xx = 160; xx < 270; ++xx) {
            black += screen[static_cast<size_t>(y) * 400 + static_cast<size_t>(xx)] == 0;
        }
    }
    EXPECT_GT(black, 150) << "the version is not written";

    // Held on a clock that moves 25 ms at each reading: it stays until 2000 ms have passed.
    ocutrax_test::TestClock clock(25'000);
    const uint32_t start = timing::milliseconds();
    hold_splash(start, splash_duration_ms);
    EXPECT_GE(timing::milliseconds() - start, splash_duration_ms);
    EXPECT_LT(timing::milliseconds() - start, splash_duration_ms + 200);
    EXPECT_NE(splash_window(), pl::no_window);
    EXPECT_TRUE(shown().mapped);
    remove_splash();
    EXPECT_EQ(splash_window(), pl::no_window);
    EXPECT_TRUE(gone());
}

TEST_F(Splash, EscapeTypedIntoItClosesItAtOnce) {
    ASSERT_TRUE(create_splash());
    ocutrax_test::XScreen::Place p;
    ASSERT_TRUE(ocutrax_test::eventually([&] { return (p = shown()).mapped; }));
    x.key(p.window, XK_Escape, true);
    // A clock that stands still while the key finds its way, so that only Escape can end the
    // holding; should it never arrive, the clock jumps past the time after ten seconds.
    ocutrax_test::TestClock clock(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    clock.on_reading([&](int64_t now_us) {
        if (now_us < 10'000'000 && std::chrono::steady_clock::now() > deadline) {
            clock.advance_ms(10'000);
        }
    });
    const uint32_t start = timing::milliseconds();
    hold_splash(start, splash_duration_ms);
    clock.on_reading(nullptr);
    EXPECT_LT(timing::milliseconds() - start, splash_duration_ms) << "closed by its time";
    EXPECT_EQ(splash_window(), pl::no_window);
    EXPECT_TRUE(gone());
}

TEST_F(Splash, AnotherWindowBroughtToTheTopIsPutBackUnderIt) {
    ASSERT_TRUE(create_splash());
    ocutrax_test::TestClock clock(25'000);
    pl::WindowId other = pl::no_window;
    std::vector<pl::WindowId> tops;
    clock.on_reading([&](int64_t now_us) {
        if (now_us >= 500'000 && other == pl::no_window) {
            other = pl::create_window(
                {"other", {0, 0, 200, 100}, true, true, pl::no_window, nullptr, false});
        }
        if (now_us >= 1'000'000) {
            tops.push_back(pl::top_window());
        }
    });
    hold_splash(timing::milliseconds(), splash_duration_ms);
    clock.on_reading(nullptr);
    ASSERT_NE(other, pl::no_window);
    ASSERT_FALSE(tops.empty());
    for (pl::WindowId top : tops) {
        EXPECT_EQ(top, splash_window());
    }
}

}  // namespace
}  // namespace ocutrax::experiment
