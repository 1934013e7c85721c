// The tracker's modes: settling, the setup menu's key map, calibration, validation, drift
// correction, the user menu, recording and playback.
#include <gtest/gtest.h>

#include <thread>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Mode;
namespace keys = ocutrax_sim::keys;

class Modes : public SimTest {
  protected:
    void key(std::uint16_t code) { display.send(key_packet(code)); }
    // Waits until the tracker is in the mode with its change completed.
    void settled_in(Mode mode) {
        ASSERT_TRUE(sim->wait_for_mode(mode, 2000ms))
            << "mode " << static_cast<int>(sim->mode()) << ", wanted " << static_cast<int>(mode);
    }
    // The targets of one run, accepting each with the key until the result arrives. An accept
    // is taken once the simulated eyes hold still on the target, which takes them a while.
    std::vector<std::pair<int, int>> accept_all(std::uint16_t accept_key, Reply* result) {
        std::vector<std::pair<int, int>> shown;
        while (true) {
            auto d = display.next(5000ms);
            if (!d) {
                ADD_FAILURE() << "no result after " << shown.size() << " targets";
                return shown;
            }
            if (d->bytes.size() < 22 || d->bytes[0] != 3) {
                continue;
            }
            const Reply r = read_reply(d->bytes);
            if (r.subtype == 100) {
                EXPECT_EQ(r.changing, 0) << "a target is shown only once the mode is ready";
                shown.emplace_back(static_cast<std::int16_t>(r.a), static_cast<std::int16_t>(r.b));
                key(accept_key);
            } else if (r.subtype == 103) {
                *result = r;
                return shown;
            }
        }
    }
};

TEST_F(Modes, ModeChangeRaisesTheFlagForTheSettlingTime) {
    ocutrax_sim::Options o = fast();
    o.settle_ms = 150;
    start_connected(o);
    display.forget();
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(ok("setup_menu_mode").changing, 1);
    EXPECT_TRUE(sim->mode_changing());
    std::optional<Reply> fall;
    while (auto notice = display.reply(1, 2000ms)) {
        if (notice->changing == 0) {
            fall = notice;
            break;
        }
    }
    ASSERT_TRUE(fall);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 140ms);
    EXPECT_EQ(fall->mode, 3);
    // Every mode command is a change, even to the mode the tracker is in, so that the display
    // computer's wait for a completed change ends.
    ok("settle_time = 0");
    ok("set_idle_mode");
    settled_in(Mode::idle);
    display.forget();
    EXPECT_EQ(ok("set_idle_mode").changing, 1);
    EXPECT_TRUE(display.reply(1));
}

TEST_F(Modes, SetupMenuKeyMapReachesCameraImageAndBack) {
    start_connected();
    ok("setup_menu_mode");
    settled_in(Mode::setup_menu);
    key(keys::enter);
    settled_in(Mode::camera_image);
    key(keys::escape);
    settled_in(Mode::setup_menu);
    key('x');  // not in the map: nothing happens
    key(keys::escape);
    settled_in(Mode::idle);
    key('c');  // the setup keys mean nothing outside setup
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim->mode(), Mode::idle);
}

TEST_F(Modes, CalibrationShowsNineTargetsCentreFirstAndEndsWithAResult) {
    start_connected();
    ok("setup_menu_mode");
    settled_in(Mode::setup_menu);
    display.forget();
    key('C');
    Reply result;
    const auto shown = accept_all(keys::space, &result);
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], std::make_pair(512, 384));  // the centre of 0 0 1023 767
    EXPECT_EQ(shown[5], std::make_pair(102, 77));   // top left at 10 %
    EXPECT_EQ(shown[8], std::make_pair(921, 690));  // bottom right at 90 %
    EXPECT_EQ(result.a, 0);
    EXPECT_TRUE(result.text.starts_with("calibration HV9 GOOD: eye 0 avg ")) << result.text;
    settled_in(Mode::setup_menu);
    EXPECT_EQ(display.read("calibrated")->text, "YES");
}

TEST_F(Modes, ValidationFollowsTheDisplayCoordinatesAndPointCount) {
    start_connected();
    ok("display_coords = 0 0 799 599");
    ok("calibration_points = 3");
    ok("start_validation");
    Reply result;
    // accept_target_fixation is the command form of the accept.
    std::vector<std::pair<int, int>> shown;
    while (shown.size() < 3) {
        const auto target = display.reply(100, 2000ms);
        ASSERT_TRUE(target);
        shown.emplace_back(target->a, target->b);
        EXPECT_TRUE(display.command("accept_target_fixation"));
        EXPECT_TRUE(display.reply(101, 5000ms));
    }
    const auto r = display.reply(103);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 0);
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{400, 300}, {80, 300}, {719, 300}}));
    settled_in(Mode::idle);  // started from idle, it returns there
}

TEST_F(Modes, EscapeAbortsACalibrationWithResult27AndBackspaceRepeatsATarget) {
    start_connected();
    ok("calibration_points = 5");
    ok("setup_menu_mode");
    settled_in(Mode::setup_menu);
    key('c');
    auto first = display.reply(100, 2000ms);
    ASSERT_TRUE(first);
    key(keys::space);
    ASSERT_TRUE(display.reply(101, 5000ms));
    auto second = display.reply(100);
    ASSERT_TRUE(second);
    EXPECT_NE(second->b, first->b);
    key(keys::backspace);
    ASSERT_TRUE(display.reply(101));
    auto again = display.reply(100);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->a, first->a);
    EXPECT_EQ(again->b, first->b);
    key(keys::escape);
    EXPECT_TRUE(display.reply(101));
    const auto r = display.reply(103);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 27);
    settled_in(Mode::setup_menu);
    EXPECT_FALSE(sim->target_visible());
}

TEST_F(Modes, SimulatedFixationAcceptsTargetsAndAPoorResultCanBeAskedFor) {
    start_connected();
    sim->set_auto_accept_ms(10);
    sim->set_next_calibration_result(ocutrax_sim::calibration_poor);
    ok("calibration_points = 3");
    ok("start_calibration");
    const auto r = display.reply(103, 10000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 2);
    EXPECT_EQ(display.read("calibrated")->text, "NO");
    // The fault is used once.
    ok("start_calibration");
    const auto next = display.reply(103, 10000ms);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->a, 0);
}

TEST_F(Modes, DriftCorrectionAtTheGivenTargetThenApply) {
    start_connected();
    ok("drift_correction_targets =    512 -40");
    ok("start_drift_correction data=0,0,0,0");
    const auto target = display.reply(100, 2000ms);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->mode, 13);
    EXPECT_EQ(static_cast<std::int16_t>(target->a), 512);
    EXPECT_EQ(static_cast<std::int16_t>(target->b), -40);
    ok("accept_target_fixation");
    const auto r = display.reply(103, 5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 0);
    settled_in(Mode::idle);
    ok("apply_last_drift_correction 1.0");
    EXPECT_EQ(display.command("apply_last_drift_correction 1.0")->a, 3);  // applied once
}

TEST_F(Modes, DriftCorrectionAbortedAtTheTrackerKeyboard) {
    start_connected();
    ok("setup_menu_mode");
    settled_in(Mode::setup_menu);
    ok("start_drift_correction data=0,0,0,0");
    ASSERT_TRUE(display.reply(100, 2000ms));
    sim->operator_key(keys::escape);
    // The operator's key also reaches the display computer as a key packet.
    const auto k = display.expect(2);
    ASSERT_TRUE(k);
    EXPECT_EQ(be16(k->bytes, 24), keys::escape);
    const auto r = display.reply(103);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 27);
    settled_in(Mode::setup_menu);
    EXPECT_EQ(display.command("apply_last_drift_correction")->a, 3);
}

TEST_F(Modes, UserMenuSelectionsAreSentAndTheMenuStays) {
    start_connected();
    ok("display_user_menu 1");
    settled_in(Mode::user_menu_1);
    key('3');
    const auto s = display.reply(150);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->b, 3);
    EXPECT_EQ(s->mode, 5);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sim->mode(), Mode::user_menu_1);
    // The operator's selection from a script (the console's menu N) is the key's.
    EXPECT_TRUE(sim->choose_menu_item(4));
    EXPECT_EQ(display.reply(150)->b, 4);
    EXPECT_FALSE(sim->choose_menu_item(0));
    EXPECT_FALSE(sim->choose_menu_item(10));
    ok("display_user_menu 3");
    settled_in(Mode::user_menu_3);
    key('1');  // selection 1 opens the setup menu
    EXPECT_EQ(display.reply(150)->b, 1);
    settled_in(Mode::setup_menu);
    EXPECT_FALSE(sim->choose_menu_item(2));  // no menu is shown
}

TEST_F(Modes, RecordingModesAndTheOperatorsAbort) {
    start_connected();
    struct Case {
        const char* start;
        bool locked;
        Mode recording;
        Mode after_abort;
        std::uint16_t word14;
    };
    for (const Case& c : {Case{"start_recording break data =  1,1,1,1 ", true, Mode::recording,
                               Mode::user_menu_1, 0x0002 | 0x0004 | 0x0008 | 0x0040},
                          Case{"start_recording break data =  1,1,0,0 ", false,
                               Mode::recording_file_only, Mode::idle, 0x0002}}) {
        ok(c.locked ? "lock_record_exit = YES" : "lock_record_exit = NO");
        const Reply started = ok(c.start);
        EXPECT_EQ(started.word14, c.word14) << c.start;
        settled_in(c.recording);
        // Setup commands wait until the recording is stopped.
        EXPECT_EQ(display.command("start_calibration")->a, 3);
        sim->operator_abort();
        settled_in(c.after_abort);
        EXPECT_EQ(display.read("recording")->text, "NO");
    }
}

TEST_F(Modes, PlaybackOfTheLastRecordingSetsThePlaybackFlagUntilItEnds) {
    start_connected();
    EXPECT_EQ(display.command("start_playback")->a, 3);  // nothing recorded yet
    ok("start_recording break data =  1,1,1,1 ");
    std::this_thread::sleep_for(60ms);
    ok("set_idle_mode");
    settled_in(Mode::idle);
    const Reply r = ok("start_playback");
    EXPECT_EQ(r.mode, 9);
    EXPECT_EQ(r.flags18 & 0x02, 0x02);
    // The playback goes on as the display computer asks for data, then the tracker is idle.
    for (std::uint32_t n = 1; n < 200 && !sim->wait_for_mode(Mode::idle, 5ms); ++n) {
        display.send(request_packet(61, 9000 + n, ""));
    }
    settled_in(Mode::idle);
    const auto after = display.time_request();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->flags18 & 0x02, 0);
    ok("start_playback");
    ok("abort_playback");
    settled_in(Mode::idle);
}

TEST_F(Modes, FlushRequestIsAnsweredWithTheButtonState) {
    start_connected();
    sim->press_button(1);
    sim->press_button(3);
    sim->release_button(1);
    EXPECT_EQ(sim->button_states(), 0x0004);
    auto press = display.expect(2);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->bytes[29], 1);
    EXPECT_EQ(press->bytes[28], 10);
    display.forget();
    display.send(key_packet(keys::flush, 0));
    const auto report = display.expect(2);
    ASSERT_TRUE(report);
    EXPECT_EQ(be16(report->bytes, 24), keys::flush);
    EXPECT_EQ(be16(report->bytes, 26) & 0xFF, 0x04);
}

}  // namespace
}  // namespace sim_test
