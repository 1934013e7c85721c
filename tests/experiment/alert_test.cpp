// The error box: formatting as printf does into its bounded buffer, the caption, style and sound,
// and the library's version text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ocutrax/ocutrax.h"
#include "platform/notice.h"

namespace pl = ocutrax::platform;

namespace {

TEST(AlertPrintf, FormatsAsPrintfAndShowsTheErrorBox) {
    // The checks on count and order are exact, so notices left by an earlier test would break
    // them.
    pl::clear_notices();
    EXPECT_EQ(alert_printf("%d", 5), pl::notice_ok);
    EXPECT_EQ(alert_printf("%s-%04x %.2f%%", "trial", 255u, 1.5), pl::notice_ok);
    EXPECT_EQ(alert_printf("no conversions"), pl::notice_ok);

    const auto notices = pl::shown_notices();
    ASSERT_EQ(notices.size(), 3u);
    const char* expected[] = {"5", "trial-00ff 1.50%", "no conversions"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i].text, expected[i]);
        EXPECT_EQ(notices[i].caption, "Error");
        EXPECT_EQ(notices[i].style, 16u);
    }
    // One sound is played for each box, with the same value as the box's style.
    EXPECT_EQ(pl::played_alerts(), (std::vector<uint32_t>{16u, 16u, 16u}));
}

TEST(AlertPrintf, LongTextIsCutToTheBuffer) {
    pl::clear_notices();
    const std::string long_text(400, 'x');
    // The formatted text would be 801 characters; the first 151 are kept, so the bar and the
    // second string are lost.
    EXPECT_EQ(alert_printf("%s|%s", long_text.c_str(), long_text.c_str()), pl::notice_ok);
    // 151 is the longest text that passes whole, which fixes the limit from the other side.
    const std::string exactly(151, 'y');
    EXPECT_EQ(alert_printf("%s", exactly.c_str()), pl::notice_ok);
    const auto notices = pl::shown_notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].text, std::string(151, 'x'));
    EXPECT_EQ(notices[1].text, exactly);
}

TEST(AlertPrintf, NoFormatShowsNothing) {
    pl::clear_notices();
    // A null format is turned away before anything is formatted: no box and no sound.
    EXPECT_EQ(alert_printf(nullptr), pl::notice_not_shown);
    EXPECT_TRUE(pl::shown_notices().empty());
    EXPECT_TRUE(pl::played_alerts().empty());
}

TEST(DllVersion, CopiesTheTextAndItsNulOnly) {
    char buffer[20];
    std::memset(buffer, '#', sizeof buffer);
    ocutrax_dll_version(buffer);
    EXPECT_STREQ(buffer, "Version 2.10");
    // The text has 12 characters and its nul sits at index 12, so index 13 must still hold the
    // fill character.
    EXPECT_EQ(buffer[13], '#');
    ocutrax_dll_version(nullptr);  // no buffer, nothing to do
}

}  // namespace
