// What the operator's screen is given: the state the features show and the log they keep.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "eventually.h"
#include "operator_log.h"
#include "operator_view.h"
#include "sim_fixture.h"

namespace {

using namespace std::chrono_literals;
using ocutrax_sim::LogKind;
using ocutrax_sim::OperatorLog;

// Checks the operator's log on its own, then the state and log that operator_view() gives for a
// simulator at work. The first test fills an OperatorLog directly to reach its limits. The others
// act as the display computer, sending commands and waiting for replies, and then read the view. A
// state kept in a variable is a snapshot, so it is fetched again after each step that should
// change it.
TEST(OperatorLog, KeepsTheNewestEntriesAndGivesThoseAfterANumber) {
    OperatorLog log;
    // Numbers start at 1 and rise by one per entry, so entry i has number i and text "m" followed
    // by i, and the checks below can name entries by either.
    for (int i = 1; i <= 1005; ++i) {
        log.add(static_cast<std::uint32_t>(i), LogKind::message, "m" + std::to_string(i));
    }
    EXPECT_EQ(log.last_number(), 1005u);
    const auto all = log.after(0);
    ASSERT_EQ(all.size(), OperatorLog::kept);
    EXPECT_EQ(all.front().number, 6u);  // the five oldest gave way
    EXPECT_EQ(all.back().text, "m1005");
    const auto newest = log.after(1003);
    // The number given is itself left out: after 1003 come 1004 and 1005.
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].number, 1004u);
    EXPECT_TRUE(log.after(1005).empty());
    EXPECT_TRUE(log.after(99999).empty());
    // A limit keeps the newest.
    const auto limited = log.after(10, 3);
    ASSERT_EQ(limited.size(), 3u);
    // 995 entries follow number 10; the limit of 3 cuts from the old end and leaves 1003, 1004 and
    // 1005.
    EXPECT_EQ(limited.front().number, 1003u);
    EXPECT_EQ(log.after(1004, 3).size(), 1u);

    log.add(0, LogKind::message, std::string(1000, 'x'));
    // The long text became entry 1006. It is cut to max_text characters and three more are
    // appended, so a stored text can be slightly longer than max_text.
    EXPECT_EQ(log.after(1005).at(0).text.size(), OperatorLog::max_text + 3);
}

class OperatorViewTest : public sim_test::SimTest {};

TEST_F(OperatorViewTest, ShowsTheCommandsRepliesAndMessagesInTheLog) {
    start_connected();
    ok("heuristic_filter = ON");
    auto refused = display.command("sample_rate = 7");
    ASSERT_TRUE(refused);
    display.send(sim_test::message_packet(1, "TRIALID 7"));
    // No reply is awaited for the message, so its arrival at the simulator is waited for;
    // otherwise the log might be read too early.
    ASSERT_TRUE(sim->wait_for_packet(5, -1, 1000ms));
    auto read = display.read("mode");
    ASSERT_TRUE(read);

    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& e : sim->operator_view().log) {
        seen.emplace_back(std::string(ocutrax_sim::log_kind_name(e.kind)), e.text);
    }
    auto has = [&](const std::string& kind, const std::string& text) {
        return std::find(seen.begin(), seen.end(), std::make_pair(kind, text)) != seen.end();
    };
    EXPECT_TRUE(has("command", "heuristic_filter = ON"));
    EXPECT_TRUE(has("reply", "0"));
    EXPECT_TRUE(has("command", "sample_rate = 7"));
    // A reply is logged as its code, a space and its text. The refused sample rate gives code 2
    // with the same text that the display computer received.
    EXPECT_TRUE(has("reply", "2 " + refused->text));
    EXPECT_TRUE(has("message", "TRIALID 7"));
    EXPECT_TRUE(has("read", "mode"));
    EXPECT_TRUE(has("reply", "0 1"));
    EXPECT_TRUE(has("event",
                    "display computer 127.0.0.1:" + std::to_string(display.port()) + " connected"));
    // Only what is new after a number.
    const auto all = sim->operator_view().log;
    ASSERT_GE(all.size(), 2u);
    // With the last entry but one as the starting point exactly one entry is left. This holds
    // because nothing is logged between the two calls.
    EXPECT_EQ(sim->operator_view(all[all.size() - 2].number).log.size(), 1u);
}

// Goes through an interrupted calibration, a complete one and a recording on one simulator,
// reading the view at each stage.
TEST_F(OperatorViewTest, ShowsTheTargetsTheResultAndTheRecordingsGaze) {
    start_connected();
    ok("calibration_points = 3");
    ok("start_calibration");
    // Reply 100 announces a target, so from here on the view has targets to show.
    ASSERT_TRUE(display.reply(100));
    nlohmann::json state = sim->operator_view().state;
    EXPECT_EQ(state["mode"]["name"], "calibration");
    EXPECT_EQ(state["targets"]["kind"], "calibration");
    EXPECT_EQ(state["targets"]["points"].size(), 3u);
    EXPECT_EQ(state["targets"]["shown"], state["targets"]["points"][0]);
    // The accept is taken once the simulated gaze holds still on the target.
    EXPECT_TRUE(sim->accept_target());
    // accept_target() returns true before the accept has taken effect, so the move to the next
    // target has to be polled for.
    EXPECT_TRUE(ocutrax_test::eventually(
        [&] { return sim->operator_view().state["targets"]["index"] == 1; },
        std::chrono::seconds(5)));
    ok("set_idle_mode");
    state = sim->operator_view().state;
    EXPECT_TRUE(state["targets"].is_null());
    EXPECT_FALSE(sim->accept_target());

    display.forget();  // the first calibration's second target
    ok("start_calibration");
    // Each target is waited for before it is accepted, since an accept without a target on show is
    // refused, as seen above.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(display.reply(100, std::chrono::seconds(5)));
        EXPECT_TRUE(sim->accept_target());
    }
    ASSERT_TRUE(display.reply(103, std::chrono::seconds(5)));
    state = sim->operator_view().state;
    EXPECT_EQ(state["calibration"]["calibrated"], true);
    EXPECT_EQ(state["calibration"]["last_result"]["code"], 0);
    EXPECT_EQ(
        state["calibration"]["last_result"]["text"].get<std::string>().rfind("calibration H3 ", 0),
        0u);

    EXPECT_EQ(sim->operator_view().state["recording"]["active"], false);
    // Only eye 1 is recorded, so eyes reads [false, true] and the gaze of eye 0 stays null.
    ok("binocular_enabled = NO");
    ok("active_eye = 1");
    ok("start_recording data = 0,0,1,0");
    ASSERT_TRUE(sim->wait_for_samples(50, 2000ms));
    state = sim->operator_view().state;
    // A reference into state, valid only while state is not assigned again.
    const nlohmann::json& r = state["recording"];
    EXPECT_EQ(r["active"], true);
    EXPECT_EQ(r["eyes"], nlohmann::json::parse("[false, true]"));
    EXPECT_TRUE(r["gaze"][0].is_null());
    // The newest sample's gaze lies on the display (or the eye is closed in a blink).
    if (!r["gaze"][1].is_null()) {
        // The display is 1024 pixels wide, and the bounds allow 100 more on either side.
        EXPECT_GE(r["gaze"][1]["x"].get<double>(), -100.0);
        EXPECT_LE(r["gaze"][1]["x"].get<double>(), 1124.0);
    }
    EXPECT_GE(r["gaze_time_ms"].get<std::uint32_t>(), r["since_ms"].get<std::uint32_t>());
    EXPECT_EQ(state["connection"]["display"], "127.0.0.1:" + std::to_string(display.port()));
}

}  // namespace
