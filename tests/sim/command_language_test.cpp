// Reading command texts: the forms the display computer sends and their malformed neighbours.
#include <gtest/gtest.h>

#include "command_language.h"
#include "engine.h"
#include "tracker_sim.h"

namespace {

// A text read against every word the tracker's features registered.
ocutrax_sim::ParsedCommand parse_command(std::string_view text) {
    // The engine is built with default options on the first call and kept for later ones, so the
    // texts are all read against one set of registered words.
    static const ocutrax_sim::Engine engine{ocutrax_sim::Options{}};
    return ocutrax_sim::parse_command(text, engine.routes().command_words());
}

TEST(CommandLanguage, ReadsTheArgumentsOfTheLibrarysTexts) {
    // The blanks after the equals sign vary in number and the second value is negative; neither
    // may disturb the list {512, -40}.
    auto c = parse_command("drift_correction_targets =    512 -40");
    ASSERT_TRUE(c.command);
    EXPECT_EQ(c.command->name, "drift_correction_targets");
    EXPECT_EQ(c.command->numbers, (std::vector<long>{512, -40}));

    // The word "break" comes back as the flag, apart from the four numbers, and the blank at the
    // end adds no fifth one.
    c = parse_command("start_recording break data =  1,0,1,0 ");
    ASSERT_TRUE(c.command);
    EXPECT_TRUE(c.command->flag);
    EXPECT_EQ(c.command->numbers, (std::vector<long>{1, 0, 1, 0}));

    // A hexadecimal argument may stand among decimal ones: 0x13 arrives as the number 19.
    c = parse_command("send_camera_image 0x13 192 160");
    ASSERT_TRUE(c.command);
    EXPECT_EQ(c.command->numbers, (std::vector<long>{0x13, 192, 160}));

    // A name in capitals is still recognised, and "on" sets the flag.
    c = parse_command("HEURISTIC_FILTER = on");
    ASSERT_TRUE(c.command);
    EXPECT_TRUE(c.command->flag);

    // With no file name given the command is still accepted, with an empty text; compare the names
    // below that are given but reduce to nothing.
    c = parse_command("start_file_transfer ");
    ASSERT_TRUE(c.command);
    EXPECT_EQ(c.command->text, "");
}

TEST(CommandLanguage, FileNamesKeepOnlyTheirLastComponent) {
    struct Case {
        const char* text;
        const char* name;  // null: refused as malformed
    };
    // Both kinds of slash and the drive's colon end a component, so 'D:run.trk' gives run.trk.
    // What remains must be a usable name: 'dir/' leaves nothing and 'C:\..' leaves only two dots,
    // and both are refused. So are a quote that is never closed and a control character within the
    // name.
    for (const Case& c :
         {Case{"open_data_file 'test.trk'", "test.trk"},
          Case{"open_data_file \"a b.trk\"", "a b.trk"},
          Case{"open_data_file plain.trk", "plain.trk"},
          Case{"open_data_file '../../etc/passwd'", "passwd"},
          Case{"open_data_file 'C:\\data\\s1.trk'", "s1.trk"},
          Case{"open_data_file 'D:run.trk'", "run.trk"},
          Case{"start_file_transfer ../x/run.trk", "run.trk"},
          Case{"start_file_transfer C:\\..", nullptr}, Case{"open_data_file 'dir/'", nullptr},
          Case{"open_data_file '..'", nullptr}, Case{"open_data_file 'two words.trk", nullptr},
          Case{"open_data_file 'bell\a.trk'", nullptr}}) {
        const auto parsed = parse_command(c.text);
        if (c.name == nullptr) {
            EXPECT_FALSE(parsed.command) << c.text;
            EXPECT_EQ(parsed.code, ocutrax_sim::command_malformed) << c.text;
        } else {
            // The assertion must come first, because the next line dereferences the command. It
            // also ends the whole test, so cases after a failing one are not tried.
            ASSERT_TRUE(parsed.command) << c.text << ": " << parsed.error;
            EXPECT_EQ(parsed.command->text, c.name);
        }
    }
}

TEST(CommandLanguage, ErrorsNameTheCommandAndWhatWasExpected) {
    // 0 lies just under the range of 1 to 3, and the message gives that range back to the user.
    auto c = parse_command("display_user_menu 0");
    EXPECT_EQ(c.code, ocutrax_sim::command_malformed);
    EXPECT_EQ(c.error, "display_user_menu: expected a menu number from 1 to 3");
    // Blanks before the word are skipped, and the message names the word alone, without its
    // argument 3.
    c = parse_command("  jump 3");
    EXPECT_EQ(c.code, ocutrax_sim::command_unknown);
    EXPECT_EQ(c.error, "unknown command: jump");
    c = parse_command("start_drift_correction data=0,0,0");
    EXPECT_EQ(c.code, ocutrax_sim::command_malformed);
    // A fraction is malformed; it is not cut down to 1.
    c = parse_command("apply_last_drift_correction 1.5");
    EXPECT_EQ(c.code, ocutrax_sim::command_malformed);
}

}  // namespace
