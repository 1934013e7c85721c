// The recording routines against the simulated tracker: the data file opened and closed by
// command (and names its command cannot carry refused), a trial that records, sends messages and
// stops, recordings that never start, the operator aborting a trial into each selection of the
// tracker's user menu (and into a new calibration), dummy mode and no connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "operator_script.h"
#include "operator_view.h"
#include "subject_display.h"

namespace {

using namespace std::chrono_literals;
using ocutrax_sim::Mode;
using ocutrax_test::display_steps;
using ocutrax_test::OperatorScript;
using ocutrax_test::tracker_in;
using ocutrax_test::type_key;

std::string text_of(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class RecordingRoutines : public ocutrax_test::SubjectDisplay {
  protected:
    RecordingRoutines() { queue_bytes = OCUTRAX_STANDARD_QUEUE_SIZE; }

    std::vector<std::string> messages_received() const {
        std::vector<std::string> out;
        for (const ocutrax_sim::Message& m : sim->messages()) {
            out.push_back(m.text);
        }
        return out;
    }
    // The commands executed since the one given (by its index in commands_sent()).
    std::vector<std::string> commands_after(std::size_t first) const {
        const auto all = commands_sent();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }
    // check_recording, polled as a trial does, until it is no longer 0.
    static int16_t poll_recording(std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int16_t r = 0;
        while ((r = check_recording()) == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(2ms);  // a trial's own work; the test spins no core
        }
        return r;
    }
};

TEST_F(RecordingRoutines, TheDataFileIsOpenedAndClosedByCommand) {
    EXPECT_EQ(open_data_file("sessions/first.trk"), 0);
    EXPECT_TRUE(sim->data_file().open);
    EXPECT_EQ(sim->data_file().name, "first.trk");  // the tracker keeps the last component
    EXPECT_EQ(commands_sent().back(), "open_data_file 'sessions/first.trk'");
    EXPECT_EQ(close_data_file(), 0);
    EXPECT_FALSE(sim->data_file().open);
    EXPECT_EQ(commands_sent().back(), "close_data_file");

    const std::string longest(OCUTRAX_MAX_DATA_FILE_NAME, 'n');
    EXPECT_EQ(open_data_file(longest.c_str()), 0);
    EXPECT_EQ(sim->data_file().name, longest);
    close_data_file();
}

TEST_F(RecordingRoutines, ANameItsCommandCannotCarryIsRefusedUnsent) {
    const std::string too_long(OCUTRAX_MAX_DATA_FILE_NAME + 1, 'n');
    const std::size_t before = commands_sent().size();
    for (const char* name : {"a'b.trk", "it's.trk' ; close_data_file '", "a\"b.trk", "two\nlines",
                             "tab\there", "del\x7f", too_long.c_str()}) {
        EXPECT_EQ(open_data_file(name), OCUTRAX_FILE_NAME_REFUSED) << name;
    }
    EXPECT_EQ(open_data_file(nullptr), OCUTRAX_FILE_NAME_REFUSED);
    EXPECT_EQ(commands_sent().size(), before);
    EXPECT_FALSE(sim->data_file().open);
    EXPECT_STRNE(ocutrax_result_text(OCUTRAX_FILE_NAME_REFUSED), "unknown result code");
}

TEST_F(RecordingRoutines, ATrialRecordsSendsMessagesAndStops) {
    ASSERT_EQ(open_data_file("trial.trk"), 0);
    const std::size_t first = commands_sent().size();
    ASSERT_EQ(start_recording(1, 1, 1, 1), 0);
    // It returned once the data flowed.
    EXPECT_GT(ocutrax_data_count(1, 0), 0);
    EXPECT_GT(ocutrax_data_count(0, 1), 0);
    EXPECT_EQ(sim->mode(), Mode::recording);
    ASSERT_EQ(eyemsg_printf("TRIAL %d START", 1), 0);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 300ms) {
        ASSERT_EQ(check_recording(), 0);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(eyemsg_printf("TRIAL %d END", 1), 0);
    EXPECT_EQ(stop_recording(), 1);
    EXPECT_EQ(sim->mode(), Mode::idle);
    EXPECT_EQ(check_record_exit(), 0);  // no user menu: nothing to do
    const auto sent = commands_after(first);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], "lock_record_exit = YES");  // an operator's abort shows the menu
    EXPECT_EQ(sent[1].rfind("start_recording break data =", 0), 0u) << sent[1];
    EXPECT_EQ(sent[sent.size() - 2], "heuristic_filter = ON");
    EXPECT_EQ(sent.back(), "set_idle_mode");
    ASSERT_EQ(close_data_file(), 0);
    const std::string file = text_of(sim->file("trial.trk").value_or(std::vector<uint8_t>{}));
    EXPECT_NE(file.find("\tTRIAL 1 START\n"), std::string::npos);
    EXPECT_NE(file.find("\tTRIAL 1 END\n"), std::string::npos);
    EXPECT_NE(file.find("\nSTART\t"), std::string::npos);
    EXPECT_NE(file.find("\nSMP\t"), std::string::npos);
    EXPECT_NE(file.find("\nEND\t"), std::string::npos);

    // Without link data it returns as soon as the tracker records, waiting for nothing.
    ASSERT_EQ(start_recording(1, 1, 0, 0), 0);
    EXPECT_EQ(sim->mode(), Mode::recording_file_only);
    EXPECT_EQ(commands_sent().back(), "start_recording break data =  1,1,0,0, ");
    EXPECT_EQ(stop_recording(), 1);
}

TEST_F(RecordingRoutines, RecordingThatNeverStartsTimesOut) {
    // The tracker does not get into its recording mode within 500 ms.
    sim->set_settle_ms(1500);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(start_recording(1, 1, 1, 1), -1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 1200ms);
    sim->set_settle_ms(30);
    ASSERT_EQ(set_offline_mode(), 1);

    // It records, but no data reaches the display computer within 300 ms: stopped.
    sim->set_data_fault(ocutrax_sim::DataFault::drop, 100);
    const std::size_t first = commands_sent().size();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(start_recording(1, 1, 1, 1), -1);
    took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    const auto sent = commands_after(first);
    EXPECT_EQ(sent.back(), "set_idle_mode");
    EXPECT_EQ(sent[sent.size() - 2], "heuristic_filter = ON");
}

TEST_F(RecordingRoutines, ATrackerThatStopsRecordingWithoutItsMenuEndsTheTrial) {
    ASSERT_EQ(start_recording(1, 1, 1, 1), 0);
    command("lock_record_exit = NO");  // an abort now goes straight to idle
    ASSERT_TRUE(sim->operator_abort());
    EXPECT_EQ(poll_recording(), -1);
    EXPECT_EQ(commands_sent().back(), "set_idle_mode");
    EXPECT_TRUE(std::find(messages_received().begin(), messages_received().end(),
                          "TRIAL ABORTED") == messages_received().end());
}

// One way the operator ends the record-abort menu, and what the trial's check returns.
struct MenuCase {
    const char* name;
    std::function<void(ocutrax_sim::Simulator&)> in_the_menu;
    int16_t code;
    bool abort_sent;  // the tracker was put back to idle
};

TEST_F(RecordingRoutines, TheOperatorAbortsATrialIntoEachMenuSelection) {
    const std::vector<MenuCase> cases{
        {"selection 2 at the tracker", [](ocutrax_sim::Simulator& s) { s.choose_menu_item(2); }, 1,
         false},
        {"selection 3 typed on the display computer",
         [](ocutrax_sim::Simulator&) { type_key('3'); }, 2, false},
        {"selection 4 at the tracker", [](ocutrax_sim::Simulator& s) { s.choose_menu_item(4); }, 3,
         true},
        {"the break state (the terminate key)", [](ocutrax_sim::Simulator&) { terminal_break(1); },
         3, true},
        {"the connection ended by the tracker",
         [](ocutrax_sim::Simulator& s) { s.end_connection(); }, 3, false},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (ocutrax_is_connected() != 1) {
            connect();
        }
        terminal_break(0);
        display_steps() = {};
        ASSERT_EQ(start_recording(1, 1, 1, 1), 0);
        const std::size_t first = commands_sent().size();
        OperatorScript script({
            {"the recording", tracker_in(*sim, Mode::recording), [this] { sim->operator_abort(); }},
            {"user menu 1", tracker_in(*sim, Mode::user_menu_1),
             [this, &c] {
                 std::this_thread::sleep_for(50ms);  // the display computer enters its menu
                 c.in_the_menu(*sim);
             }},
        });
        EXPECT_EQ(poll_recording(), c.code);
        script.finish();
        if (c.abort_sent) {  // sent without a wait for its answer
            EXPECT_TRUE(ocutrax_test::eventually([&] {
                const auto sent = commands_after(first);
                return std::count(sent.begin(), sent.end(), "set_idle_mode") == 1;
            }));
        }
        const auto sent = commands_after(first);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "heuristic_filter = ON");
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "set_idle_mode"), c.abort_sent ? 1 : 0);
        if (c.code != 3 || c.abort_sent) {
            const auto messages = messages_received();
            EXPECT_EQ(messages.back(), "TRIAL ABORTED");
        }
        EXPECT_EQ(display_steps().count("hide"), 1);  // the subject's display hidden at once
    }
}

TEST_F(RecordingRoutines, SelectionOneCalibratesAgainAndTheMenuComesBack) {
    command("calibration_type = H3");
    ASSERT_EQ(start_recording(1, 1, 1, 1), 0);
    // The operator aborts, opens the setup menu from the user menu, calibrates from the display
    // computer's keyboard, looks at the camera image, leaves setup, and chooses selection 2
    // once the display computer has brought the menu back.
    OperatorScript script({
        {"the recording", tracker_in(*sim, Mode::recording), [this] { sim->operator_abort(); }},
        {"user menu 1", tracker_in(*sim, Mode::user_menu_1), [this] { sim->choose_menu_item(1); }},
        {"the setup menu", tracker_in(*sim, Mode::setup_menu), [] { type_key('C'); }},
        {"the calibration", tracker_in(*sim, Mode::calibration), [] {}},
        {"the setup menu again", tracker_in(*sim, Mode::setup_menu), [] { type_key(VK_RETURN); }},
        {"camera pictures",
         [this] {
             return sim->mode() == Mode::camera_image && sim->camera_state().images_completed >= 2;
         },
         [] { type_key(VK_ESCAPE); }},
        {"the setup menu after the camera", tracker_in(*sim, Mode::setup_menu),
         [] { type_key(VK_ESCAPE); }},
        {"user menu 1 brought back", tracker_in(*sim, Mode::user_menu_1),
         [this] { sim->choose_menu_item(2); }},
    });
    EXPECT_EQ(poll_recording(), 1);
    script.finish();
    EXPECT_EQ(display_steps().targets_drawn().size(), 3u);
    EXPECT_EQ(times_sent("display_user_menu 1"), 1);
    EXPECT_GE(sim->camera_state().images_completed, 2u);
    EXPECT_TRUE(sim->operator_view().state["calibration"]["calibrated"].get<bool>());
}

TEST_F(RecordingRoutines, CheckRecordExitRunsTheMenuWhenTheTrackerShowsIt) {
    ASSERT_EQ(start_recording(1, 1, 1, 1), 0);
    ASSERT_TRUE(sim->operator_abort());
    ASSERT_TRUE(sim->wait_for_mode(Mode::user_menu_1, 1000ms));
    // The library knows the menu from the mode the tracker sends, a moment after the tracker
    // has gone there.
    ASSERT_TRUE(ocutrax_test::eventually([] { return (ocutrax_current_mode() & 0x0040) != 0; }))
        << "the user menu's mode never reached the library";
    OperatorScript script({{"user menu 1", tracker_in(*sim, Mode::user_menu_1),
                            [this] { sim->choose_menu_item(3); }}});
    EXPECT_EQ(check_record_exit(), 2);
    script.finish();
}

TEST_F(RecordingRoutines, RecordAbortHideLetsItsHookDoTheStep) {
    set_record_abort_hide_hook([]() -> int16_t { return 5; }, 0);
    clear_window(window, 0x000000FF);
    EXPECT_EQ(record_abort_hide(), 5);
    ocutrax_dc dc = platform_get_dc(window);
    EXPECT_EQ(platform_get_pixel(dc, 10, 10), 0x000000FFu);  // the hook's own: left alone
    // Without the hook (or when it leaves the step) the window takes the background colour.
    set_record_abort_hide_hook(nullptr, 0);
    set_calibration_colors(0x00FFFFFF, 0x00204060);
    EXPECT_EQ(record_abort_hide(), 0);
    wait_for_drawing(window);
    EXPECT_EQ(platform_get_pixel(dc, 10, 10), 0x00204060u);
    platform_release_dc(window, dc);
}

class RecordingWithoutTracker : public ocutrax_test::SimulatorLink {
  protected:
    RecordingWithoutTracker() { start_at_setup = false; }
};

TEST_F(RecordingWithoutTracker, DummyModeRecordsAtOnceAndNoConnectionEndsTheTrial) {
    EXPECT_EQ(start_recording(1, 1, 1, 1), 3);
    EXPECT_EQ(check_recording(), 3);
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(open_data_file("dummy.trk"), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(start_recording(1, 1, 1, 1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(check_recording(), 0);
    EXPECT_EQ(check_record_exit(), 0);
    EXPECT_EQ(stop_recording(), 1);
    EXPECT_EQ(close_data_file(), 0);
}

}  // namespace
