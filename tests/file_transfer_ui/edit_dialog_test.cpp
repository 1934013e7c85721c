// edit_dialog, answered by the headless backend's script: what it shows, and what each of its
// ends leaves in the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ocutrax/ocutrax.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace pl = ocutrax::platform;
using pl::headless::DialogAnswer;

namespace {

class EditDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        pl::reset_windows();
        ASSERT_TRUE(pl::set_screen_mode({800, 600, 32, 60.0}));
        pl::headless::clear_shown_dialogs();
    }
};

TEST_F(EditDialog, OkGivesAtMostTheLimitInCapitals) {
    char text[16] = "old";
    pl::headless::script_dialogs({DialogAnswer{"abcdefghij"}});
    EXPECT_EQ(edit_dialog(nullptr, nullptr, nullptr, text, 8), 0);
    EXPECT_STREQ(text, "ABCDEFGH");
    const auto shown = pl::headless::shown_dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, pl::DialogKind::edit);
    EXPECT_EQ(shown[0].title, "Create TRK file");
    EXPECT_EQ(shown[0].messages.front(), "Enter an 8-character name for the TRK file:");
    EXPECT_EQ(shown[0].first_text, "OLD");  // the box shows capitals only
    EXPECT_FALSE(shown[0].open);
}

TEST_F(EditDialog, EachEndAndWhatItLeaves) {
    struct Case {
        DialogAnswer answer;
        int16_t limit;
        int16_t result;
        const char* text;
    } cases[] = {
        {DialogAnswer{"new", pl::dialog_item::cancel}, 8, 1, "kept"},  // Cancel: as it was
        {DialogAnswer{"new", 0}, 8, -1, "kept"},                       // closed from its frame
        {DialogAnswer{""}, 8, 0, "KEPT"},  // OK on the text shown, in capitals
        {DialogAnswer{"abc"}, 0, 0, ""},   // no room: only the NUL
        {DialogAnswer{"abc"}, -5, 0, ""},
    };
    for (const Case& c : cases) {
        char text[16] = "kept";
        pl::headless::script_dialogs({c.answer});
        EXPECT_EQ(edit_dialog(nullptr, "Data file", "Its name:", text, c.limit), c.result)
            << c.answer.typed;
        EXPECT_STREQ(text, c.text) << c.answer.typed;
    }
    const auto shown = pl::headless::shown_dialogs();
    ASSERT_EQ(shown.size(), std::size(cases));
    EXPECT_EQ(shown[0].title, "Data file");
    EXPECT_EQ(shown[0].messages.front(), "Its name:");
}

TEST_F(EditDialog, NoTextNoDialog) {
    EXPECT_EQ(edit_dialog(nullptr, nullptr, nullptr, nullptr, 8), -1);
    EXPECT_TRUE(pl::headless::shown_dialogs().empty());
}

}  // namespace
