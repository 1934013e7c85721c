// A gaze-contingent display: a sharp picture seen only through a window that follows the gaze,
// over a blurred copy of it everywhere else, as in a study of what the eye takes in around the
// point it looks at. Both pictures are made here: a pattern of squares and rings, and its copy
// blurred by a box filter. The window follows the newest sample of the simulated eye at each
// frame of the display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

constexpr int32_t width = 1024;
constexpr int32_t height = 768;

struct Rgb {
    int red, green, blue;
};

// Squares of two colours in a checkerboard, crossed by rings around the screen's centre: fine
// edges everywhere, so that sharp and blurred are told apart at a glance.
std::vector<Rgb> sharp_picture() {
    std::vector<Rgb> p(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool square = ((x / 24) + (y / 24)) % 2 == 0;
            const double r = std::hypot(x - width / 2.0, y - height / 2.0);
            const bool ring = std::fmod(r, 40.0) < 3.0;
            Rgb c = square ? Rgb{235, 200, 60} : Rgb{30, 60, 140};
            if (ring) {
                c = Rgb{250, 250, 250};
            }
            p[static_cast<size_t>(y) * width + x] = c;
        }
    }
    return p;
}

// The mean over a square of (2 radius + 1) pixels around each pixel, in two passes (across, then
// down) over running sums; the square is cut at the picture's edges.
std::vector<Rgb> box_blurred(const std::vector<Rgb>& in, int radius) {
    auto pass = [&](const std::vector<Rgb>& from, bool across) {
        std::vector<Rgb> to(from.size());
        const int32_t lines = across ? height : width;
        const int32_t length = across ? width : height;
        for (int32_t line = 0; line < lines; ++line) {
            auto at = [&](int32_t i) -> const Rgb& {
                return from[across ? static_cast<size_t>(line) * width + i
                                   : static_cast<size_t>(i) * width + line];
            };
            Rgb sum{0, 0, 0};
            int count = 0;
            for (int32_t i = 0; i < std::min(radius, length); ++i) {
                sum = {sum.red + at(i).red, sum.green + at(i).green, sum.blue + at(i).blue};
                ++count;
            }
            for (int32_t i = 0; i < length; ++i) {
                if (i + radius < length) {
                    const Rgb& c = at(i + radius);
                    sum = {sum.red + c.red, sum.green + c.green, sum.blue + c.blue};
                    ++count;
                }
                if (i - radius - 1 >= 0) {
                    const Rgb& c = at(i - radius - 1);
                    sum = {sum.red - c.red, sum.green - c.green, sum.blue - c.blue};
                    --count;
                }
                Rgb& out = to[across ? static_cast<size_t>(line) * width + i
                                     : static_cast<size_t>(i) * width + line];
                out = {sum.red / count, sum.green / count, sum.blue / count};
            }
        }
        return to;
    };
    return pass(pass(in, true), false);
}

// A 32-bit bitmap of the platform layer holding the picture (its rows are stored bottom-up).
ocutrax_bitmap bitmap_of(const std::vector<Rgb>& picture) {
    ocutrax_bitmap bitmap = platform_create_bitmap(width, height, 32);
    auto* bits = static_cast<uint8_t*>(platform_bitmap_bits(bitmap));
    if (bits == nullptr) {
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            const Rgb& c = picture[static_cast<size_t>(y) * width + x];
            row[x * 4] = static_cast<uint8_t>(c.blue);
            row[x * 4 + 1] = static_cast<uint8_t>(c.green);
            row[x * 4 + 2] = static_cast<uint8_t>(c.red);
            row[x * 4 + 3] = 0;
        }
    }
    return bitmap;
}

// Copies the whole bitmap into the window.
void show(ocutrax_window window, ocutrax_bitmap bitmap) {
    ocutrax_dc dc = platform_get_dc(window);
    platform_draw_bitmap(dc, 0, 0, bitmap);
    platform_release_dc(window, dc);
}

}  // namespace

int run_gaze_window(uint32_t milliseconds, const std::string& picture) {
    platform_set_screen_mode(width, height, 32, 60.0);
    ocutrax_window window =
        platform_create_window("Gaze-contingent window", 0, 0, width, height, nullptr);
    display_information info{};
    if (window == nullptr || init_expt_graphics(window, &info) != 0) {
        std::printf("gaze window: cannot adopt the experiment window\n");
        platform_destroy_window(window);
        return 0;
    }
    const std::vector<Rgb> sharp = sharp_picture();
    ocutrax_bitmap inside = bitmap_of(sharp);
    ocutrax_bitmap outside = bitmap_of(box_blurred(sharp, 10));
    // The tracker's gaze in this screen's pixels; link samples only.
    eyecmd_printf("screen_pixel_coords = 0 0 %d %d", width - 1, height - 1);
    eyecmd_printf("sample_rate = 1000");
    if (ocutrax_data_start(OCUTRAX_LINK_SAMPLES, 0) != 0 ||
        ocutrax_wait_for_mode_ready(2000) != 1) {
        std::printf("gaze window: the tracker does not record\n");
        close_expt_graphics();
        platform_destroy_window(window);
        return 0;
    }
    // The sharp picture over the whole window at first: the full rectangle is taken to show the
    // window picture, so the first redraw blurs everything the window leaves out.
    show(window, inside);
    initialize_gc_window(240, 180, inside, outside, window, 0, 0, width - 1, height - 1, 0, 8);
    const int16_t eye = ocutrax_eye_available() == 1 ? 1 : 0;
    const double frame_ms = 1000.0 / (info.refresh_rate > 0 ? info.refresh_rate : 60.0);
    int redraws = 0;
    int hidden = 0;
    int32_t last_x = OCUTRAX_GC_HIDE;
    int32_t last_y = OCUTRAX_GC_HIDE;
    // The last frame shows the window: should the time end in a blink, it runs on (for at most
    // a second) until the eye opens again.
    const uint32_t start = current_time();
    auto running = [&] {
        const uint32_t elapsed = current_time() - start;
        return elapsed < milliseconds ||
               (last_x == OCUTRAX_GC_HIDE && elapsed < milliseconds + 1000);
    };
    for (int frame = 0; running(); ++frame) {
        // One redraw a frame, at the newest gaze; none while the eye is closed (a blink).
        float_sample_record sample{};
        if (ocutrax_newest_float_sample(&sample) >= 0) {
            const bool seen = sample.gaze_x[eye] != OCUTRAX_MISSING_FLOAT &&
                              sample.gaze_y[eye] != OCUTRAX_MISSING_FLOAT;
            last_x = seen ? static_cast<int32_t>(std::lround(sample.gaze_x[eye])) : OCUTRAX_GC_HIDE;
            last_y = seen ? static_cast<int32_t>(std::lround(sample.gaze_y[eye])) : OCUTRAX_GC_HIDE;
            redraw_gc_window(last_x, last_y);
            ++redraws;
            hidden += seen ? 0 : 1;
        }
        message_pump(nullptr);
        while (current_time() - start < static_cast<uint32_t>((frame + 1) * frame_ms)) {
        }
    }
    ocutrax_data_stop();
    std::printf(
        "gaze window: %d redraws in %u ms following the simulated eye (%d hidden for a "
        "blink); window last at (%d, %d)\n",
        redraws, current_time() - start, hidden, last_x, last_y);
    if (!picture.empty()) {
        wait_for_drawing(window);
        std::printf("  frame saved to %s: %s\n", picture.c_str(),
                    platform_save_picture(window, picture.c_str()) == 0 ? "done" : "failed");
    }
    close_expt_graphics();
    platform_destroy_window(window);
    platform_delete_bitmap(inside);
    platform_delete_bitmap(outside);
    set_offline_mode();
    return redraws;
}
