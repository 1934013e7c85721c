// Key and button events received from the tracker: the queue, the button bits, the last press
// and the flush report.
#include <gtest/gtest.h>

#include <array>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "tracker/keys.h"

namespace ocutrax::tracker {
namespace {

// Builds a key or button packet with its multi-byte fields high byte first: time in bytes 20 to
// 23, code in 24 and 25, modifier in 26 and 27. Button 0 makes it a key event. State -1 travels as
// 0xFF, so the receiver has to read that byte as signed.
std::array<uint8_t, 580> packet(uint16_t code, uint16_t modifier, int8_t state, uint8_t button,
                                uint32_t time) {
    std::array<uint8_t, 580> p{};
    p[0] = 2;
    p[20] = static_cast<uint8_t>(time >> 24);
    p[21] = static_cast<uint8_t>(time >> 16);
    p[22] = static_cast<uint8_t>(time >> 8);
    p[23] = static_cast<uint8_t>(time);
    p[24] = static_cast<uint8_t>(code >> 8);
    p[25] = static_cast<uint8_t>(code);
    p[26] = static_cast<uint8_t>(modifier >> 8);
    p[27] = static_cast<uint8_t>(modifier);
    p[28] = static_cast<uint8_t>(state);
    p[29] = button;
    p[30] = 0x12;
    p[31] = 0x34;
    return p;
}

// As the dispatcher hands a packet over: on the receive thread, with the link lock held.
void receive(std::span<const uint8_t> p) {
    OCUTRAX_LINK_GUARD();
    receive_keybutton(p);
}

// The reading calls answer only with the link system open.
class KeyButtonQueue : public ::testing::Test {
  protected:
    // The queue and the button state outlive a single test, so both are emptied here; otherwise
    // events left by one test would be read by the next.
    void SetUp() override {
        link::link_state().link_open.store(1);
        clear_keybutton_queue();
        reset_button_state();
    }
    void TearDown() override { link::link_state().link_open.store(0); }
};

TEST_F(KeyButtonQueue, SeventeenEventsKeepTheNewestSixteen) {
    // Code k carries time 1000 + k, so each event can be recognised. The seventeenth pushes out
    // code 1, and the first read gives code 2 with time 1002.
    for (uint16_t k = 1; k <= 17; ++k) {
        receive(packet(k, 0x0304, 10, 0, 1000u + k));
    }
    KeyButtonDetails d;
    EXPECT_EQ(read_keybutton(d), 2);
    EXPECT_EQ(d.modifier, 0x04);  // the low byte of the modifier word
    EXPECT_EQ(d.state, 10);
    EXPECT_EQ(d.extra, 0x1234);
    EXPECT_EQ(d.time, 1002u);
    // Fifteen more reads after the first drain the sixteen kept events, leaving code 17's details
    // in d.
    for (int i = 0; i < 15; ++i) {
        read_keybutton(d);
    }
    EXPECT_EQ(d.time, 1017u);
    // Empty: 0, with the previous event's details repeated.
    KeyButtonDetails again;
    EXPECT_EQ(read_keybutton(again), 0);
    EXPECT_EQ(again.time, 1017u);
}

TEST_F(KeyButtonQueue, ButtonBitsAndTheLastPressReportedOnce) {
    // Button n has bit n - 1, so button 3 gives 0x0004.
    receive(packet(0, 0, 10, 3, 500));
    EXPECT_EQ(button_states(), 0x0004);
    receive(packet(0, 0, -1, 3, 600));
    EXPECT_EQ(button_states(), 0);
    uint32_t t = 0;
    // The release at 600 does not replace the press: its time, 500, is still reported.
    EXPECT_EQ(last_button_press(&t), 3);
    EXPECT_EQ(t, 500u);
    EXPECT_EQ(last_button_press(&t), 0);
    KeyButtonDetails d;
    // Taking the last press leaves the queue alone, so the press and the release are both still
    // there, with the button number as modifier.
    EXPECT_EQ(read_keybutton(d), button_code);
    EXPECT_EQ(d.modifier, 3);
    EXPECT_EQ(read_keybutton(d), button_code);
    EXPECT_EQ(d.state, -1);
}

TEST_F(KeyButtonQueue, ButtonTwentyIsQueuedWithoutTouchingTheStates) {
    receive(packet(0, 0, 10, 20, 1));
    EXPECT_EQ(button_states(), 0);
    EXPECT_EQ(last_button_press(nullptr), 0);
    KeyButtonDetails d;
    EXPECT_EQ(read_keybutton(d), button_code);
    EXPECT_EQ(d.modifier, 20);
}

TEST_F(KeyButtonQueue, AFlushReportSetsTheStatesAndEmptiesTheQueue) {
    receive(packet('a', 0, 10, 0, 1));
    // The low byte 0x05 sets buttons 1 and 3; the high byte 0x01 does not show in the states. The
    // earlier key is dropped and the report itself is not queued.
    receive(packet(flush_code, 0x0105, 0, 0, 2));
    EXPECT_EQ(button_states(), 0x0005);
    KeyButtonDetails d;
    EXPECT_EQ(read_keybutton(d), 0);
}

TEST_F(KeyButtonQueue, AfterFlushingWithoutButtonsPressesOnlyChangeTheStates) {
    EXPECT_EQ(flush_keybuttons(false), -100);  // not connected: still takes effect locally
    receive(packet(0, 0, 10, 1, 1));
    EXPECT_EQ(button_states(), 1);
    KeyButtonDetails d;
    EXPECT_EQ(read_keybutton(d), 0);
    // Turns queueing back on, which SetUp does not do itself.
    flush_keybuttons(true);
    receive(packet(0, 0, 10, 1, 1));
    EXPECT_EQ(read_keybutton(d), button_code);
}

TEST_F(KeyButtonQueue, AShortPacketIsIgnored) {
    // 25 bytes end in the middle of the code field, after its high byte.
    std::array<uint8_t, 25> p{};
    receive(p);
    KeyButtonDetails d;
    EXPECT_EQ(read_keybutton(d), 0);
}

TEST_F(KeyButtonQueue, SendingNeedsAConnection) {
    EXPECT_EQ(send_keybutton('a', 0, 10), -100);
}

TEST_F(KeyButtonQueue, ReadsAnswerNothingWithTheLinkClosed) {
    receive(packet(0, 0, 10, 3, 500));
    link::link_state().link_open.store(0);
    KeyButtonDetails d;
    // The 7 shows that a refused read leaves the caller's time unwritten.
    uint32_t t = 7;
    EXPECT_EQ(read_keybutton(d), 0);
    EXPECT_EQ(button_states(), 0);
    EXPECT_EQ(last_button_press(&t), 0);
    EXPECT_EQ(t, 7u);
    link::link_state().link_open.store(1);
    EXPECT_EQ(button_states(), 0x0004);  // kept, not cleared
}

}  // namespace
}  // namespace ocutrax::tracker
