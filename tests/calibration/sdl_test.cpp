// The calibration display through the sdl backend (under a virtual X server started when no
// display is named): the same target shows the same pixels as through the headless backend,
// and the library's own sounds come out of SDL as they are (its disk driver writes what it
// plays to a file).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "calibration/cal_sounds.h"
#include "calibration/default_sounds.h"
#include "calibration_fixture.h"
#include "disk_audio.h"
#include "platform/core/backend.h"
#include "platform/display.h"
#include "virtual_display.h"

#ifdef OCUTRAX_HAVE_SDL
#include "platform/sdl/sdl_backend.h"

namespace ocutrax::calibration::test {
namespace {

class CalibrationThroughSdl : public CalibrationDisplay {
  protected:
    void SetUp() override {
        if (!display.start()) {
            GTEST_SKIP() << "no display, and Xvfb is not installed";
        }
        setenv("OCUTRAX_DISPLAY", "sdl", 1);
        setenv("OCUTRAX_SDL_WINDOWED", "1", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    }
    void TearDown() override {
        CalibrationDisplay::TearDown();
        std::remove(audio.c_str());
    }

    // A target drawn and a moved one erased, on a screen of the depth.
    void draw_scene(int bits) {
        open({160, 120, bits, 60.0});
        set_calibration_colors(0x00FF8040, 0x00203040);
        set_target_size(16, 5);
        ASSERT_EQ(setup_cal_display(), 0);
        draw_cal_target(30, 40);
        erase_cal_target();
        draw_cal_target(100, 100);
    }

    ocutrax_test::VirtualDisplay display;
    const std::string audio = "/tmp/ocutrax_cal_audio_" + std::to_string(getpid()) + ".raw";
};

TEST_F(CalibrationThroughSdl, TheTargetShowsTheSamePixelsAsThroughTheHeadlessBackend) {
    for (const int bits : {8, 32}) {
        // Headless first: what it was handed to show.
        ASSERT_TRUE(pl::open_display_on(pl::headless_backend()));
        draw_scene(bits);
        ASSERT_STREQ(pl::display_name(), "headless");
        std::vector<pl::Colour> headless;
        for (int32_t y = 0; y < 120; ++y) {
            for (int32_t x = 0; x < 160; ++x) {
                headless.push_back(pl::presented_pixel(x, y));
            }
        }
        EXPECT_EQ(headless[100 * 160 + 94], pl::rgb(0x40, 0x80, 0xFF)) << bits;
        close_expt_graphics();

        // Then the experiment window adopted with the sdl backend, which it opens.
        draw_scene(bits);
        ASSERT_STREQ(pl::display_name(), "sdl");
        std::vector<uint32_t> raw;
        int32_t w = 0;
        int32_t h = 0;
        ASSERT_TRUE(pl::sdl::read_window_pixels(raw, w, h));
        ASSERT_EQ(w, 160);
        ASSERT_EQ(h, 120);
        int differing = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            const uint32_t p = raw[i];
            differing += pl::rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p)) != headless[i];
        }
        EXPECT_EQ(differing, 0) << bits << " bits";
        close_expt_graphics();
    }
}

TEST_F(CalibrationThroughSdl, TheLibrarysOwnSoundsArePlayedAsTheyAre) {
    open({160, 120, 32, 60.0});
    ASSERT_STREQ(pl::display_name(), "sdl");
    for (const auto& [code, resource] :
         {std::pair{sound_code::calibration_target, 123}, std::pair{sound_code::drift_success, 124},
          std::pair{sound_code::calibration_error, 125}}) {
        std::remove(audio.c_str());
        cal_sound(code);
        EXPECT_TRUE(pl::played_alerts().empty()) << "played, not beeped instead";
        std::ifstream in(audio, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        const std::span<const int16_t> expected = default_sound(resource);
        ASSERT_GE(bytes.size(), expected.size() * 2) << resource;
        std::vector<int16_t> written(bytes.size() / 2);
        std::memcpy(written.data(), bytes.data(), written.size() * 2);
        EXPECT_TRUE(ocutrax_test::played_alone<int16_t>(written, expected)) << resource;
    }
}

}  // namespace
}  // namespace ocutrax::calibration::test

#endif  // OCUTRAX_HAVE_SDL
