// Windows, message queues and the keyboard of the in-memory world.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/constants.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/mouse.h"
#include "platform/windows.h"

namespace ocutrax::platform {
namespace {

// Drives the in-memory windows through posted messages and simulated keys and mouse, then reads
// the queue back and compares order, target window and parameters. Input calls change the key and
// pointer state at once and queue messages, which a test takes out with peek_message or drain.
// Window procedures run separately, on creation, dispatch or dialog routing, and recording_proc
// logs those calls in this shared vector. Windows, keys and the log outlive a single test, so the
// fixture resets them before each one.
std::vector<Message> dispatched;
// The procedure gets no context argument, so it can only log to a variable at file level. The
// fixed 7 lets a test recognise its result when dispatch_message hands it back.
intptr_t recording_proc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    dispatched.push_back(Message{window, message, wparam, lparam, 0, 0});
    return 7;
}

class PlatformWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_windows();
        // Needed because some tests end with keys still down, such as the left alt key, which
        // would turn the next test's key presses into system keys.
        release_all_keys();
        dispatched.clear();
    }
    // Empties the calling thread's queue in order, for any window and any message. It does not
    // translate, so key presses read this way add no character messages.
    std::vector<Message> drain() {
        std::vector<Message> out;
        Message m;
        while (peek_message(m, {}, true)) {
            out.push_back(m);
        }
        return out;
    }
};

TEST_F(PlatformWorld, WindowsKeepTheirStateAndTheForeground) {
    // The values are name, rectangle, visible, enabled, owner, window procedure and whether it is
    // a dialog.
    WindowId a = create_window({"a", {0, 0, 640, 480}, true, true, no_window, nullptr, false});
    WindowId b = create_window({"b", {10, 20, 110, 220}, false, false, a, nullptr, false});
    ASSERT_NE(a, no_window);
    ASSERT_NE(b, no_window);
    EXPECT_EQ(foreground_window(), a);  // b was created hidden
    Rect r;
    ASSERT_TRUE(window_rect(b, r));
    EXPECT_EQ(r, (Rect{10, 20, 110, 220}));
    EXPECT_FALSE(is_visible(b));
    EXPECT_FALSE(is_enabled(b));
    EXPECT_TRUE(enable_window(b, true));  // reports that it was disabled
    EXPECT_TRUE(is_enabled(b));
    // The result is the earlier visibility, so false means that the window was hidden, not that
    // the call failed.
    EXPECT_FALSE(show_window(b, true));
    EXPECT_TRUE(bring_window_to_top(b));
    EXPECT_EQ(foreground_window(), b);
    EXPECT_EQ(window_owner(b), a);
    // Destroying the owner takes the owned window with it.
    EXPECT_TRUE(destroy_window(a));
    EXPECT_FALSE(is_window(a));
    EXPECT_FALSE(is_window(b));
    EXPECT_EQ(foreground_window(), no_window);
    EXPECT_FALSE(is_window(12345));
    EXPECT_FALSE(destroy_window(a));
}

TEST_F(PlatformWorld, PeekFiltersByRangeAndLeavesTheRestInOrder) {
    WindowId w = create_window({"w", {0, 0, 10, 10}, true, true, no_window, recording_proc, false});
    post_message(w, msg::mouse_move, 1, 0);
    post_message(w, msg::key_down, 2, 0);
    post_message(w, msg::user, 3, 0);
    post_message(w, msg::character, 4, 0);
    Message m;
    // no_window in the filter accepts messages of any window. The key range takes in key_down and
    // character but neither mouse_move nor user.
    ASSERT_TRUE(peek_message(m, {no_window, msg::key_first, msg::key_last}, false));
    EXPECT_EQ(m.wparam, 2u);  // looked at, not removed
    ASSERT_TRUE(peek_message(m, {no_window, msg::key_first, msg::key_last}, true));
    // The first removal takes the key_down seen above (2), the second skips the user message and
    // takes the character (4).
    ASSERT_TRUE(peek_message(m, {no_window, msg::key_first, msg::key_last}, true));
    EXPECT_EQ(m.wparam, 4u);
    // False although two messages are still queued: the answer concerns the filter, not the whole
    // queue.
    EXPECT_FALSE(peek_message(m, {no_window, msg::key_first, msg::key_last}, true));
    auto rest = drain();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].message, msg::mouse_move);
    EXPECT_EQ(rest[1].message, msg::user);
    EXPECT_EQ(dispatch_message(rest[1]), 7);
    ASSERT_EQ(dispatched.size(), 2u);  // create, then the dispatched message
    EXPECT_EQ(dispatched[1].message, msg::user);
}

TEST_F(PlatformWorld, MessagesGoToTheQueueOfTheWindowsThread) {
    WindowId w = create_window({"w", {0, 0, 10, 10}, true, true, no_window, nullptr, false});
    // The window belongs to the main thread, so this thread's post must land there and leave its
    // own queue with nothing but the quit message.
    std::thread other([&] {
        EXPECT_TRUE(post_message(w, msg::user, 1, 0));
        post_quit_message(3);  // stays on the other thread's own queue
        Message m;
        EXPECT_TRUE(peek_message(m, {}, true));
        EXPECT_EQ(m.message, msg::quit);
        EXPECT_FALSE(peek_message(m, {}, true));
    });
    // Joining first makes sure the post has happened before the main queue is read.
    other.join();
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, w);
    EXPECT_FALSE(post_message(9999, msg::user, 0, 0));
}

TEST_F(PlatformWorld, KeyPressesGiveKeyDownCharacterAndKeyUpWithTheirBits) {
    WindowId w = create_window({"w", {0, 0, 10, 10}, true, true, no_window, nullptr, false});
    press_key(vk::left_shift);
    press_key('A');
    press_key('A');  // auto-repeat
    release_key('A');
    release_key(vk::left_shift);
    std::vector<Message> got;
    Message m;
    // All keys were pressed and released before this loop runs. A character made by
    // translate_message must come out on the next peek, ahead of key messages already waiting, or
    // the order below would not hold.
    while (peek_message(m, {}, true)) {
        got.push_back(m);
        translate_message(m);
    }
    // shift down, A down, 'A', A down (repeat), 'A', A up, shift up
    ASSERT_EQ(got.size(), 7u);
    // The left shift key is reported under the general shift code.
    EXPECT_EQ(got[0].wparam, vk::shift);
    EXPECT_EQ(got[1].message, msg::key_down);
    EXPECT_EQ(got[1].window, w);
    // Clear on the first press; the repeat below has it set because the key was already down.
    EXPECT_EQ(got[1].lparam & key_bits::previous_state, 0);
    EXPECT_EQ((got[1].lparam >> 16) & 0xFF, 0x1E);  // scan code of A
    EXPECT_EQ(got[2].message, msg::character);
    EXPECT_EQ(got[2].wparam, static_cast<uintptr_t>('A'));  // shift of its moment, not the pump's
    EXPECT_NE(got[3].lparam & key_bits::previous_state, 0);
    EXPECT_EQ(got[4].wparam, static_cast<uintptr_t>('A'));
    EXPECT_EQ(got[5].message, msg::key_up);
    EXPECT_NE(got[5].lparam & static_cast<intptr_t>(key_bits::transition), 0);
    EXPECT_FALSE(key_is_down('A'));
}

// A result of 0 means the key gives no character, as for the function and home keys. Control with
// a letter gives its place in the alphabet, so C gives 3.
TEST_F(PlatformWorld, TranslationTable) {
    struct Case {
        uint32_t key;
        bool shift, control;
        uint8_t ch;
    } cases[] = {
        {'A', false, false, 'a'},       {'Z', true, false, 'Z'},
        {'C', false, true, 3},          {'1', true, false, '!'},
        {'0', false, false, '0'},       {vk::enter, false, false, 13},
        {vk::escape, false, false, 27}, {vk::oem_2, true, false, '?'},
        {vk::f1 + 4, false, false, 0},  {vk::home, false, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_character(c.key, c.shift, c.control), c.ch) << c.key;
    }
}

TEST_F(PlatformWorld, AltCombinationsAreSystemKeysWithoutCharacters) {
    create_window({"w", {0, 0, 10, 10}, true, true, no_window, nullptr, false});
    press_key(vk::left_menu);
    press_key('F');
    auto got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].message, msg::sys_key_down);
    // False tells the pump that no character was made, since alt was down when F was pressed.
    EXPECT_FALSE(translate_message(got[1]));
}

TEST_F(PlatformWorld, HeldKeysShowInTheAsyncState) {
    set_key_held(vk::control, true);
    set_key_held(vk::key_c, true);
    // A held key sets the top bit of the signed result, which makes it negative.
    EXPECT_LT(async_key_state(vk::control), 0);
    // Holding the general control code also counts as holding the left key.
    EXPECT_LT(async_key_state(vk::left_control), 0);
    EXPECT_LT(async_key_state(vk::key_c), 0);
    // set_key_held changes only the key state, unlike press_key, which also queues messages.
    EXPECT_EQ(queued_message_count(), 0u);
    set_key_held(vk::control, false);
    EXPECT_EQ(async_key_state(vk::control), 0);
}

TEST_F(PlatformWorld, DialogRoutingTakesOnlyTheDialogsMessages) {
    WindowId main_window =
        create_window({"m", {0, 0, 10, 10}, true, true, no_window, nullptr, false});
    WindowId dialog =
        create_window({"d", {0, 0, 10, 10}, true, true, main_window, recording_proc, true});
    WindowId control = create_window({"c", {0, 0, 5, 5}, true, true, dialog, nullptr, false});
    // Creating the dialog already called its procedure, so that record is dropped before counting.
    dispatched.clear();
    // The control is owned by the dialog, so its message is accepted and handed to the dialog's
    // procedure, which is logged with the dialog as its window. The main window is the dialog's
    // owner and is not part of it.
    EXPECT_TRUE(is_dialog_message(dialog, Message{control, msg::key_down, 13, 0, 0, 0}));
    EXPECT_FALSE(is_dialog_message(dialog, Message{main_window, msg::key_down, 13, 0, 0, 0}));
    EXPECT_FALSE(is_dialog_message(no_window, Message{control, msg::key_down, 13, 0, 0, 0}));
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].window, dialog);
}

TEST_F(PlatformWorld, MouseMessagesGoToTheWindowUnderThePointerInItsOwnCoordinates) {
    WindowId back = create_window({"b", {0, 0, 100, 100}, true, true, no_window, nullptr, false});
    WindowId dialog = create_window({"d", {20, 30, 60, 70}, true, true, back, nullptr, true});
    WindowId off = create_window({"o", {60, 0, 100, 20}, true, false, no_window, nullptr, false});
    bring_window_to_top(back);  // an owned window stays above its owner
    bring_window_to_top(off);
    press_key(vk::left_shift);
    // Throws away the shift key's message but leaves the key down, so the mouse messages below
    // carry the shift bit.
    drain();
    // The dialog starts at (20, 30), so the screen point (25, 40) arrives as (5, 10).
    press_mouse_button(MouseButton::left, 25, 40);
    move_mouse(5, 6);
    // The message is dropped but the button state still changes: the left button reads as up
    // afterwards, and the next press carries only the right bit.
    release_mouse_button(MouseButton::left, 70, 10);  // over a disabled window: no message
    press_mouse_button(MouseButton::right, 90, 90);
    EXPECT_TRUE(key_is_down(vk::right_button));
    EXPECT_FALSE(key_is_down(vk::left_button));
    // The position is relative to the dialog, so (-3, 2) is the screen point (17, 32). That lies
    // outside the dialog, which still gets the message, and the negative x must survive being
    // packed into lparam.
    press_mouse_button_in(dialog, MouseButton::left, -3, 2);  // input of the dialog's own window
    auto got = drain();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, msg::left_button_down);
    EXPECT_EQ(got[0].window, dialog);
    EXPECT_EQ(mouse_x(got[0].lparam), 5);
    EXPECT_EQ(mouse_y(got[0].lparam), 10);
    EXPECT_EQ(got[0].wparam, mouse_bits::left | mouse_bits::shift);
    EXPECT_EQ(got[1].message, msg::mouse_move);
    EXPECT_EQ(got[1].window, back);
    EXPECT_EQ(got[1].wparam, mouse_bits::left | mouse_bits::shift);
    EXPECT_EQ(got[2].message, msg::right_button_down);
    EXPECT_EQ(got[2].window, back);
    EXPECT_EQ(got[2].wparam, mouse_bits::right | mouse_bits::shift);
    EXPECT_EQ(got[3].window, dialog);
    EXPECT_EQ(mouse_x(got[3].lparam), -3);
    EXPECT_EQ(mouse_y(got[3].lparam), 2);
    EXPECT_EQ(mouse_state().x, 17);
    EXPECT_EQ(mouse_state().y, 32);
    // A disabled window is still found here, though it received no message above.
    EXPECT_EQ(window_at(65, 10), off);
    EXPECT_EQ(window_at(120, 10), no_window);
    // The dialog is found, not its owner, although the owner was brought to the top after the
    // dialog was created.
    EXPECT_EQ(window_at(30, 40), dialog);
    destroy_window(off);
}

}  // namespace
}  // namespace ocutrax::platform
