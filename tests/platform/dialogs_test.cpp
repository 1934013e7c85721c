// The dialogs, answered by the headless backend's script through their own input: the edit
// box's rules, the edit dialog's ends, the progress dialog's bar and Cancel, the save-as
// dialog's checks of the name, and a backend that shows no dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/core/backend.h"
#include "platform/core/edit_box.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::platform {
namespace {

using headless::DialogAnswer;

// Gives each dialog test a 640 x 480 screen, the headless backend and an owner window that fills
// the screen. The backend's answers and its record of shown dialogs outlive a single dialog, so
// both are emptied here; otherwise a test would find the dialogs of the one before it at shown[0].
// Tests script their answers first, run a dialog, then read the record.
class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_windows();
        ASSERT_TRUE(set_screen_mode({640, 480, 32, 60.0}));
        ASSERT_TRUE(open_display_on(headless_backend()));
        headless::clear_shown_dialogs();
        headless::script_dialogs({});
        owner = create_window({"expt", {0, 0, 640, 480}, true, true, no_window, nullptr, false});
    }
    void TearDown() override { close_display(); }

    // What the experiment program's pump does: every message of the thread, the dialog's own
    // through the dialog.
    static void pump(WindowId dialog) {
        // Runs until the queue is empty and then returns, so a test can go on after each step. The
        // dialog is offered a message first, and one it has taken must not be dispatched a second
        // time.
        Message m;
        while (peek_message(m, {}, true)) {
            if (!is_dialog_message(dialog, m)) {
                translate_message(m);
                dispatch_message(m);
            }
        }
    }
    // Counts exact matches only: a pixel of a neighbouring shade does not count.
    static int pixels_of(const headless::ShownDialog& d, uint32_t colour) {
        return static_cast<int>(std::count(d.picture.begin(), d.picture.end(), colour));
    }

    WindowId owner = no_window;
};

// Drives the edit box alone, with no window or backend. The cases show that a given text starts
// out selected, so the first character typed replaces it, while a movement key drops the selection
// and keeps the text. A limit of 0 means no limit.
TEST(EditBox, TypingReplacesTheGivenTextAndKeepsToTheLimit) {
    struct Case {
        size_t limit;
        bool upper;
        std::string given;
        std::vector<uint32_t> input;  // characters, or key-downs above 0xFF
        std::string text;
        size_t caret;
    };
    // Lies above every byte value, so one list can hold both characters and key-downs without
    // confusing a key code with a character of the same number.
    constexpr uint32_t key = 0x10000;
    // In the case with limit 4, the given text is kept at six characters although it exceeds the
    // limit. End and a backspace leave "abcde", and the z is refused because five is still more
    // than four. In the last case 13, 27 and 200 are all ignored, and only the c is added.
    const Case cases[] = {
        {8, true, "old", {'a', 'b', 'c'}, "ABC", 3},
        {3, false, "", {'a', 'b', 'c', 'd'}, "abc", 3},
        {0, false, "abc", {key | vk::end, 8, 8}, "a", 1},
        {0, false, "abc", {8}, "", 0},  // backspace takes the selected text
        {0, false, "abc", {key | vk::home, key | vk::del, 'x'}, "xbc", 1},
        {0, false, "abc", {key | vk::left, 'x'}, "xabc", 1},
        {4, false, "abcdef", {key | vk::end, 8, 'z'}, "abcde", 5},      // over the limit: no room
        {0, false, "ab", {key | vk::end, 13, 27, 200, 'c'}, "abc", 3},  // no control characters
    };
    for (const Case& c : cases) {
        detail::EditBox box(c.limit, c.upper);
        box.set_text(c.given);
        // An empty text has nothing to select, so it is let through.
        EXPECT_TRUE(box.all_selected() || c.given.empty());
        for (uint32_t in : c.input) {
            if (in & key) {
                box.key(in & 0xFF);
            } else {
                box.type(static_cast<uint8_t>(in));
            }
        }
        EXPECT_EQ(box.text(), c.text) << c.given;
        EXPECT_EQ(box.caret(), c.caret) << c.given;
    }
}

TEST_F(Dialogs, TheEditDialogEndsWithOkCancelOrClose) {
    EditDialogSpec params{
        owner, "Create TRK file", "Enter an 8-character name for the TRK file:", "TEST", 8, true};
    // Each run takes the next answer in order. The third has 0 for its button, which closes the
    // dialog without pressing one, and the fourth has a carriage return in its text.
    headless::script_dialogs({DialogAnswer{"mydata_file", dialog_item::ok},
                              DialogAnswer{"other", dialog_item::cancel}, DialogAnswer{"closed", 0},
                              DialogAnswer{"ab\rcd"}});
    EditDialogResult r = run_edit_dialog(params);
    EXPECT_EQ(r.end, DialogEnd::ok);
    // Of the 11 characters typed the box takes the first eight, m to f, and turns them into
    // capitals.
    EXPECT_EQ(r.text, "MYDATA_F");  // capitals, at most eight
    r = run_edit_dialog(params);
    EXPECT_EQ(r.end, DialogEnd::cancel);
    // The typed "other" is not handed back: a cancelled dialog returns an empty text.
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(run_edit_dialog(params).end, DialogEnd::closed);
    r = run_edit_dialog(params);  // Enter presses OK
    EXPECT_EQ(r.end, DialogEnd::ok);
    // The dialog ends at the carriage return, so the c and d after it never become part of the
    // text.
    EXPECT_EQ(r.text, "AB");
    EXPECT_EQ(run_edit_dialog(params).end, DialogEnd::cancel);  // no answer left: cancelled

    auto shown = headless::shown_dialogs();
    // The run without an answer was shown as well, so it counts as the fifth.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].kind, DialogKind::edit);
    EXPECT_EQ(shown[0].title, "Create TRK file");
    EXPECT_EQ(shown[0].messages.front(), params.prompt);
    EXPECT_EQ(shown[0].first_text, "TEST");
    EXPECT_EQ(shown[0].last_text, "MYDATA_F");
    EXPECT_FALSE(shown[0].open);
    EXPECT_TRUE(is_enabled(owner));  // given back after each dialog
    // Each dialog has to use up its own messages, or a later pump would meet leftovers for a
    // window that is gone.
    EXPECT_EQ(queued_message_count(), 0u);
    // Its picture: the dialog's face, black text and the white edit box.
    EXPECT_GT(pixels_of(shown[0], 0x000000), 50);
    EXPECT_GT(pixels_of(shown[0], 0xFFFFFF), 500);
}

TEST_F(Dialogs, TheProgressDialogShowsItsBarAndTellsOfCancel) {
    // Static, so that the procedure below can reach it without a capture. It therefore keeps its
    // contents if the test is repeated in one process, and is cleared first.
    static std::vector<std::pair<uint32_t, uintptr_t>> told;
    told.clear();
    ProgressDialogSpec params{
        owner, "File Transfer", "Transferring TEST.TRK to x (3300 bytes)", 100,
        [](WindowId, uint32_t message, uintptr_t wparam, intptr_t) -> intptr_t {
            told.emplace_back(message, wparam);
            return 0;
        }};
    // Cancel is pressed once the position reaches 50.
    headless::script_dialogs({DialogAnswer{.cancel_at = 50}});
    WindowId d = create_progress_dialog(params);
    ASSERT_NE(d, no_window);
    EXPECT_TRUE(is_dialog_window(d));
    EXPECT_EQ(window_owner(d), owner);
    Rect r;
    ASSERT_TRUE(window_rect(d, r));
    EXPECT_EQ(r.left, (640 - r.width()) / 2);  // centred on the screen
    // Stops after the first step at which the procedure has been told. With Cancel at 50 that
    // leaves six positions, 0 to 50, and 60 is never set.
    for (int32_t p = 0; p <= 100 && told.empty(); p += 10) {
        set_progress_position(d, p);
        pump(d);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, msg::command);
    EXPECT_EQ(told[0].second, static_cast<uintptr_t>(dialog_item::cancel));
    auto shown = headless::shown_dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].positions, (std::vector<int32_t>{0, 10, 20, 30, 40, 50}));
    EXPECT_EQ(shown[0].messages, std::vector<std::string>{params.text});
    EXPECT_EQ(shown[0].range, 100);
    // The bar is filled in proportion: half of it at 50, all of it at 100 (navy pixels).
    const int half = pixels_of(shown[0], 0x000080);
    // The dialog is still there after Cancel: when it has a procedure it only tells it, and
    // closing is left to the program.
    set_progress_position(d, 100);
    const int full = pixels_of(headless::shown_dialogs()[0], 0x000080);
    // Rounding to whole pixels may shift the edge of the bar, so a twentieth of the full bar is
    // allowed either way.
    EXPECT_NEAR(half * 2, full, full / 20);
    // The position stays at 100, which is half of the new range, so the bar has to shrink without
    // a new position being set.
    set_progress_range(d, 200);
    EXPECT_NEAR(pixels_of(headless::shown_dialogs()[0], 0x000080) * 2, full, full / 20);
    EXPECT_TRUE(set_progress_text(d, "Done"));
    EXPECT_EQ(headless::shown_dialogs()[0].messages.back(), "Done");
    EXPECT_TRUE(destroy_window(d));
    EXPECT_FALSE(headless::shown_dialogs()[0].open);
    // A dialog that has been destroyed is reported with false.
    EXPECT_FALSE(set_progress_position(d, 10));
}

TEST_F(Dialogs, AButtonActsOnlyWhenTheMouseIsReleasedOverIt) {
    // Without a procedure to tell, Cancel closes the progress dialog itself.
    WindowId d = create_progress_dialog({owner, "File Transfer", "x", 10, nullptr});
    ASSERT_NE(d, no_window);
    Rect cancel;
    const auto shown = headless::shown_dialogs();
    // The button is looked up in the record, so the test does not depend on the layout. If there
    // is no Cancel button, the rectangle stays empty and the next check stops the test.
    for (const auto& [id, rect] : shown[0].buttons) {
        if (id == dialog_item::cancel) {
            cancel = rect;
        }
    }
    ASSERT_FALSE(cancel.empty());
    press_mouse_button_in(d, MouseButton::left, cancel.left + 3, cancel.top + 3);
    // Three pixels beyond the right edge: the press began on the button, but it is given up
    // because the release is elsewhere.
    release_mouse_button_in(d, MouseButton::left, cancel.right + 3, cancel.top + 3);
    pump(d);
    EXPECT_TRUE(is_window(d));
    press_mouse_button_in(d, MouseButton::left, cancel.left + 3, cancel.top + 3);
    // The release need not hit the same point as the press, only the same button.
    release_mouse_button_in(d, MouseButton::left, cancel.left + 4, cancel.top + 4);
    pump(d);
    EXPECT_FALSE(is_window(d));
    // Escape typed in the dialog is Cancel too.
    d = create_progress_dialog({owner, "File Transfer", "x", 10, nullptr});
    post_message(d, msg::character, 27, 0);
    pump(d);
    EXPECT_FALSE(is_window(d));
}

// Adds a folder of its own to work in, with a subfolder and an existing file old.trk to be
// replaced. The process number in its name keeps test runs at the same time apart.
class SaveDialog : public Dialogs {
  protected:
    void SetUp() override {
        Dialogs::SetUp();
        dir = std::filesystem::temp_directory_path() / ("ocutrax_save_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "sub");
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(dir / "old.trk") << "x";
        params = SaveDialogSpec{owner,
                                "Transfer file as...",
                                dir.string(),
                                "*.trk",
                                {{"TRK file   (*.TRK)", "*.TRK"}, {"All files   (*.*)", "*.*"}},
                                "*.trk"};
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        Dialogs::TearDown();
    }
    std::filesystem::path dir;
    SaveDialogSpec params;
};

TEST_F(SaveDialog, ChecksTheNameAndAsksBeforeReplacingAFile) {
    const std::string d = dir.string();
    struct Case {
        DialogAnswer answer;
        DialogEnd end;
        std::string path;
        std::string message;  // the last thing it said, if anything
    };
    // "test" gets the extension .trk, while name.dat keeps its own and its backslash becomes a
    // slash. An absolute path is not put behind the folder. An empty answer leaves the "*.trk"
    // already in the box, which is refused for its star. "sub" is also the name of a folder, but
    // with the extension added it is a new file.
    const Case cases[] = {
        {{"test"}, DialogEnd::ok, d + "/test.trk", ""},
        {{"sub\\name.dat"}, DialogEnd::ok, d + "/sub/name.dat", ""},
        {{d + "/sub/abs"}, DialogEnd::ok, d + "/sub/abs.trk", ""},
        {{"old", dialog_item::ok, -1, true}, DialogEnd::ok, d + "/old.trk", ""},
        {{"old", dialog_item::ok, -1, false}, DialogEnd::cancel, "", ""},
        {{"", dialog_item::ok}, DialogEnd::cancel, "", "A file name cannot hold * or ?."},
        {{"/nonexistent/x"}, DialogEnd::cancel, "", "The folder /nonexistent does not exist."},
        {{"sub"}, DialogEnd::ok, d + "/sub.trk", ""},
        {{"x", dialog_item::cancel}, DialogEnd::cancel, "", ""},
        {{"x", 0}, DialogEnd::closed, "", ""},
    };
    for (const Case& c : cases) {
        headless::clear_shown_dialogs();
        // There is one answer per run, so when a name is refused or the replacement declined, the
        // dialog stays open, finds no further answer and ends as cancelled.
        headless::script_dialogs({c.answer});
        SaveDialogResult r = run_save_dialog(params);
        EXPECT_EQ(r.end, c.end) << c.answer.typed;
        EXPECT_EQ(r.path, c.path) << c.answer.typed;
        auto shown = headless::shown_dialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first_text, "*.trk");
        EXPECT_EQ(shown[0].directory, d);
        // Only old.trk exists already, so its two cases are the only ones in which the question
        // may appear.
        EXPECT_EQ(shown[0].asked_to_replace, c.answer.typed == "old") << c.answer.typed;
        if (!c.message.empty()) {
            EXPECT_EQ(shown[0].messages.back(), c.message) << c.answer.typed;
        }
    }
    // Without a directory, names are saved in the current one; replacing may go unasked.
    params.directory.clear();
    params.ask_before_overwrite = false;
    // With the directory empty and only "old" typed, the folder in the result can come only from
    // this path.
    params.file_name = dir.string() + "/old.trk";
    headless::script_dialogs({DialogAnswer{"old"}});
    SaveDialogResult r = run_save_dialog(params);
    EXPECT_EQ(r.path, d + "/old.trk");
}

TEST(DialogsUnsupported, ABackendWithoutDialogsFailsEachAtOnce) {
    // Gives only a name and an open function, with nothing that could show a dialog.
    static const DisplayBackend bare{.name = "bare", .open = [](int32_t, int32_t) { return true; }};
    ASSERT_TRUE(open_display_on(bare));
    EXPECT_EQ(create_progress_dialog({}), no_window);
    // The end is failed, not cancel, so a caller can tell a missing dialog from a user who
    // declined.
    EXPECT_EQ(run_edit_dialog({}).end, DialogEnd::failed);
    EXPECT_EQ(run_save_dialog({}).end, DialogEnd::failed);
    EXPECT_EQ(create_progress_dialog({12345, "t", "x", 10, nullptr}), no_window);
    close_display();
}

}  // namespace
}  // namespace ocutrax::platform
