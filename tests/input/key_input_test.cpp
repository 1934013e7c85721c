// The key queue, the translation of keyboard messages, the pumps and the break state.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/graphics_environment.h"
#include "input/break_state.h"
#include "input/key_queue.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/handles.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/windows.h"
#include "tracker/keys.h"

namespace ocutrax {
namespace {

using platform::WindowId;

// Filled by the window procedure below, a plain function that has no fixture to write to, so the
// log lives at file scope.
std::vector<uint32_t> seen;
intptr_t remember(WindowId, uint32_t message, uintptr_t, intptr_t) {
    seen.push_back(message);
    return 0;
}

class KeyInput : public ::testing::Test {
  protected:
    // Key queue, held keys and break state belong to the process, not to the fixture, so whatever
    // an earlier test left is cleared before the window is made.
    void SetUp() override {
        platform::reset_windows();
        platform::release_all_keys();
        flush_getkey_queue();
        terminal_break(0);
        seen.clear();
        window = platform::create_window({"expt", {0, 0, 64, 48}, true, true, 0, remember, false});
    }
    std::vector<uint16_t> read_all() {
        std::vector<uint16_t> out;
        // Zero means an empty queue here, so reading stops at the first one.
        while (uint16_t k = read_getkey_queue()) {
            out.push_back(k);
        }
        return out;
    }
    WindowId window = 0;
};

// Seventeen keys, 'a' to 'q', go into a queue that keeps 16: 'a' is lost and 'b' to 'q' remain in
// order.
TEST_F(KeyInput, TheSeventeenthKeyOverwritesTheFirst) {
    for (uint16_t k = 0; k < 17; ++k) {
        process_key_messages(nullptr, WM_CHAR, 'a' + k, 0);
    }
    std::vector<uint16_t> got = read_all();
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got.front(), 'b');
    EXPECT_EQ(got.back(), 'a' + 16);
}

TEST_F(KeyInput, KeysTypedOnTheKeyboardAreQueuedOnce) {
    platform::tap_key('A');
    platform::tap_key(platform::vk::enter);
    platform::tap_key(platform::vk::f1 + 4);  // F5
    platform::tap_key(platform::vk::home);    // no code
    key_message_pump();
    EXPECT_EQ(read_all(), (std::vector<uint16_t>{'a', 13, 0x3F00}));
    EXPECT_EQ(platform::queued_message_count(), 0u);  // characters taken by the same pass
}

// A result of 0 means the message was no key press, 1 a key message that yields no code, and
// anything else is the code itself. A letter's WM_KEYDOWN gives 1 because its character comes with
// WM_CHAR.
TEST_F(KeyInput, ProcessKeyMessagesResults) {
    struct Case {
        uint32_t message;
        uintptr_t wparam;
        uint16_t result;
    } cases[] = {
        {WM_MOUSEMOVE, 0, 0},        {WM_KEYUP, VK_RETURN, 0},
        {WM_KEYDOWN, VK_HOME, 1},    {WM_CHAR, 13, 1},
        {WM_CHAR, 200, 1},           {WM_KEYDOWN, 'A', 1},
        {WM_KEYDOWN, VK_ESCAPE, 27}, {WM_KEYDOWN, VK_F10, 0x4400},
        {WM_KEYDOWN, VK_UP, 0x4800}, {WM_KEYDOWN, VK_NEXT, 0x5100},
        {WM_CHAR, '~', '~'},         {WM_KEYDOWN, VK_F12, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(process_key_messages(nullptr, c.message, c.wparam, 0), c.result)
            << c.message << " " << c.wparam;
    }
    // Just the results above 1 were queued, in the order of the cases.
    EXPECT_EQ(read_all(), (std::vector<uint16_t>{27, 0x4400, 0x4800, 0x5100, '~'}));
}

TEST_F(KeyInput, AnAutoRepeatIsQueuedWithItsRepeatFlag) {
    // A second press without a release between them is what makes the auto-repeat.
    platform::press_key(platform::vk::tab);
    platform::press_key(platform::vk::tab);
    key_message_pump();
    input::KeyEntry first, second;
    // The whole entry is taken, since read_getkey_queue returns the code without the repeat flag.
    ASSERT_TRUE(input::take_key(first));
    ASSERT_TRUE(input::take_key(second));
    EXPECT_EQ(first.code, 9);
    EXPECT_EQ(first.repeat, 0);
    EXPECT_EQ(second.repeat, 1);
}

TEST_F(KeyInput, TheBreakStateReadsTerminateThreeTimesInFourAndKeepsTheQueue) {
    process_key_messages(nullptr, WM_CHAR, 'x', 0);
    terminal_break(1);
    EXPECT_EQ(input::calibration_exit_flag(), 1);
    std::vector<uint16_t> got;
    for (int i = 0; i < 8; ++i) {
        got.push_back(getkey());
    }
    // The phase depends on earlier breaks in the process; the rhythm does not.
    int zeros = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == 0) {
            ++zeros;
            // Zeros come four reads apart, for example at 2 and 6, so eight reads hold two. From
            // index 4 on, the next zero would lie past the last read.
            EXPECT_TRUE(i + 4 >= got.size() || got[i + 4] == 0);
        } else {
            EXPECT_EQ(got[i], 0x7FFF);
        }
    }
    EXPECT_EQ(zeros, 2);
    terminal_break(0);
    // The key typed before the break is still there: getkey answered from the break state without
    // taking it.
    EXPECT_EQ(read_getkey_queue(), 'x');
}

// The keys are read as they are held, so letting go of C ends the break at once even with Ctrl
// still down, and the flag stays 0 while both are held.
TEST_F(KeyInput, CtrlCHeldActsAsABreakWithoutTheFlag) {
    EXPECT_EQ(break_pressed(), 0);
    platform::set_key_held(platform::vk::control, true);
    platform::set_key_held('C', true);
    EXPECT_EQ(break_pressed(), 1);
    EXPECT_EQ(input::break_flag(), 0);
    platform::set_key_held('C', false);
    EXPECT_EQ(break_pressed(), 0);
    platform::set_key_held(VK_ESCAPE, true);
    EXPECT_EQ(escape_pressed(), 1);
}

TEST_F(KeyInput, PumpDelayOfFifteenNeverPumps) {
    platform::post_message(window, WM_USER, 0, 0);
    pump_delay(0);
    pump_delay(15);
    // The log may already hold other messages, so just its last entry is checked; the count of 1
    // shows that WM_USER still waits.
    EXPECT_TRUE(seen.empty() || seen.back() != WM_USER);
    EXPECT_EQ(platform::queued_message_count(), 1u);
    // Pumps in all but its last 20 ms: long enough that a stalled test thread still reaches a
    // pump on a busy machine.
    pump_delay(300);
    EXPECT_EQ(seen.back(), WM_USER);
}

TEST_F(KeyInput, AMessageTheDialogTakesEndsThePass) {
    WindowId dialog = platform::create_window({"d", {0, 0, 10, 10}, true, true, 0, remember, true});
    // Drops whatever was logged while the dialog was created, so that the comparisons below can be
    // exact.
    seen.clear();
    platform::post_message(dialog, WM_USER + 1, 0, 0);
    platform::post_message(dialog, WM_USER + 2, 0, 0);
    message_pump(platform::handle_of_window(dialog));
    // The second message stays queued until the next call, because the pass ended with the first
    // one.
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 1}));
    message_pump(platform::handle_of_window(dialog));
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(KeyInput, AQuitForTheExperimentWindowStartsTheBreak) {
    // Makes this window the experiment window, which the quit must be addressed to in order to
    // start a break.
    ASSERT_EQ(init_expt_graphics(platform::handle_of_window(window), nullptr), 0);
    // A break raises this flag too, so it is lowered first; otherwise one left by an earlier test
    // could satisfy the check below.
    input::clear_calibration_exit();
    platform::post_message(window, WM_QUIT, 0, 0);
    platform::post_quit_message(0);  // for no window: not the experiment window's
    EXPECT_EQ(message_pump(nullptr), 1);
    EXPECT_EQ(input::break_flag(), 1);
    EXPECT_EQ(input::calibration_exit_flag(), 1);
    EXPECT_EQ(platform::queued_message_count(), 0u);  // not re-posted
    terminal_break(0);
    platform::post_quit_message(0);
    // With the break ended, a quit for no window returns 0 by itself, so the 1 above came from the
    // window's quit.
    EXPECT_EQ(message_pump(nullptr), 0);
    close_expt_graphics();
}

TEST(KeyPacket, TheLibrarysKeyAndButtonPacketBytes) {
    std::array<uint8_t, 32> p{};
    tracker::build_keybutton_packet(p, 0xFF00, 2, 10);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[24], 0);
    EXPECT_EQ(p[25], 0);
    EXPECT_EQ(p[28], 10);
    EXPECT_EQ(p[29], 2);
    // Codes and the next argument are stored high byte first: 0x3F00 as 3F 00 and 0x0102 as 01 02.
    // The array is reused, so byte 29 going from 2 to 0 shows it is written again.
    tracker::build_keybutton_packet(p, 0x3F00, 0x0102, 1);
    EXPECT_EQ(p[24], 0x3F);
    EXPECT_EQ(p[25], 0x00);
    EXPECT_EQ(p[26], 0x01);
    EXPECT_EQ(p[27], 0x02);
    EXPECT_EQ(p[28], 1);
    EXPECT_EQ(p[29], 0);
    for (size_t i = 2; i < 24; ++i) {
        EXPECT_EQ(p[i], 0) << i;
    }
}

}  // namespace
}  // namespace ocutrax
