// The camera image display against the simulated tracker, end to end: in its camera image mode
// the tracker's pictures are requested, received, decoded and drawn one after another, the keys
// typed go to the tracker (Up raises its pupil threshold, Escape takes it back to the setup
// menu, which ends the display), and the break state ends it with the terminate code.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "camera/image_display.h"
#include "camera/image_hooks.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/handles.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "simulator_link.h"

namespace ocutrax::camera {
namespace {

using Bytes = std::vector<uint8_t>;

intptr_t queue_keys(platform::WindowId window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam) {
    process_key_messages(platform::handle_of_window(window), message, wparam, lparam);
    return 0;
}

// What the line hook saw: each whole image, set beside what the tracker sent, and the screen
// checked on the first line of the next (the picture before is on it then).
struct Seen {
    ocutrax_sim::Simulator* sim = nullptr;
    std::vector<Bytes> lines;
    int images = 0;
    int matching = 0;
    int shown = 0;
    std::optional<ocutrax_sim::CameraImage> last;
    // After this many images: keys typed, or the break state.
    int up_after = 1;
    int escape_after = 3;
    int break_after = 1000;
};
Seen seen;

// The colour the simulated tracker's grey palette gives a pixel value.
platform::Colour colour_of(uint8_t v) {
    if (v == 125) {
        return platform::rgb(40, 90, 255);
    }
    if (v == 126) {
        return platform::rgb(0, 255, 255);
    }
    if (v == 127) {
        return platform::rgb(0, 255, 0);
    }
    const auto grey = static_cast<uint8_t>(v * 255 / 124);
    return platform::rgb(grey, grey, grey);
}

int16_t watch_line(int16_t width, int16_t line, int16_t lines, const uint8_t* pixels) {
    if (line == 1 && seen.last) {
        // The picture before, three by three on the screen.
        const platform::Rect r = image_display_state().rect;
        bool same = true;
        for (const auto& [x, y] : {std::pair{0, 0}, {96, 80}, {191, 159}, {50, 120}, {150, 30}}) {
            const uint8_t v = seen.last->line_bytes[static_cast<size_t>(y)][static_cast<size_t>(x)];
            same = same &&
                   platform::screen_pixel(r.left + 3 * x + 1, r.top + 3 * y + 1) == colour_of(v);
        }
        seen.shown += same ? 1 : 0;
    }
    if (line == 1) {
        seen.lines.clear();
    }
    seen.lines.emplace_back(pixels, pixels + width);
    if (line != lines) {
        return 0;
    }
    ++seen.images;
    const ocutrax_sim::CameraState state = seen.sim->camera_state();
    if (state.last_image && state.last_image->line_bytes == seen.lines) {
        ++seen.matching;
    }
    seen.last = state.last_image;
    if (seen.images == seen.up_after) {
        platform::press_key(platform::vk::up);
        platform::release_key(platform::vk::up);
    }
    if (seen.images == seen.escape_after) {
        platform::press_key(platform::vk::escape);
    }
    if (seen.images == seen.break_after) {
        terminal_break(1);
    }
    return 0;
}

class ImageMode : public ocutrax_test::SimulatorLink {
  protected:
    void SetUp() override {
        SimulatorLink::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        platform::reset_windows();
        ASSERT_TRUE(platform::set_screen_mode({1024, 768, 32, 60.0}));
        window = platform::create_window(
            {"expt", {0, 0, 1024, 768}, true, true, platform::no_window, queue_keys, false});
        ASSERT_EQ(init_expt_graphics(platform::handle_of_window(window), nullptr), 0);
        ASSERT_EQ(ocutrax_start_setup(), 0);
        ASSERT_EQ(ocutrax_wait_for_mode_ready(2000), 1);
        ASSERT_EQ(ocutrax_send_keybutton(13, 0, 10), 0);  // Enter: the camera image
        ASSERT_TRUE(ocutrax_test::eventually([] { return (ocutrax_current_mode() & 0x20) != 0; }));
        seen = {};
        seen.sim = sim.get();
        set_line_hook(watch_line);
    }
    void TearDown() override {
        set_line_hook(nullptr);
        terminal_break(0);
        close_expt_graphics();
        SimulatorLink::TearDown();
    }
    platform::WindowId window = platform::no_window;
};

TEST_F(ImageMode, ShowsTheTrackersPicturesAndForwardsTheKeys) {
    EXPECT_EQ(image_mode_display(), 0);
    // Escape took the tracker back to its setup menu, which ended the display.
    EXPECT_EQ(ocutrax_current_mode() & 0x20, 0);
    EXPECT_GE(seen.images, 3);
    EXPECT_EQ(seen.matching, seen.images);   // every line decoded as the tracker coded it
    EXPECT_EQ(seen.shown, seen.images - 1);  // and each picture on the screen
    EXPECT_EQ(sim->camera_state().pupil_threshold, 56);  // Up, forwarded
    EXPECT_FALSE(image_display_state().active);
}

TEST_F(ImageMode, TheBreakStateEndsItWithTheTerminateCode) {
    seen.escape_after = 1000;
    seen.break_after = 2;
    EXPECT_EQ(image_mode_display(), OCUTRAX_KEY_TERMINATE);
    EXPECT_EQ(seen.images, 2);
    EXPECT_FALSE(image_display_state().active);
    EXPECT_NE(ocutrax_current_mode() & 0x20, 0);  // the tracker stays where it was
}

}  // namespace
}  // namespace ocutrax::camera
