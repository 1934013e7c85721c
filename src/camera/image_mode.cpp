#include "camera/image_mode.h"

#include <algorithm>
#include <array>

#include "calibration/camera_step.h"
#include "camera/image_display.h"
#include "camera/image_layout.h"
#include "camera/image_reception.h"
#include "experiment/connection_state.h"
#include "input/key_codes.h"
#include "input/key_reading.h"
#include "link/connection.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "tracker/modes.h"

namespace ocutrax::camera {

namespace {

// The images asked for: 192 x 160 of type 3 from a second-generation tracker, 190 x 120 of
// 4-bit pixels from a first-generation one, each given 150 or 250 ms to start arriving; its
// lines then have 250 ms in all.
constexpr uint32_t second_generation_wait_ms = 150;
constexpr uint32_t first_generation_wait_ms = 250;
constexpr uint32_t lines_wait_ms = 250;
constexpr int16_t four_bit_type = 1;

// The setup loop and the record-abort menu show the camera image through this.
[[maybe_unused]] const bool registered =
    calibration::set_image_mode_display(run_image_mode_display);

bool in_camera_mode() {
    return (tracker::current_mode() & tracker::mode_bit::camera_image) != 0;
}

// Waits for the image to start arriving; false when the terminate key was read.
bool wait_for_image(uint32_t wait_ms) {
    const uint32_t start = timing::milliseconds();
    while (in_camera_mode()) {
        if (timing::milliseconds() - start > wait_ms || image_status() != 0) {
            return true;
        }
        if (input::get_and_forward_key() == input::terminate_key) {
            return false;
        }
    }
    return true;
}

// Draws the lines of the image as they are decoded, for 250 ms at most.
void draw_lines(int16_t width, int16_t lines, int16_t type) {
    std::array<uint8_t, 400> received{};
    std::array<uint8_t, widest_image> spread{};
    const uint32_t start = timing::milliseconds();
    while (in_camera_mode() && timing::milliseconds() - start <= lines_wait_ms) {
        input::get_and_forward_key();
        const int16_t n = get_line(received.data());
        if (n < 0) {
            return;
        }
        if (n > 0) {
            const uint8_t* pixels = received.data();
            if (type == four_bit_type) {
                spread_four_bit_pixels(received.data(), width, spread.data());
                pixels = spread.data();
            }
            draw_image_line(std::min<int16_t>(width, widest_image), n, lines, pixels);
            if (n == lines) {
                return;
            }
        }
    }
}

}  // namespace

void spread_four_bit_pixels(const uint8_t* line, int width, uint8_t* pixels) {
    const int n = std::clamp(width, 0, widest_image);
    for (int x = 0; x < n; ++x) {
        const uint8_t b = line[x / 2];
        pixels[x] = static_cast<uint8_t>(x % 2 == 0 ? b >> 4 : b & 0x0F);
    }
}

int16_t run_image_mode_display() {
    experiment::refresh_tracker_version();
    const bool second_generation = experiment::connection_tracker_is_v2();
    int last_title_threshold = -1;
    forget_title();
    bool set_up = false;
    while (in_camera_mode()) {
        if (link::is_connected() == 1) {
            if (second_generation) {
                request_image(3, 192, 160);
            } else {
                request_image(four_bit_type, 190, 120);
            }
        }
        if (!wait_for_image(second_generation ? second_generation_wait_ms
                                              : first_generation_wait_ms)) {
            exit_image_display();
            return static_cast<int16_t>(input::terminate_key);
        }
        int16_t width = 0;
        int16_t lines = 0;
        int16_t type = 0;
        if (image_data(&width, &lines, &type) < 0) {
            continue;
        }
        image_palette_block block{};
        const int16_t changed = get_palette(block);
        const char* camera = camera_name(block.camera_index);
        if (!set_up) {
            set_up = true;
            if (setup_image_display(width, lines) != 0) {
                break;
            }
            apply_palette_block(block);
            image_title(block.pupil_threshold, camera);
        } else if (changed == 1) {
            apply_palette_block(block);
            image_title(block.pupil_threshold, camera);
        } else {
            // The same colours may come with another CR threshold, which the title shows.
            note_cr_threshold(block);
            if (block.pupil_threshold != last_title_threshold) {
                last_title_threshold = block.pupil_threshold;
                image_title(block.pupil_threshold, camera);
            } else if (last_title_cr() != image_cr_threshold()) {
                image_title(block.pupil_threshold, camera);
            }
        }
        draw_lines(width, lines, type);
    }
    exit_image_display();
    return 0;
}

}  // namespace ocutrax::camera
