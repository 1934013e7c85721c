// The cost of showing the screen: a present of a whole 1920 x 1080 frame and of a small changed
// region (a calibration target's box), set against one 60 Hz refresh and against the floor of a
// plain memcpy of the frame, on the headless backend and, where it can run, on the sdl backend
// (under the display named by DISPLAY, else a virtual X server started here, else SDL's
// offscreen driver). A full 8-bit frame is shown too, since it goes through the palette.
//
//   build/bench/bench_display_present [presents]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/backend.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "support/figures.h"
#include "virtual_display.h"

namespace {

namespace p = ocutrax::platform;

constexpr int32_t width = 1920;
constexpr int32_t height = 1080;
constexpr double refresh_us = 1e6 / 60.0;

using ocutrax_bench::timed;

ocutrax_bench::Figures memcpy_floor(int rounds) {
    std::vector<uint32_t> from(static_cast<size_t>(width) * height, 0x123456);
    std::vector<uint32_t> to(from.size());
    auto f = timed(rounds, [&] {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        from[static_cast<size_t>(to[7]) % from.size()] += 1;  // keeps the copy from being elided
    });
    return f;
}

void line(const char* what, const ocutrax_bench::Figures& f, double floor_us) {
    std::printf("  %-34s median %8.0f us  p99 %8.0f us  %5.1f%% of a refresh  %5.1f x memcpy\n",
                what, f.median_us, f.p99_us, 100.0 * f.median_us / refresh_us,
                f.median_us / floor_us);
}

void measure(const p::DisplayBackend& backend, int rounds, double floor_us) {
    std::printf("%s backend:\n", backend.name);
    for (int bits : {32, 8}) {
        if (!p::set_screen_mode({width, height, bits, 60.0})) {
            return;
        }
        if (!p::open_display_on(backend)) {
            std::printf("  (cannot open)\n");
            return;
        }
        p::DcId dc = p::get_dc(p::no_window);
        p::ObjectId brush = p::create_solid_brush(p::rgb(90, 90, 90));
        p::fill_rect(dc, {0, 0, width, height}, brush);
        p::gdi_flush();
        char what[64];
        std::snprintf(what, sizeof what, "full frame, %d bits", bits);
        line(what,
             timed(rounds,
                   [] {
                       p::request_full_present();
                       p::present_screen();
                   }),
             floor_us);
        if (bits == 32) {
            p::ObjectId target = p::create_solid_brush(p::rgb(255, 255, 255));
            int i = 0;
            line("20 x 20 fill and its present",
                 timed(rounds,
                       [&] {
                           const int32_t x = 100 + (i++ % 50) * 30;
                           p::fill_rect(dc, {x, 500, x + 20, 520}, i % 2 ? target : brush);
                           p::present_screen();
                       }),
                 floor_us);
            p::delete_object(target);
        }
        p::release_dc(p::no_window, dc);
        p::delete_object(brush);
        p::close_display();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const ocutrax_bench::Figures floor = memcpy_floor(rounds);
    std::printf("presenting a %d x %d screen (median and 99th percentile of %d presents);\n", width,
                height, rounds);
    std::printf("one 60 Hz refresh is %.0f us; the floor, a memcpy of one 32-bit frame, %.0f us\n",
                refresh_us, floor.median_us);
    measure(p::headless_backend(), rounds, floor.median_us);

    const p::DisplayBackend* sdl = p::sdl_backend();
    if (!sdl) {
        std::printf("sdl backend: not built\n");
        return 0;
    }
    ocutrax_test::VirtualDisplay display;
    setenv("OCUTRAX_SDL_WINDOWED", "1", 1);
    if (!display.start("1920x1080x24")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    std::printf("(sdl video: %s)\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "offscreen");
    measure(*sdl, rounds, floor.median_us);
    return 0;
}
