// Time, command and read requests, messages and the common header of the tracker's packets.
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Mode;

class Requests : public SimTest {};

TEST_F(Requests, TimeReplyCarriesTheRequestNumberAndTheTrackersClock) {
    start();
    std::this_thread::sleep_for(50ms);
    // Answered without a connection: the display computer asks the default address for it.
    const std::uint32_t before = sim->clock_ms();
    display.send(request_packet(40, 0xDEADBEEF, ""));
    const auto d = display.expect(3, 40);
    ASSERT_TRUE(d);
    const Reply r = read_reply(d->bytes);
    EXPECT_EQ(d->from_ip, "127.0.0.2");
    EXPECT_EQ(r.number, 0xDEADBEEFu);
    EXPECT_GE(r.time, before);
    EXPECT_LE(r.time, sim->clock_ms());
    EXPECT_GE(r.time, 50u);
}

// A real tracker has been on for a while when it records: its clock never reads 0 then, and an
// event time of 0 would read as none on the display computer.
TEST_F(Requests, ClockStartsWhereTheOptionSaysAnHourByDefault) {
    for (const std::uint32_t clock_start : {3'600'000u, 0u, 4'294'967'000u}) {
        ocutrax_sim::Options o = fast();
        if (clock_start != 3'600'000u) {
            o.clock_start_ms = clock_start;
        }
        start(o);
        display.send(request_packet(40, 7, ""));
        const auto d = display.expect(3, 40);
        ASSERT_TRUE(d);
        const std::uint32_t elapsed = read_reply(d->bytes).time - clock_start;
        EXPECT_LT(elapsed, 2000u) << "clock start " << clock_start;
        sim->stop();
    }
}

TEST_F(Requests, HeaderCarriesModeChangeFlagAndStatusWords) {
    start_connected();
    display.forget();
    // The command's reply carries the new mode with the flag raised; the flag falls in a status
    // notice once the mode has settled.
    const Reply r = ok("setup_menu_mode");
    EXPECT_EQ(r.mode, 3);
    EXPECT_EQ(r.changing, 1);
    std::optional<Reply> settled;
    while (auto notice = display.reply(1)) {
        if (notice->changing == 0) {
            settled = notice;
            break;
        }
    }
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->mode, 3);

    // Word 14 reports the data file and the switches; a test can set the words outright.
    ok("heuristic_filter = ON");
    const Reply opened = ok("open_data_file 'trial.trk'");
    EXPECT_EQ(opened.word14, 0x0001 | 0x0020);
    sim->set_status_words(0xA1B2, 0xC3D4, 0x5E);
    const Reply set = ok("heuristic_filter = OFF");
    EXPECT_EQ(set.word14, 0xA1B2);
    EXPECT_EQ(set.word16, 0xC3D4);
    EXPECT_EQ(set.byte19, 0x5E);
    EXPECT_EQ(set.flags18, 0);
}

struct CommandCase {
    const char* text;
    std::uint16_t code;
};

class Commands : public SimTest, public ::testing::WithParamInterface<CommandCase> {};

// Every command text the library sends, in the form it sends it, and malformed neighbours.
TEST_P(Commands, AreAnsweredWithTheirCode) {
    start_connected();
    const auto r = display.command(GetParam().text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->subtype, 22);
    EXPECT_EQ(r->a, GetParam().code) << r->text;
    if (GetParam().code != 0) {
        EXPECT_FALSE(r->text.empty());  // a refusal says what was wrong
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Commands,
    ::testing::Values(
        CommandCase{"set_idle_mode", 0}, CommandCase{"setup_menu_mode", 0},
        CommandCase{"heuristic_filter = ON", 0}, CommandCase{"lock_record_exit = YES", 0},
        CommandCase{"lock_record_exit = NO", 0},
        CommandCase{"drift_correction_targets =    512 -40", 0},
        CommandCase{"start_drift_correction data=0,0,0,0", 0},
        CommandCase{"start_recording break data =  1,1,1,1 ", 0},
        CommandCase{"start_recording break data =  1,0,1,0 ", 0},
        CommandCase{"open_data_file 'test.trk'", 0}, CommandCase{"close_data_file", 0},
        CommandCase{"display_user_menu 1", 0}, CommandCase{"abort_playback", 0},
        CommandCase{"abort_file_transfer", 0}, CommandCase{"stop_bitmap_transfer", 0},
        CommandCase{"display_coords = 0 0 799 599", 0}, CommandCase{"calibration_points = 5", 0},
        // Not possible now, or not simulated: a code and a reason.
        CommandCase{"accept_target_fixation", 3}, CommandCase{"apply_last_drift_correction 1.0", 3},
        CommandCase{"start_playback", 3}, CommandCase{"start_file_transfer ", 3},
        CommandCase{"send_camera_image 0x13 192 160", 3},
        CommandCase{"start_bitmap_transfer 0 0 0 640 480", 0},
        CommandCase{"start_bitmap_transfer 2 0 0 640 480", 2},
        // Unknown or malformed.
        CommandCase{"make_coffee", 1}, CommandCase{"", 1}, CommandCase{"set_idle_mode now", 2},
        CommandCase{"heuristic_filter = MAYBE", 2},
        CommandCase{"drift_correction_targets = 512", 2},
        CommandCase{"drift_correction_targets = 40000 1", 2},
        CommandCase{"start_recording break data = 1,1,1", 2},
        CommandCase{"start_recording break data = 1,2,1,1", 2}, CommandCase{"open_data_file ''", 2},
        CommandCase{"display_user_menu 4", 2}, CommandCase{"calibration_points = 7", 2},
        CommandCase{"display_coords = 10 0 5 100", 2}),
    [](const auto& test_case) {
        std::string name = "code" + std::to_string(test_case.param.code) + "_";
        for (const char* c = test_case.param.text; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name + "_" + std::to_string(test_case.index);
    });

TEST_F(Requests, CommandsAndReadsFromANodeThatIsNotConnectedAreRefused) {
    start();
    auto r = display.command("setup_menu_mode");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 4);
    EXPECT_EQ(sim->mode(), Mode::idle);
    r = display.read("mode");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 4);
}

TEST_F(Requests, ACommandPacketWithABrokenTextIsStillAnswered) {
    start_connected();
    Bytes broken = request_packet(22, 77, "set_idle_mode");
    broken[26] = 0x01;  // a text length past the end of the datagram
    display.send(broken);
    const auto d = display.expect(3, 22);
    ASSERT_TRUE(d);
    const Reply r = read_reply(d->bytes);
    EXPECT_EQ(r.number, 77u);
    EXPECT_EQ(r.a, 2);
    EXPECT_TRUE(sim->commands().empty());
}

TEST_F(Requests, ReplyDelayHoldsBackCommandAnswersButKeepsTheirNumbers) {
    start_connected();
    sim->set_reply_delay_ms(250);
    const auto sent = std::chrono::steady_clock::now();
    display.send(request_packet(22, 901, "heuristic_filter = ON"));
    const auto d = display.expect(3, 22, 2000ms);
    ASSERT_TRUE(d);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 240ms);
    EXPECT_EQ(read_reply(d->bytes).number, 901u);
    // The command took effect when it arrived, not when its answer left.
    ASSERT_EQ(sim->commands().size(), 1u);
    EXPECT_LT(sim->commands()[0].time_ms + 200, sim->clock_ms());
}

TEST_F(Requests, DroppedPacketsAreLostThenAnsweringResumes) {
    start_connected();
    sim->drop_next_packets(1);
    display.send(request_packet(40, 1, ""));
    EXPECT_FALSE(display.expect(3, 40, 200ms));
    EXPECT_TRUE(display.time_request());

    // A loss rate loses about that share of the answers.
    sim->set_loss_percent(50);
    int answered = 0;
    for (std::uint32_t n = 100; n < 300; ++n) {
        display.send(request_packet(40, n, ""));
        answered += display.expect(3, 40, 50ms).has_value() ? 1 : 0;
    }
    EXPECT_GT(answered, 60);
    EXPECT_LT(answered, 140);
    sim->set_loss_percent(0);
    EXPECT_TRUE(display.time_request());
}

TEST_F(Requests, ReadRequestsAnswerTheDocumentedVariables) {
    start_connected();
    ok("display_coords = 0 0 1279 1023");
    ok("lock_record_exit = YES");
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case& c :
         {Case{"tracker_name", "OcutraxSim"}, Case{"version", "OCUTRAX 4.2.0 (simulated)"},
          Case{"mode", "1"}, Case{"display_coords", "0 0 1279 1023"},
          Case{"  calibration_points ", "9"}, Case{"LOCK_RECORD_EXIT", "YES"},
          Case{"calibrated", "NO"}, Case{"data_file", ""}, Case{"heuristic_filter", "OFF"}}) {
        const auto r = display.read(c.name);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->subtype, 21);
        EXPECT_EQ(r->a, 0) << c.name;
        EXPECT_EQ(r->text, c.value) << c.name;
    }
    const auto unknown = display.read("pupil_colour");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->a, 1);
    EXPECT_EQ(unknown->text, "unknown variable: pupil_colour");
}

TEST_F(Requests, MessagesAreKeptWithTheirTimeAndGoIntoTheOpenDataFile) {
    start_connected();
    display.send(message_packet(1, "before the file"));
    ok("open_data_file 'sub01/run1.trk'");
    display.send(message_packet(2, "TRIAL ABORTED"));
    ASSERT_TRUE(sim->wait_for_packet(5, -1, 1000ms));
    const auto deadline = std::chrono::steady_clock::now() + 1000ms;
    while (sim->messages().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    const auto messages = sim->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "before the file");
    EXPECT_EQ(messages[1].text, "TRIAL ABORTED");
    EXPECT_LE(messages[0].time_ms, messages[1].time_ms);
    const auto file = sim->data_file();
    EXPECT_TRUE(file.open);
    EXPECT_EQ(file.name, "run1.trk");  // only the last path component is kept
    ASSERT_EQ(file.messages.size(), 1u);
    EXPECT_EQ(file.messages[0].text, "TRIAL ABORTED");
    // A message whose length field runs past the datagram is not kept.
    Bytes broken = message_packet(3, "cut");
    broken[27] = 200;
    display.send(broken);
    EXPECT_TRUE(display.time_request());
    EXPECT_EQ(sim->messages().size(), 2u);
}

}  // namespace
}  // namespace sim_test
