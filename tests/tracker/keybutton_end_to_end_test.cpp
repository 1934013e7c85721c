// Keys and buttons between the connected library and the simulated tracker, both ways: the
// tracker's response buttons, flush report and operator keys reach the library's calls, and keys
// typed on the display computer's keyboard reach the tracker through echo_key and drive its menu.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/keyboard.h"
#include "tracker_fixture.h"

using namespace std::chrono_literals;
using ocutrax_test::eventually;
namespace platform = ocutrax::platform;

namespace {

constexpr auto generous = 5000ms;  // loaded CI machines: wait long, never assert on speed

struct Event {
    uint16_t code = 0;
    uint16_t modifier = 0;
    int16_t state = 0;
    uint16_t extra = 0;
    uint32_t time = 0;
};

// Waits for the next key or button event from the tracker; code 0 when none came in time.
Event next_event() {
    Event e;
    eventually(
        [&] {
            e.code = ocutrax_read_keybutton(&e.modifier, &e.state, &e.extra, &e.time);
            return e.code != 0;
        },
        generous);
    return e;
}

uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

class KeyButtonEndToEnd : public ocutrax_test::TrackerLink {
  protected:
    // The key packets that reached the tracker, in order.
    std::vector<std::vector<uint8_t>> key_packets() const {
        std::vector<std::vector<uint8_t>> out;
        for (auto& r : sim->received()) {
            if (r.bytes.size() >= 32 && r.bytes[0] == 2) {
                out.push_back(r.bytes);
            }
        }
        return out;
    }
};

TEST_F(KeyButtonEndToEnd, AButtonPressAndReleaseReachTheLibrary) {
    connect();
    const uint32_t before = sim->clock_ms();
    sim->press_button(3);
    Event press = next_event();
    ASSERT_EQ(press.code, OCUTRAX_BUTTON_CODE);
    EXPECT_EQ(press.modifier, 3);  // the button number
    EXPECT_EQ(press.state, 10);
    EXPECT_GE(press.time, before);  // the tracker's clock at the press
    EXPECT_LE(press.time, sim->clock_ms());
    EXPECT_EQ(ocutrax_button_states(), 0x0004);

    uint32_t time = 0;
    EXPECT_EQ(ocutrax_last_button_press(&time), 3);
    EXPECT_EQ(time, press.time);
    time = 0;
    EXPECT_EQ(ocutrax_last_button_press(&time), 0);  // each press is reported once
    EXPECT_EQ(time, 0u);

    sim->release_button(3);
    Event release = next_event();
    ASSERT_EQ(release.code, OCUTRAX_BUTTON_CODE);
    EXPECT_EQ(release.modifier, 3);
    EXPECT_EQ(release.state, -1);
    EXPECT_GE(release.time, press.time);
    EXPECT_EQ(ocutrax_button_states(), 0);
    EXPECT_EQ(ocutrax_last_button_press(nullptr), 0);  // a release is no press
    EXPECT_EQ(ocutrax_read_keybutton(nullptr, nullptr, nullptr, nullptr), 0);

    // A button still held when the connection closes is forgotten with it.
    sim->press_button(7);
    ASSERT_TRUE(eventually([] { return ocutrax_button_states() == 0x0040; }, generous));
    ocutrax_close(1);
    EXPECT_EQ(ocutrax_button_states(), 0);  // link closed
    connect();
    EXPECT_EQ(ocutrax_button_states(), 0);
    EXPECT_EQ(ocutrax_last_button_press(nullptr), 0);
    EXPECT_EQ(ocutrax_read_keybutton(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(KeyButtonEndToEnd, AFlushIsAnsweredWithTheTrackersButtonState) {
    // Buttons 1 and 3 go down before anyone is connected, so the library learns of them only
    // from the flush report.
    sim->press_button(1);
    sim->press_button(3);
    connect();
    EXPECT_EQ(ocutrax_button_states(), 0);
    sim->clear_received();

    ASSERT_EQ(ocutrax_flush_keybuttons(0), 0);
    ASSERT_TRUE(eventually([] { return ocutrax_button_states() == 0x0005; }, generous));
    std::vector<std::vector<uint8_t>> sent = key_packets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(u16_at(sent[0], 24), OCUTRAX_KEYBUTTON_FLUSH);
    EXPECT_EQ(sent[0][1], 20);  // the library's marker
    EXPECT_EQ(ocutrax_read_keybutton(nullptr, nullptr, nullptr, nullptr), 0);  // nothing queued

    // Buttons are no longer queued, but their bits and the last press still follow them.
    sim->press_button(4);
    ASSERT_TRUE(eventually([] { return ocutrax_button_states() == 0x000D; }, generous));
    EXPECT_EQ(ocutrax_read_keybutton(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ocutrax_last_button_press(nullptr), 4);

    // Queued again after a flush that asks for it; the report brings the held buttons back.
    ASSERT_EQ(ocutrax_flush_keybuttons(1), 0);
    // Once the tracker has the request its report is on the way ahead of any later event.
    ASSERT_TRUE(eventually([&] { return key_packets().size() == 2; }, generous));
    sim->release_button(1);
    Event release = next_event();
    EXPECT_EQ(release.code, OCUTRAX_BUTTON_CODE);
    EXPECT_EQ(release.modifier, 1);
    EXPECT_EQ(release.state, -1);
    EXPECT_EQ(ocutrax_button_states(), 0x000C);
}

TEST_F(KeyButtonEndToEnd, OperatorKeysEnterTheTrackerEventQueueOnly) {
    connect();
    // Keys that change nothing in the idle mode, so the tracker stays where it is.
    const uint16_t typed[] = {'a', 'Q', 0x3F00 /* F5 */, OCUTRAX_KEY_PAGE_DOWN};
    for (uint16_t code : typed) {
        sim->operator_key(code);
    }
    for (uint16_t code : typed) {
        Event e = next_event();
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.state, 10);
        EXPECT_EQ(e.modifier, 0);
    }
    // They belong to the tracker's event queue: the display computer's own key queue, which
    // getkey reads, and the button state are untouched.
    EXPECT_EQ(read_getkey_queue(), 0);
    EXPECT_EQ(ocutrax_button_states(), 0);
    EXPECT_EQ(sim->mode(), ocutrax_sim::Mode::idle);
}

TEST_F(KeyButtonEndToEnd, KeysTypedOnTheDisplayKeyboardDriveTheTrackerMenu) {
    // A tracker that logs, so that what it made of each key can be read once it has stopped.
    std::ostringstream log;
    ocutrax_sim::Options logging;
    logging.log = &log;
    start_simulator(logging);
    connect();
    ocutrax_start_setup();
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::setup_menu, generous));
    sim->clear_received();

    // C typed: its character is queued once, forwarded as pressed, and starts a calibration.
    platform::tap_key('C');
    key_message_pump();
    EXPECT_EQ(echo_key(), 'c');
    EXPECT_EQ(echo_key(), 0);
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::calibration, generous));

    // Escape held down: the key-down aborts the calibration, and its auto-repeat, forwarded as a
    // repeated key, leaves the setup menu.
    platform::press_key(platform::vk::escape);
    platform::press_key(platform::vk::escape);
    platform::release_key(platform::vk::escape);
    key_message_pump();
    EXPECT_EQ(echo_key(), 27);
    EXPECT_EQ(echo_key(), 27);
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::idle, generous));

    struct Expected {
        uint16_t code;
        uint8_t state;
    } expected[] = {{'c', 10}, {27, 10}, {27, 1}};
    std::vector<std::vector<uint8_t>> sent = key_packets();
    ASSERT_EQ(sent.size(), std::size(expected));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& p = sent[i];
        ASSERT_EQ(p.size(), 32u);
        EXPECT_EQ(p[1], 20);
        for (size_t at = 2; at < 24; ++at) {
            EXPECT_EQ(p[at], 0) << "byte " << at;  // no header, no time from the library
        }
        EXPECT_EQ(u16_at(p, 24), expected[i].code);
        EXPECT_EQ(u16_at(p, 26), 0);  // no modifiers
        EXPECT_EQ(p[28], expected[i].state);
        EXPECT_EQ(p[29], 0);  // a key, not a button
        EXPECT_EQ(u16_at(p, 30), 0);
    }
    // The forwarded keys do not come back as tracker events.
    EXPECT_EQ(ocutrax_read_keybutton(nullptr, nullptr, nullptr, nullptr), 0);

    sim->stop();
    const std::string lines = log.str();
    EXPECT_NE(lines.find("key code 0x0063, modifier 0x0000, state 10"), std::string::npos) << lines;
    EXPECT_NE(lines.find("key code 0x001b, modifier 0x0000, state 1,"), std::string::npos) << lines;
}

}  // namespace
