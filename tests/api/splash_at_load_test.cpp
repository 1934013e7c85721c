// The library's load, as a program linked against it meets it on the sdl backend under a virtual
// X server: before main the splash window is on the screen, centred, with the picture and the
// version, and main begins once it has gone, after its two seconds or at once on Escape.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "child_program.h"
#include "eventually.h"
#include "virtual_display.h"
// Last: Xlib's macros name nothing above.
#include "x_screen.h"

using namespace std::chrono_literals;

namespace {

constexpr char title[] = "Ocutrax Developer's Kit DLL";

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class SplashAtLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display.start("1024x768x24")) {
            GTEST_SKIP() << "no display, and Xvfb is not installed";
        }
        setenv("OCUTRAX_DISPLAY", "sdl", 1);
        ASSERT_TRUE(x.open());
    }
    void TearDown() override {
        if (program.joinable()) {
            program.join();
        }
    }

    // Starts the program; it runs until its load has let main begin and main has returned.
    void start() {
        setenv("OCUTRAX_TEST_START_MS", std::to_string(monotonic_ms()).c_str(), 1);
        program = std::thread(
            [this] { end = ocutrax_test::run_program(OCUTRAX_SPLASH_AT_LOAD_PROGRAM, {}, 30s); });
    }
    ocutrax_test::XScreen::Place splash() {
        ocutrax_test::XScreen::Place p;
        ocutrax_test::eventually([&] { return (p = x.find(title)).mapped; }, 10s);
        return p;
    }
    // The milliseconds from the start to main, as the program printed them (-1: none).
    long long until_main() {
        program.join();
        EXPECT_TRUE(end.exited) << end.output;
        EXPECT_EQ(end.status, 0) << end.output;
        const size_t at = end.output.find("main after ");
        return at == std::string::npos ? -1 : std::atoll(end.output.c_str() + at + 11);
    }

    ocutrax_test::VirtualDisplay display;
    ocutrax_test::XScreen x;
    std::thread program;
    ocutrax_test::ProgramEnd end;
};

TEST_F(SplashAtLoad, ShowsTheSplashBeforeMainUntilItsTwoSecondsHavePassed) {
    start();
    const ocutrax_test::XScreen::Place p = splash();
    ASSERT_NE(p.window, 0u) << "no splash window appeared";
    EXPECT_EQ(p.x, 312);
    EXPECT_EQ(p.y, 234);
    EXPECT_EQ(p.width, 401);
    EXPECT_EQ(p.height, 301);
    // A picture of many colours, with the version written in black on its light strip.
    std::set<uint32_t> colours;
    int black_on_strip = 0;
    ASSERT_TRUE(ocutrax_test::eventually([&] {
        const std::vector<uint32_t> shot = x.screenshot(312, 234, 400, 300);
        colours = std::set<uint32_t>(shot.begin(), shot.end());
        black_on_strip = 0;
        for (int y = 270; y < 290 && !shot.empty(); ++y) {
            for (int xx = 160; xx < 270; ++xx) {
                black_on_strip += shot[static_cast<size_t>(y * 400 + xx)] == 0;
            }
        }
        return colours.size() >= 12 && black_on_strip > 150;
    })) << colours.size()
        << " colours, " << black_on_strip << " black pixels on the strip";
    const long long ms = until_main();
    EXPECT_GE(ms, 1990) << end.output;
    EXPECT_NE(end.output.find("Version 2.10"), std::string::npos) << end.output;
    EXPECT_EQ(x.find(title).window, 0u) << "the splash outlived the load";
}

TEST_F(SplashAtLoad, EscapeClosesItAndMainBegins) {
    start();
    const ocutrax_test::XScreen::Place p = splash();
    ASSERT_NE(p.window, 0u) << "no splash window appeared";
    x.key(p.window, XK_Escape, true);
    EXPECT_GE(until_main(), 0) << end.output;
    EXPECT_EQ(x.find(title).window, 0u);
}

}  // namespace
