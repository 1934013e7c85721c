// The demo's calibration step: the experiment program's own small target loop over the
// calibration display's steps (the library's setup routine runs the same steps for it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

// Where the sounds went: the sdl backend plays them, the headless one (no display) records them.
// OCUTRAX_DISPLAY chooses, and "auto" (or nothing) takes sdl when a display is named.
const char* where_sounds_go() {
    const char* chosen = std::getenv("OCUTRAX_DISPLAY");
    const bool automatic = chosen == nullptr || std::strcmp(chosen, "auto") == 0;
    const bool display_named = std::getenv("DISPLAY") != nullptr ||
                               std::getenv("WAYLAND_DISPLAY") != nullptr ||
                               std::getenv("SDL_VIDEODRIVER") != nullptr;
    const bool sdl =
        (chosen != nullptr && std::strcmp(chosen, "sdl") == 0) || (automatic && display_named);
    return sdl ? "played on the audio device"
               : "recorded by the headless backend, as nobody is there to hear it";
}

}  // namespace

void show_calibration(const std::string& pictures) {
    ocutrax_window window = platform_create_window("Ocutrax calibration", 0, 0, 1024, 768, nullptr);
    if (window == nullptr || init_expt_graphics(window, nullptr) != 0) {
        std::printf("calibration: cannot adopt the experiment window\n");
        platform_destroy_window(window);
        return;
    }
    // The tracker's picture of the display, five targets, each taken once the simulated
    // subject's gaze has held still on it for 300 ms.
    eyecmd_printf("screen_pixel_coords = 0 0 1023 767");
    eyecmd_printf("calibration_type = HV5");
    eyecmd_printf("auto_accept = 300");
    set_calibration_colors(0x00FFFFFF, 0x00505050);  // white targets on dark grey
    set_target_size(20, 6);
    set_cal_sounds("", "", "");  // the library's own sounds
    if (ocutrax_setup_cal_display() != 0 || eyecmd_printf("start_calibration") != 0) {
        std::printf("calibration: could not start\n");
        close_expt_graphics();
        platform_destroy_window(window);
        return;
    }
    const std::string picture = pictures + "/demo-calibration-target.png";
    bool shown = false;
    int16_t shown_x = 0;
    int16_t shown_y = 0;
    int targets = 0;
    int16_t result = OCUTRAX_NO_RESULT;
    const uint32_t start = current_time();
    while (result == OCUTRAX_NO_RESULT && current_time() - start < 20000) {
        int16_t x = 0;
        int16_t y = 0;
        const bool visible = ocutrax_target_check(&x, &y) == 1;
        if (shown && (!visible || x != shown_x || y != shown_y)) {
            ocutrax_erase_cal_target();
            shown = false;
        }
        if (visible && !shown) {
            ocutrax_draw_cal_target(x, y);
            shown = true;
            shown_x = x;
            shown_y = y;
            ++targets;
            std::printf("calibration target %d at (%d, %d)\n", targets, x, y);
            if (targets == 1) {
                wait_for_drawing(window);
                std::printf(
                    "  saved to %s: %s\n", picture.c_str(),
                    platform_save_picture(window, picture.c_str()) == 0 ? "done" : "failed");
            }
            ocutrax_cal_sound(OCUTRAX_SOUND_CAL_TARGET);
        }
        result = ocutrax_cal_result();
        usleep(1000);
    }
    if (shown) {
        ocutrax_erase_cal_target();
    }
    char message[100] = {};
    ocutrax_cal_message(message);
    std::printf("calibration result %d: \"%s\"\n", result, message);
    ocutrax_cal_sound(result == 0 ? OCUTRAX_SOUND_CAL_SUCCESS : OCUTRAX_SOUND_CAL_ERROR);
    std::printf("  %d target sounds and the %s sound %s\n", targets,
                result == 0 ? "success" : "error", where_sounds_go());
    ocutrax_exit_cal_display();
    close_expt_graphics();
    platform_destroy_window(window);
    set_offline_mode();
}
