// The cost of one camera image on the display computer: receiving its packets, decoding its
// lines and drawing them (the picture enlarged three times into a 1024 x 768 experiment window
// on the headless screen, 32 and 8 bits), set against the tracker's image interval (a
// thirtieth of a second; the goal is under 2 % of it) and against the floor of a plain copy of
// the image's bytes. The image is the simulated tracker's 192 x 160 picture of the eye, coded
// as it sends it; the packets are handed to the receiver as the receive thread would, each when
// the decoder has taken the one before, so no network is involved.
//
//   build/bench/bench_camera_image [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "camera/image_display.h"
#include "camera/image_reception.h"
#include "camera/line_decoder.h"
#include "features/camera_packets.h"
#include "features/camera_picture.h"
#include "link/link_lock.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "support/figures.h"

namespace {

namespace cam = ocutrax::camera;
namespace p = ocutrax::platform;
namespace sim = ocutrax_sim;

constexpr int width = 192;
constexpr int lines = 160;
constexpr double interval_us = 1e6 / 30.0;

struct Image {
    std::vector<std::array<uint8_t, 580>> packets;
    size_t bytes = 0;  // the coded stream's
};

// The simulated tracker's picture of the eye, coded and split into packets as it sends them.
Image make_image() {
    std::minstd_rand noise(5);
    const sim::CameraPicture picture =
        sim::render_eye(width, lines, sim::EyeView{}, 55, 235, sim::PixelClasses{}, noise);
    std::vector<uint8_t> stream;
    for (int y = 0; y < lines; ++y) {
        sim::append_line(
            stream,
            std::span<const uint8_t>(picture.pixels.data() + static_cast<size_t>(y) * width,
                                     static_cast<size_t>(width)),
            false);
    }
    sim::CameraPalette palette;
    palette.id = 1;
    palette.pupil_threshold = 55;
    palette.cr_threshold = 235;
    palette.grey_ramp = {0, 0, 124, 255};
    palette.extra_colours = {{125, 40, 90, 255}, {126, 0, 255, 255}, {127, 0, 255, 0}};
    sim::ImageHeader header;
    header.type = 3;
    header.line_length = width;
    header.width = width;
    header.lines = lines;
    header.palette = sim::build_palette_block(palette);
    Image image;
    image.bytes = stream.size();
    for (const auto& bytes : sim::build_image_packets(header, stream)) {
        std::array<uint8_t, 580> packet{};
        std::copy(bytes.begin(), bytes.end(), packet.begin());
        image.packets.push_back(packet);
    }
    return image;
}

void deliver(const std::array<uint8_t, 580>& packet) {
    OCUTRAX_LINK_GUARD();
    cam::receive_image_packet(packet);
}

// Receives and decodes the whole image, each packet handed over when the decoder needs it;
// draws each line when asked. Returns the lines completed.
int receive_image(const Image& image, bool draw) {
    cam::request_image(3, width, lines);
    size_t next = 0;
    deliver(image.packets[next++]);
    uint8_t line[400];
    int done = 0;
    while (done < lines) {
        const int16_t n = cam::get_line(line);
        if (n < 0) {
            break;
        }
        if (n == 0) {
            if (next == image.packets.size()) {
                break;
            }
            deliver(image.packets[next++]);
            continue;
        }
        done = n;
        if (draw) {
            cam::draw_image_line(width, n, lines, line);
        }
    }
    return done;
}

using ocutrax_bench::timed;

void print(const char* what, const ocutrax_bench::Figures& f, double floor_us) {
    std::printf("  %-36s median %7.1f us  p99 %7.1f us  %5.2f%% of the interval  %6.1f x floor\n",
                what, f.median_us, f.p99_us, 100.0 * f.median_us / interval_us,
                f.median_us / floor_us);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 300;
    const Image image = make_image();
    std::vector<uint8_t> from(image.bytes, 7);
    std::vector<uint8_t> to(image.bytes);
    const ocutrax_bench::Figures floor = timed(rounds, [&] {
        std::memcpy(to.data(), from.data(), from.size());
        from[to[3] % from.size()] += 1;  // keeps the copy from being elided
    });
    std::printf(
        "one %d x %d camera image: %zu coded bytes in %zu packets (median and 99th "
        "percentile of %d);\n",
        width, lines, image.bytes, image.packets.size(), rounds);
    std::printf(
        "the tracker's image interval is %.0f us (30 a second), 2 %% of it %.0f us; the "
        "floor, a plain copy of the image's bytes, %.2f us\n",
        interval_us, interval_us * 0.02, floor.median_us);
    print("receive and decode", timed(rounds, [&] { receive_image(image, false); }),
          floor.median_us);
    for (const int bits : {32, 8}) {
        p::reset_windows();
        if (!p::set_screen_mode({1024, 768, bits, 60.0})) {
            return 1;
        }
        const p::WindowId window = p::create_window(
            {"camera", {0, 0, 1024, 768}, true, true, p::no_window, nullptr, false});
        if (init_expt_graphics(p::handle_of_window(window), nullptr) != 0 ||
            cam::setup_image_display(width, lines) != 0) {
            std::printf("cannot set the display up at %d bits\n", bits);
            return 1;
        }
        image_palette_block block{};
        receive_image(image, false);
        cam::request_image(3, width, lines);
        deliver(image.packets[0]);
        cam::get_palette(block);
        cam::apply_palette_block(block);
        char what[64];
        std::snprintf(what, sizeof what, "receive, decode and draw (%d bits)", bits);
        print(what, timed(rounds, [&] { receive_image(image, true); }), floor.median_us);
        cam::exit_image_display();
        close_expt_graphics();
    }
    return 0;
}
