// The setup, target and drift-correction loops against the simulated tracker, driven from the
// display computer's headless keyboard as a person at it would: a whole setup with a calibration,
// a validation and the camera image; drift corrections accepted, graded, and escaped into setup
// or offline; targets that never come; the break state, the exit request, no connection and
// dummy mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "operator_script.h"
#include "operator_view.h"
#include "subject_display.h"
#include "targets.h"

namespace {

using namespace std::chrono_literals;
using ocutrax_sim::Mode;
using ocutrax_test::display_setups;
using ocutrax_test::display_steps;
using ocutrax_test::OperatorScript;
using ocutrax_test::ScriptStep;
using ocutrax_test::target_shown_in;
using ocutrax_test::tracker_in;
using ocutrax_test::type_key;

// The condition has held without a break for the time (so that the library's loop, which
// gives the tracker a moment between two targets, has seen it too).
std::function<bool()> held_for(std::function<bool()> condition, std::chrono::milliseconds time) {
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    auto holding = std::make_shared<bool>(false);
    return [=] {
        if (!condition()) {
            *holding = false;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!*holding) {
            *holding = true;
            *since = now;
        }
        return now - *since >= time;
    };
}

std::vector<std::string> positions(const std::vector<ocutrax_sim::Point>& points) {
    std::vector<std::string> out;
    for (const ocutrax_sim::Point& p : points) {
        out.push_back(std::to_string(p.x) + " " + std::to_string(p.y));
    }
    return out;
}

std::string cal_message() {
    char text[100] = {};
    ocutrax_cal_message(text);
    return text;
}

class SetupLoops : public ocutrax_test::SubjectDisplay {
  protected:
    void SetUp() override {
        SubjectDisplay::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        command("calibration_type = H3");
    }
    bool tracker_calibrated() const {
        return sim->operator_view().state["calibration"]["calibrated"].get<bool>();
    }
    bool tracker_validated() const {
        return sim->operator_view().state["calibration"]["validated"].get<bool>();
    }
};

TEST_F(SetupLoops, AWholeSetupWithCalibrationValidationAndTheCameraImage) {
    OperatorScript script({
        // Keys typed before the loop has begun are drained: the person waits for the display.
        {"the setup menu",
         held_for([this] { return display_setups() > 0 && tracker_in(*sim, Mode::setup_menu)(); },
                  200ms),
         [] { type_key('C'); }},
        {"the calibration", tracker_in(*sim, Mode::calibration), [] {}},
        {"the setup menu after the calibration",
         held_for(tracker_in(*sim, Mode::setup_menu), 300ms), [] { type_key('V'); }},
        {"the validation", tracker_in(*sim, Mode::validation), [] {}},
        {"the setup menu after the validation", held_for(tracker_in(*sim, Mode::setup_menu), 300ms),
         [] { type_key(VK_RETURN); }},
        {"camera pictures",
         [this] {
             return sim->mode() == Mode::camera_image && sim->camera_state().images_completed >= 3;
         },
         [] { type_key(VK_RETURN); }},  // forwarded by the camera display: back to the menu
        {"the setup menu after the camera image",
         held_for(tracker_in(*sim, Mode::setup_menu), 300ms), [] { type_key(VK_ESCAPE); }},
    });
    EXPECT_EQ(do_tracker_setup(), 0);
    script.finish();

    EXPECT_TRUE(tracker_calibrated());
    EXPECT_TRUE(tracker_validated());
    EXPECT_EQ(sim->mode(), Mode::idle);  // Escape, forwarded, ended setup
    EXPECT_EQ(cal_message().rfind("validation H3", 0), 0u) << cal_message();

    // Each target of both runs drawn where the tracker showed it, once, the one before erased
    // first; the target sound for each, the success sound for each result and for each run's
    // end.
    const auto h3 = positions(ocutrax_sim::calibration_targets({0, 0, 1023, 767}, 3));
    std::vector<std::string> expected = h3;
    expected.insert(expected.end(), h3.begin(), h3.end());
    const ocutrax_test::DisplaySteps& seen = display_steps();
    EXPECT_EQ(seen.targets_drawn(), expected);
    for (std::size_t i = 1; i < seen.steps.size(); ++i) {
        if (seen.steps[i].rfind("draw ", 0) == 0) {
            EXPECT_TRUE(seen.steps[i - 1] == "erase" || seen.steps[i - 1] == "clear")
                << "step " << i << " (" << seen.steps[i] << ") follows " << seen.steps[i - 1];
        }
    }
    EXPECT_EQ(seen.sounds, (std::vector<int16_t>{1, 1, 1, 0, 0, 1, 1, 1, 0, 0}));
    // The display set up by the setup, by each run of targets and again after the camera
    // image, which had the window to itself; ended once.
    EXPECT_EQ(seen.count("setup"), 4);
    EXPECT_EQ(seen.count("exit"), 1);
    EXPECT_EQ(seen.steps.back(), "clear");  // the display's end clears it
    EXPECT_GE(sim->camera_state().images_completed, 3u);
    EXPECT_EQ(times_sent("heuristic_filter = ON"), 1);
}

TEST_F(SetupLoops, TargetsThatNeverComeEndTheTargetDisplayWithTheErrorSound) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(target_mode_display(), OCUTRAX_NO_RESULT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(display_steps().sounds, std::vector<int16_t>{-1});
    EXPECT_EQ(display_steps().steps, (std::vector<std::string>{"setup", "clear", "clear"}));
}

TEST_F(SetupLoops, ADriftCorrectionAcceptedWithSpaceIsApplied) {
    sim->set_auto_accept_ms(0);
    OperatorScript script(
        {{"the drift-correction target", target_shown_in(*sim, Mode::drift_correction),
          [] { type_key(VK_SPACE); }}});
    EXPECT_EQ(do_drift_correct(300, 200, 1, 1), 0);
    script.finish();
    EXPECT_EQ(display_steps().sounds, (std::vector<int16_t>{3, 2}));
    EXPECT_EQ(display_steps().targets_drawn(), std::vector<std::string>{"300 200"});
    EXPECT_EQ(display_steps().count("erase"), 1);
    EXPECT_EQ(display_steps().count("exit"), 1);
    const auto sent = commands_sent();
    const auto at = std::find(sent.begin(), sent.end(), "drift_correction_targets =    300 200");
    ASSERT_NE(at, sent.end());
    EXPECT_EQ(std::find(sent.begin(), at, "heuristic_filter = ON") != at, true);
    EXPECT_TRUE(ocutrax_test::eventually(
        [this] { return commands_sent().back() == "apply_last_drift_correction 1.0"; }));
    EXPECT_EQ(cal_message().rfind("drift correction", 0), 0u) << cal_message();
}

TEST_F(SetupLoops, APoorDriftCorrectionGivesTheTrackersResult) {
    sim->set_next_calibration_result(2);  // accepted on its own, graded poor
    EXPECT_EQ(do_drift_correct(512, 384, 0, 1), 2);
    EXPECT_EQ(display_steps().sounds, (std::vector<int16_t>{3, 2}));
    EXPECT_TRUE(display_steps().targets_drawn().empty());  // the program draws its own target
    EXPECT_TRUE(ocutrax_test::eventually(                  // sent, though the tracker refuses it
        [this] { return times_sent("apply_last_drift_correction 1.0") == 1; }));
}

TEST_F(SetupLoops, ADriftCorrectionEscapedGoesIntoSetupOrOffline) {
    sim->set_auto_accept_ms(0);
    for (const bool allow_setup : {true, false}) {
        SCOPED_TRACE(allow_setup ? "setup allowed" : "setup not allowed");
        sim->clear_received();
        display_steps() = {};
        const int before = times_sent("setup_menu_mode");
        std::vector<ScriptStep> steps{{"the drift-correction target",
                                       target_shown_in(*sim, Mode::drift_correction),
                                       [] { type_key(VK_ESCAPE); }}};
        if (allow_setup) {
            // The operator leaves the setup that the Escape opened.
            steps.push_back({"the setup menu", held_for(tracker_in(*sim, Mode::setup_menu), 100ms),
                             [] { type_key(VK_ESCAPE); }});
        }
        OperatorScript script(std::move(steps));
        EXPECT_EQ(do_drift_correct(512, 384, 1, allow_setup ? 1 : 0), 27);
        script.finish();
        EXPECT_EQ(display_steps().sounds, (std::vector<int16_t>{3, -2}));
        EXPECT_EQ(times_sent("setup_menu_mode") - before, allow_setup ? 1 : 0);
        EXPECT_EQ(times_sent("apply_last_drift_correction 1.0"), 0);
        EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    }
}

TEST_F(SetupLoops, TheExitRequestAndTheBreakStateEndTheLoops) {
    // An exit request while the tracker is in setup: offline, 27, the display ended.
    {
        OperatorScript script(
            {{"the setup menu", tracker_in(*sim, Mode::setup_menu), [] { exit_calibration(); }}});
        EXPECT_EQ(do_tracker_setup(), 27);
        script.finish();
        EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
        EXPECT_EQ(display_steps().count("exit"), 1);
    }
    // An exit request during a drift correction: offline, -1, the target erased, no result
    // sound.
    sim->set_auto_accept_ms(0);
    display_steps() = {};
    {
        OperatorScript script(
            {{"the drift-correction target", target_shown_in(*sim, Mode::drift_correction),
              [] { exit_calibration(); }}});
        EXPECT_EQ(do_drift_correct(512, 384, 1, 1), -1);
        script.finish();
        EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
        EXPECT_EQ(display_steps().count("erase"), 1);
        EXPECT_EQ(display_steps().sounds, std::vector<int16_t>{3});
    }
    // The break state: setup offline with 27; a drift correction offline with -1, its target
    // left drawn; the target display at once with -1.
    terminal_break(1);
    EXPECT_EQ(do_tracker_setup(), 27);
    EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    display_steps() = {};
    EXPECT_EQ(do_drift_correct(512, 384, 1, 1), -1);
    EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    EXPECT_EQ(display_steps().count("erase"), 0);
    EXPECT_EQ(target_mode_display(), -1);
}

TEST(SetupLoopsWithoutTracker, NeedAConnection) {
    EXPECT_EQ(do_tracker_setup(), -1);
    EXPECT_EQ(target_mode_display(), -1);
    EXPECT_EQ(do_drift_correct(512, 384, 1, 1), 0);
}

class SetupLoopsInDummyMode : public ocutrax_test::SubjectDisplay {
  protected:
    SetupLoopsInDummyMode() { start_at_setup = false; }
    void SetUp() override {
        SubjectDisplay::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_EQ(ocutrax_dummy_open(), 0);
        }
    }
};

TEST_F(SetupLoopsInDummyMode, SetupRunsUntilEscapeAndDriftCorrectionNeverStarts) {
    OperatorScript script(
        {{"the display set up", held_for([] { return display_setups() > 0; }, 200ms),
          [] { type_key(VK_ESCAPE); }}});
    EXPECT_EQ(do_tracker_setup(), 0);
    script.finish();
    EXPECT_EQ(display_steps().count("exit"), 1);

    display_steps() = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(do_drift_correct(512, 384, 1, 1), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // The target stays drawn; its sound played.
    EXPECT_EQ(display_steps().targets_drawn(), std::vector<std::string>{"512 384"});
    EXPECT_EQ(display_steps().count("erase"), 0);
    EXPECT_EQ(display_steps().sounds, std::vector<int16_t>{3});
}

}  // namespace
