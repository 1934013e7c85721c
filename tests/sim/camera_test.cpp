// The eye camera: pictures asked for in the camera image mode, sent packet by packet as the
// display computer acknowledges them, decoded here with the test's own decoder; the picture of
// the simulated eye and the operator's keys; the pacing at about 30 pictures a second; the
// camera packet fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "features/camera_picture.h"
#include "operator_view.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Mode;
namespace keys = ocutrax_sim::keys;

// Polls the condition every millisecond until it holds or the time is up.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One picture as it arrived: its packets' numbers, its description, and its lines decoded from
// the byte stream by the PCX rule (a mode byte, then the line raw or run-length coded).
struct Arrived {
    std::vector<std::uint16_t> numbers;
    std::uint8_t type = 0;
    std::uint16_t line_length = 0;
    std::uint16_t width = 0;
    std::uint16_t lines = 0;
    Bytes palette;
    Bytes stream;
    std::vector<Bytes> decoded() const {
        const std::size_t length = type == 2 ? 4u * line_length : line_length;
        std::vector<Bytes> out;
        std::size_t i = 0;
        while (i < stream.size() && out.size() < lines) {
            const std::uint8_t mode = stream[i++];
            Bytes line;
            while (line.size() < length && i < stream.size()) {
                const std::uint8_t b = stream[i++];
                if (mode == 0 || b < 192) {
                    line.push_back(b);
                } else if (i < stream.size()) {
                    line.insert(line.end(), b - 192u, stream[i++]);
                }
            }
            if (line.size() < length) {
                break;  // the rest of the line is still to come
            }
            line.resize(length);
            out.push_back(line);
        }
        return out;
    }
};

class Camera : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        start_connected();
        ok("setup_menu_mode");
        display.send(key_packet(keys::enter));
        ASSERT_TRUE(sim->wait_for_mode(Mode::camera_image, 2000ms));
        display.forget();
    }
    void acknowledge() {
        Bytes ack = request_packet(50, ++ack_number_, "", 1);
        ack.push_back(0);  // L = 1: one byte of text field, as the library sends it
        display.send(ack);
    }
    // Receives one whole picture, acknowledging each packet as the library's decoder would.
    std::optional<Arrived> picture(bool acknowledge_each = true) {
        Arrived a;
        while (auto d = display.expect(6, -1, 1000ms)) {
            const Bytes& b = d->bytes;
            const std::uint16_t number = be16(b, 20);
            const std::uint16_t n = be16(b, 22);
            a.numbers.push_back(number);
            std::size_t at = 24;
            if (number == 0) {
                a.type = b[24];
                a.line_length = be16(b, 26);
                a.width = be16(b, 28);
                a.lines = be16(b, 30);
                a.palette.assign(b.begin() + 32, b.begin() + 80);
                at = 32u + b[25];
            }
            EXPECT_LE(n, 500);
            EXPECT_EQ(b.size(), at + n);
            a.stream.insert(a.stream.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                            b.begin() + static_cast<std::ptrdiff_t>(at + n));
            if (acknowledge_each) {
                acknowledge();
            }
            if (a.decoded().size() == a.lines && a.lines != 0) {
                return a;
            }
        }
        return std::nullopt;
    }
    std::uint32_t ack_number_ = 100;
};

TEST_F(Camera, APictureGoesPacketByPacketAsItIsAcknowledged) {
    EXPECT_EQ(ok("send_camera_image 0x13 192 160").a, 0);
    // The first packet comes alone: the next waits for its acknowledgement.
    auto first = display.expect(6, -1, 1000ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(be16(first->bytes, 20), 0);
    EXPECT_FALSE(display.expect(6, -1, 150ms));
    display.send(first->bytes);  // not an acknowledgement: changes nothing
    acknowledge();
    auto second = display.expect(6, -1, 1000ms);
    ASSERT_TRUE(second);
    EXPECT_EQ(be16(second->bytes, 20), 1);

    ok("send_camera_image 0x13 192 160");  // a new request replaces the picture being sent
    const auto a = picture();
    ASSERT_TRUE(a);
    for (std::size_t i = 0; i < a->numbers.size(); ++i) {
        EXPECT_EQ(a->numbers[i], i);
    }
    EXPECT_EQ(a->type, 3);
    EXPECT_EQ(a->width, 192);
    EXPECT_EQ(a->lines, 160);
    EXPECT_EQ(a->line_length, 192);
    const ocutrax_sim::CameraState s = sim->camera_state();
    ASSERT_TRUE(s.last_image);
    EXPECT_EQ(a->decoded(), s.last_image->line_bytes);
    EXPECT_GT(s.last_image->coded_lines, 0u);        // some lines run-length coded
    EXPECT_LT(s.last_image->coded_lines, a->lines);  // and some raw
    EXPECT_TRUE(eventually([&] { return sim->camera_state().images_completed == 1; }));
    EXPECT_EQ(sim->camera_state().images_given_up, 1u);

    // The palette block: the left eye, both thresholds, a grey ramp and three extra colours
    // (the third in the gradients' bytes).
    const Bytes& p = a->palette;
    EXPECT_EQ(p[0], 1);             // palette id
    EXPECT_EQ(p[2], 1);             // the left eye's camera
    EXPECT_EQ(p[3], 55);            // pupil threshold
    EXPECT_EQ(be16(p, 4), 0x0001);  // CR valid, no gradients
    EXPECT_EQ(p[8], 235);           // CR threshold
    EXPECT_EQ(Bytes(p.begin() + 18, p.begin() + 22), (Bytes{0, 0, 124, 255}));
    EXPECT_EQ(be16(p, 22), 3);
    EXPECT_EQ(p[24], 125);  // the pupil colour's index
    EXPECT_EQ(p[32], 127);  // the cross's

    // The pupil colour is in the picture, and every pixel is one the palette has.
    bool pupil_seen = false;
    for (const Bytes& line : a->decoded()) {
        for (const std::uint8_t v : line) {
            EXPECT_LE(v, 127);
            pupil_seen = pupil_seen || v == 125;
        }
    }
    EXPECT_TRUE(pupil_seen);

    // The operator's screen shows the picture in its colours, and the settings.
    const ocutrax_sim::OperatorView view = sim->operator_view();
    ASSERT_EQ(view.pictures.count("camera"), 1u);
    const ocutrax_sim::Picture& shown = view.pictures.at("camera");
    EXPECT_EQ(shown.width, 192u);
    EXPECT_EQ(shown.height, 160u);
    ASSERT_EQ(shown.channels, 3);
    const auto lines = a->decoded();
    for (std::size_t y = 0; y < 160; y += 7) {
        for (std::size_t x = 0; x < 192; x += 5) {
            const std::uint8_t v = lines[y][x];
            const std::uint8_t* rgb = shown.pixels->data() + 3 * (y * 192 + x);
            if (v == 125) {
                EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{40, 90, 255}));
            } else if (v < 125) {
                EXPECT_EQ(Bytes(rgb, rgb + 3), Bytes(3, static_cast<std::uint8_t>(v * 255 / 124)));
            }
        }
    }
    EXPECT_EQ(view.state["camera"]["pupil_threshold"], 55);
    EXPECT_EQ(view.state["camera"]["eye"], "left");
}

TEST_F(Camera, ImageTypesAndTheirLines) {
    struct Case {
        const char* command;
        std::uint8_t type;
        std::uint16_t line_length;  // as sent
        std::size_t decoded_length;
        std::uint8_t palette_id;
        std::uint8_t highest_pixel;
    };
    const Case cases[] = {
        {"send_camera_image 0x10 100 20", 0, 100, 100, 1, 127},
        {"send_camera_image 0x11 190 120", 1, 95, 95, 3, 0xFF},  // two 4-bit pixels a byte
        {"send_camera_image 0x12 190 20", 2, 48, 192, 1, 127},
        {"send_camera_image 0x13 500 20", 3, 252, 252, 1, 127},   // held to 252
        {"send_camera_image 0x11 500 20", 1, 192, 192, 3, 0xFF},  // held to 384 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ok(c.command);
        const auto a = picture();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->type, c.type);
        EXPECT_EQ(a->line_length, c.line_length);
        EXPECT_EQ(a->palette[0], c.palette_id);
        const auto lines = a->decoded();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].size(), c.decoded_length);
        const ocutrax_sim::CameraState state = sim->camera_state();
        ASSERT_TRUE(state.last_image);
        const auto& sent = state.last_image->line_bytes;

        ASSERT_EQ(lines.size(), sent.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i], sent[i]) << "line " << i;
        }
        for (const Bytes& line : lines) {
            EXPECT_LE(*std::max_element(line.begin(), line.end()), c.highest_pixel);
        }
        if (c.type == 0) {
            EXPECT_EQ(sim->camera_state().last_image->coded_lines, 0u);
        }
    }
    // Outside the camera image mode there are no pictures.
    display.send(key_packet(keys::enter));
    ASSERT_TRUE(sim->wait_for_mode(Mode::setup_menu, 2000ms));
    auto r = display.command("send_camera_image 0x13 192 160");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 3);
}

TEST_F(Camera, TheOperatorsKeysSetThresholdsEyeAndColours) {
    for (const std::uint16_t k : {keys::up, keys::up, keys::down, keys::up}) {
        display.send(key_packet(k));
    }
    for (const std::uint16_t k : {std::uint16_t{'-'}, std::uint16_t{'-'}, std::uint16_t{'+'}}) {
        display.send(key_packet(k));
    }
    display.send(key_packet(keys::right));
    ASSERT_TRUE(eventually([&] { return sim->camera_state().camera_index == 3; }));
    ocutrax_sim::CameraState s = sim->camera_state();
    EXPECT_EQ(s.pupil_threshold, 57);
    EXPECT_EQ(s.cr_threshold, 234);
    ok("send_camera_image 0x13 192 160");
    auto a = picture();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->palette[2], 3);  // the right eye
    EXPECT_EQ(a->palette[3], 57);
    EXPECT_EQ(a->palette[8], 234);

    // P: the false-colour set, two gradients and two extra colours; A: automatic thresholds.
    display.send(key_packet('p'));
    display.send(key_packet('a'));
    ASSERT_TRUE(eventually([&] { return sim->camera_state().false_colour; }));
    ok("send_camera_image 0x13 192 160");
    a = picture();
    ASSERT_TRUE(a);
    const Bytes& p = a->palette;
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(be16(p, 4), 0x0007);
    EXPECT_EQ(be16(p, 22), 2);
    EXPECT_EQ(p[3], ocutrax_sim::automatic_pupil_threshold());
    EXPECT_EQ(p[8], ocutrax_sim::automatic_cr_threshold());
    EXPECT_EQ(Bytes(p.begin() + 32, p.begin() + 48),
              (Bytes{0, 0, 0, 64, 62, 0, 180, 160, 63, 0, 180, 224, 124, 255, 75, 31}));
    // The keys still reach the menu: Enter leaves for the setup menu.
    display.send(key_packet(keys::enter));
    EXPECT_TRUE(sim->wait_for_mode(Mode::setup_menu, 2000ms));
}

TEST_F(Camera, PicturesComeAboutThirtyASecond) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        ok("send_camera_image 0x13 192 160");
        ASSERT_TRUE(picture());
    }
    // Ten pictures asked for as soon as each is in: nine intervals of a thirtieth of a second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 295ms);
    EXPECT_TRUE(eventually([&] { return sim->camera_state().images_completed == 10; }));
}

TEST_F(Camera, TheFaultDropsOrReordersPackets) {
    sim->set_camera_fault(ocutrax_sim::CameraFault::reorder, 100);
    ok("send_camera_image 0x13 192 160");
    auto one = display.expect(6, -1, 1000ms);
    auto zero = display.expect(6, -1, 1000ms);
    ASSERT_TRUE(one && zero);
    EXPECT_EQ(be16(one->bytes, 20), 1);
    EXPECT_EQ(be16(zero->bytes, 20), 0);
    EXPECT_EQ(sim->camera_state().packets_reordered, 1u);

    sim->set_camera_fault(ocutrax_sim::CameraFault::drop, 100);
    ok("send_camera_image 0x13 192 160");
    EXPECT_FALSE(display.expect(6, -1, 200ms));
    // Without an acknowledgement the tracker gives the picture up.
    EXPECT_TRUE(eventually([&] { return sim->camera_state().images_given_up == 2; }, 2000ms));
    EXPECT_GE(sim->camera_state().packets_dropped, 1u);

    sim->set_camera_fault(ocutrax_sim::CameraFault::none, 0);
    ok("send_camera_image 0x13 192 160");
    EXPECT_TRUE(picture());
}

// ---- The picture itself ------------------------------------------------------------------------

struct Counts {
    std::size_t pupil = 0;  // pixels in the pupil colour
    std::size_t cr = 0;     // in the reflection colour
    double pupil_x = 0;     // their centre
};

Counts count(const ocutrax_sim::CameraPicture& p, int steps = 125) {
    Counts c;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t v = p.pixels[static_cast<std::size_t>(y * p.width + x)];
            if (v == steps) {
                ++c.pupil;
                c.pupil_x += x;
            } else if (v == steps + 1) {
                ++c.cr;
            }
        }
    }
    c.pupil_x = c.pupil != 0 ? c.pupil_x / static_cast<double>(c.pupil) : 0;
    return c;
}

TEST(CameraPicture, FollowsTheEyeItsPupilItsBlinksAndTheThresholds) {
    std::minstd_rand noise(3);
    const ocutrax_sim::PixelClasses classes;
    auto render = [&](const ocutrax_sim::EyeView& v, int pupil_threshold = 60,
                      int cr_threshold = 235) {
        return count(
            ocutrax_sim::render_eye(192, 160, v, pupil_threshold, cr_threshold, classes, noise));
    };
    ocutrax_sim::EyeView v;
    const Counts centre = render(v);
    EXPECT_GT(centre.pupil, 300u);
    EXPECT_GT(centre.cr, 10u);
    // Looking right moves the left eye's pupil to the picture's left.
    v.look_x = 0.8;
    EXPECT_LT(render(v).pupil_x, centre.pupil_x - 20);
    v.look_x = 0;
    // A larger pupil is a larger dark disc; one illuminator makes fewer bright pixels.
    v.pupil = 1400;
    EXPECT_GT(render(v).pupil, centre.pupil + centre.pupil / 7);
    v.pupil = 1100;
    v.reflections = 1;
    EXPECT_LT(render(v).cr, centre.cr * 7 / 10);
    v.reflections = 2;
    // A higher pupil threshold takes in more of the dark iris; a lower CR threshold more glare.
    EXPECT_GT(render(v, 90).pupil, centre.pupil);
    EXPECT_GT(render(v, 60, 200).cr, centre.cr);
    // Closed lids hide pupil and reflections (the lashes may still fall under the threshold).
    v.closure = 1;
    const Counts closed = render(v);
    EXPECT_LT(closed.pupil, centre.pupil / 4);
    EXPECT_EQ(closed.cr, 0u);
}

}  // namespace
}  // namespace sim_test
