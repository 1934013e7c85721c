// The cost of one redraw_gc_window on a 1920 x 1080 headless screen, through to the screen (the
// call returns once the change is presented), set against the display's refresh interval (60 Hz:
// the goal is under 10 % of a frame) and against the floor of a plain blit of the window's area
// from its picture followed by the same wait for the drawing. Figures for a window of each size
// moved a few pixels at a time (the gaze during a fixation or a slow pursuit), held within the
// dead band, jumping across the screen (a saccade), and hidden and shown again.
//
//   build/bench/bench_gaze_window [redraws per figure]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/window_drawing.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "support/figures.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace p = ocutrax::platform;

constexpr int32_t width = 1920;
constexpr int32_t height = 1080;
constexpr double refresh_us = 1e6 / 60.0;

template <typename Step>
ocutrax_bench::Figures timed(int rounds, Step step) {
    std::vector<double> us;
    us.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        step(i);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return ocutrax_bench::figures(us);
}

// A 1920 x 1080 picture of 32 bits whose pixels follow a pattern of the seed.
p::ObjectId picture(uint32_t seed) {
    const p::ObjectId bitmap = p::create_dib_section({width, -height, 32, {}});
    auto* bits = reinterpret_cast<uint32_t*>(p::bitmap_bits(bitmap));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bits[y * width + x] = (static_cast<uint32_t>(x * 7 + y * 3) * seed) & 0xFFFFFF;
        }
    }
    return bitmap;
}

void line(const char* what, const ocutrax_bench::Figures& f, double floor_us) {
    std::printf("  %-30s median %7.1f us  p99 %7.1f us  %5.2f%% of a 60 Hz frame  %5.2f x floor\n",
                what, f.median_us, f.p99_us, 100.0 * f.median_us / refresh_us,
                f.median_us / floor_us);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    if (!p::set_screen_mode({width, height, 32, 60.0})) {
        std::printf("cannot make a %dx%d screen\n", width, height);
        return 1;
    }
    const p::WindowId window = p::create_window(
        {"bench", {0, 0, width, height}, true, true, p::no_window, nullptr, false});
    const p::ObjectId inside = picture(0x010203);
    const p::ObjectId outside = picture(0x030201);
    std::printf(
        "redraw_gc_window on a %dx%d screen of 32 bits (headless), %d redraws a figure;\n"
        "the floor: one blit of the window's area from its picture, then the same wait "
        "for the drawing\n",
        width, height, rounds);
    for (const auto& size : {std::pair{128, 128}, std::pair{320, 240}, std::pair{640, 480}}) {
        const int32_t w = size.first;
        const int32_t h = size.second;
        std::printf("window %dx%d:\n", w, h);
        const p::DcId screen = p::get_dc(window);
        const p::DcId source = p::create_memory_dc();
        p::select_object(source, inside);
        const ocutrax_bench::Figures floor = timed(rounds, [&](int i) {
            const int32_t x = 400 + (i % 200);
            p::bit_blt(screen, x, 300, w, h, source, x, 300, p::gdi::srccopy);
            ocutrax::display::flush_drawing(p::no_window);
        });
        p::delete_dc(source);
        p::release_dc(window, screen);
        std::printf("  %-30s median %7.1f us  p99 %7.1f us  %5.2f%% of a 60 Hz frame\n",
                    "floor: a plain blit", floor.median_us, floor.p99_us,
                    100.0 * floor.median_us / refresh_us);

        auto start = [&](int32_t dead_band) {
            initialize_gc_window(w, h, p::handle_of_bitmap(inside), p::handle_of_bitmap(outside),
                                 p::handle_of_window(window), 0, 0, width - 1, height - 1, 0,
                                 dead_band);
            redraw_gc_window(width / 2, height / 2);
        };
        start(0);
        // Back and forth across 400 pixels, 4 pixels a redraw.
        line("a move of 4 pixels",
             timed(rounds,
                   [&](int i) {
                       const int step = i % 200;
                       const int32_t x = 760 + 4 * (step < 100 ? step : 200 - step);
                       redraw_gc_window(x, height / 2 + (step % 3));
                   }),
             floor.median_us);
        start(30);
        line("held within the dead band",
             timed(rounds,
                   [&](int i) {
                       redraw_gc_window(width / 2 + (i % 40) - 20, height / 2 - (i % 30) + 15);
                   }),
             floor.median_us);
        start(0);
        line("a jump across the screen",
             timed(rounds,
                   [&](int i) {
                       redraw_gc_window(i % 2 ? 300 : width - 300, i % 2 ? 250 : height - 250);
                   }),
             floor.median_us);
        start(0);
        line("hidden, then shown",
             timed(
                 rounds,
                 [&](int i) { redraw_gc_window(i % 2 ? OCUTRAX_GC_HIDE : width / 2, height / 2); }),
             floor.median_us);
    }
    return 0;
}
