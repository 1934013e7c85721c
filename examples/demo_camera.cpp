// The camera image step of the demo: the tracker is taken into its setup menu and on into the
// camera image mode with the Enter key, as an operator would, and image_mode_display shows the
// simulated eye's camera image in the experiment window for about two seconds. On the way the
// demo types Up three times (forwarded to the tracker, which raises its pupil threshold; the
// title shows it), saves a picture of the window, and ends with Escape, which takes the tracker
// back to its setup menu and so ends the display.
#include <cstdint>
#include <cstdio>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

struct Progress {
    ocutrax_window window = nullptr;
    std::string picture;
    int images = 0;
    int16_t width = 0;
    int16_t lines = 0;
    bool saved = false;
};
Progress progress;

constexpr int images_shown = 60;  // about two seconds at the tracker's 30 a second

void type_key(uint32_t virtual_key) {
    platform_press_key(virtual_key);
    platform_release_key(virtual_key);
}

// Watches the lines go by without drawing them itself (0: the library draws them too).
int16_t watch_line(int16_t width, int16_t line, int16_t lines, const uint8_t*) {
    if (line == 1 && progress.images == images_shown - 1 && !progress.saved) {
        // The image before is on the screen now.
        progress.saved = platform_save_picture(progress.window, progress.picture.c_str()) == 0;
    }
    if (line != lines) {
        return 0;
    }
    ++progress.images;
    progress.width = width;
    progress.lines = lines;
    if (progress.images == 10) {
        type_key(VK_UP);
        type_key(VK_UP);
        type_key(VK_UP);
    }
    if (progress.images == images_shown) {
        type_key(VK_ESCAPE);
    }
    return 0;
}

}  // namespace

void show_camera_image(const std::string& directory) {
    progress = {};
    progress.picture = directory + "/demo-camera.png";
    platform_set_screen_mode(1024, 768, 32, 60.0);
    progress.window = platform_create_window("Ocutrax demo", 0, 0, 1024, 768, queue_keys);
    if (progress.window == nullptr || init_expt_graphics(progress.window, nullptr) != 0) {
        std::printf("cannot make the experiment window for the camera image\n");
        return;
    }
    ocutrax_start_setup();
    ocutrax_wait_for_mode_ready(2000);
    ocutrax_send_keybutton(13, 0, 10);  // Enter in the setup menu: the camera image
    const uint32_t wait_start = current_time();
    while ((ocutrax_current_mode() & 0x0020) == 0 && current_time() - wait_start < 2000) {
    }
    set_draw_image_line_hook(watch_line, 0);
    const uint32_t start = current_time();
    const int16_t result = image_mode_display();
    const uint32_t elapsed = current_time() - start;
    set_draw_image_line_hook(nullptr, 0);
    std::printf(
        "camera image: %d pictures of %d x %d from the tracker in %u ms (%.0f a second), result "
        "%d; the tracker's mode word is 0x%04X after Escape\n",
        progress.images, progress.width, progress.lines, elapsed,
        elapsed > 0 ? 1000.0 * progress.images / elapsed : 0.0, result,
        static_cast<unsigned>(ocutrax_current_mode()));
    std::printf("camera image saved to %s: %s\n", progress.picture.c_str(),
                progress.saved ? "done" : "failed");
    set_offline_mode();
    close_expt_graphics();
    platform_destroy_window(progress.window);
}
