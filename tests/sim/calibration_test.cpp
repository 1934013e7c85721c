// Calibration, validation and drift correction as a user rehearses them: the target layouts, the
// simulated eyes that look at each target before it is taken, results computed from what the
// eyes did and graded, and the headset slip that drift correction measures and takes off.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <thread>

#include "sim_fixture.h"
#include "target_results.h"
#include "targets.h"

namespace sim_test {
namespace {

using ocutrax_sim::Mode;
using Clock = std::chrono::steady_clock;

// One eye's figures from a result text, and the grade.
struct Figures {
    std::string grade;
    double average[2] = {-1, -1};  // calibration and validation: average and worst
    double worst[2] = {-1, -1};
    double offset_x[2] = {0, 0};  // drift correction
    double offset_y[2] = {0, 0};
    bool eye[2] = {false, false};
};

Figures figures_of(const std::string& text) {
    Figures f;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"((GOOD|FAIR|POOR): )"))) {
        f.grade = m[1];
    }
    const std::regex errors(R"(eye (\d) avg (-?[0-9.]+) max (-?[0-9.]+))");
    for (auto i = std::sregex_iterator(text.begin(), text.end(), errors);
         i != std::sregex_iterator(); ++i) {
        const int e = std::stoi((*i)[1]);
        f.eye[e] = true;
        f.average[e] = std::stod((*i)[2]);
        f.worst[e] = std::stod((*i)[3]);
    }
    const std::regex offsets(R"(eye (\d) offset (-?[0-9.]+) (-?[0-9.]+))");
    for (auto i = std::sregex_iterator(text.begin(), text.end(), offsets);
         i != std::sregex_iterator(); ++i) {
        const int e = std::stoi((*i)[1]);
        f.eye[e] = true;
        f.offset_x[e] = std::stod((*i)[2]);
        f.offset_y[e] = std::stod((*i)[3]);
    }
    return f;
}

class Calibration : public SimTest {
  protected:
    void settled_in(Mode mode) { ASSERT_TRUE(sim->wait_for_mode(mode, 3000ms)); }
    // The result of a run whose targets are accepted on their own.
    Reply run(const std::string& start) {
        ok(start);
        const auto r = display.reply(103, 15000ms);
        EXPECT_TRUE(r) << "no result for " << start;
        return r.value_or(Reply{});
    }
};

TEST(TargetLayouts, ThreeFiveNineAndThirteenPointsOverTheDisplay) {
    const ocutrax_sim::DisplayRect d{0, 0, 799, 599};
    for (const auto& [name, count] :
         {std::pair{"H3", 3}, std::pair{"hv5", 5}, std::pair{"HV9", 9}, std::pair{"Hv13", 13}}) {
        const auto layout = ocutrax_sim::target_layout_named(name);
        ASSERT_TRUE(layout) << name;
        EXPECT_EQ(layout->points, count);
        const auto points = ocutrax_sim::calibration_targets(d, count);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(count)) << name;
        EXPECT_EQ(points[0].x, 400);  // the centre first
        EXPECT_EQ(points[0].y, 300);
    }
    EXPECT_FALSE(ocutrax_sim::target_layout_named("HV7"));
    const auto thirteen = ocutrax_sim::calibration_targets(d, 13);
    EXPECT_EQ(thirteen[9].x, 240);  // 30 % and 70 % of 0..799 and 0..599
    EXPECT_EQ(thirteen[9].y, 180);
    EXPECT_EQ(thirteen[12].x, 559);
    EXPECT_EQ(thirteen[12].y, 419);
}

TEST(TargetResults, GradesAndTextsFromTheErrorsAtTheTargets) {
    using ocutrax_sim::GazeOffset;
    using ocutrax_sim::RunKind;
    using ocutrax_sim::TargetError;
    auto both = [](double x, double y) {
        return TargetError{{GazeOffset{x, y}, GazeOffset{x, y}}};
    };
    // A constant error: the calibration's mapping takes it in, the validation reports it.
    const std::vector<TargetError> constant{both(0.8, 0.0), both(0.8, 0.0), both(0.8, 0.0)};
    const auto cal = ocutrax_sim::summarise_run(RunKind::calibration, "H3", constant);
    EXPECT_EQ(cal.text,
              "calibration H3 GOOD: eye 0 avg 0.00 max 0.00, eye 1 avg 0.00 max 0.00 deg");
    const auto val = ocutrax_sim::summarise_run(RunKind::validation, "H3", constant);
    EXPECT_EQ(val.text, "validation H3 FAIR: eye 0 avg 0.80 max 0.80, eye 1 avg 0.80 max 0.80 deg");
    // The thresholds: average 0.5 and worst 1.0 for GOOD, 1.0 and 1.5 for FAIR; the worse eye.
    struct Case {
        double a, b;
        ocutrax_sim::Grade grade;
    };
    for (const Case c :
         {Case{0.4, 0.4, ocutrax_sim::Grade::good}, Case{0.0, 0.99, ocutrax_sim::Grade::good},
          Case{0.0, 1.0, ocutrax_sim::Grade::fair}, Case{0.5, 0.5, ocutrax_sim::Grade::fair},
          Case{0.0, 1.5, ocutrax_sim::Grade::poor}, Case{1.0, 1.0, ocutrax_sim::Grade::poor}}) {
        const std::vector<TargetError> e{TargetError{{GazeOffset{c.a, 0}, GazeOffset{0.1, 0}}},
                                         TargetError{{GazeOffset{c.b, 0}, GazeOffset{0.1, 0}}}};
        EXPECT_EQ(ocutrax_sim::summarise_run(RunKind::validation, "H3", e).grade, c.grade)
            << c.a << " " << c.b;
    }
    // Drift correction: the offset, one eye, graded by its size.
    const std::vector<TargetError> one_eye{TargetError{{std::nullopt, GazeOffset{1.2, -0.5}}}};
    const auto drift = ocutrax_sim::summarise_run(RunKind::drift_correction, "", one_eye);
    EXPECT_EQ(drift.text, "drift correction FAIR: eye 1 offset 1.20 -0.50 deg");
    EXPECT_LT(drift.text.size(), 100u);
}

TEST_F(Calibration, TheLayoutAndTheDisplayCoordinatesAreTakenByTheirCommandWords) {
    start_connected();
    ok("calibration_type = HV13");
    EXPECT_EQ(display.read("calibration_points")->text, "13");
    ok("calibration_points = 3");
    EXPECT_EQ(display.read("calibration_type")->text, "H3");
    EXPECT_EQ(display.command("calibration_type = HV7")->a, 2);
    EXPECT_EQ(display.command("calibration_points = 4")->a, 2);
    ok("screen_pixel_coords = 0 0 1279 1023");
    EXPECT_EQ(display.read("display_coords")->text, "0 0 1279 1023");
    ok("calibration_type = HV5");
    ok("auto_accept = 50");
    ok("start_calibration");
    std::vector<std::pair<int, int>> shown;
    while (shown.size() < 5) {
        const auto t = display.reply(100, 5000ms);
        ASSERT_TRUE(t);
        shown.emplace_back(t->a, t->b);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{
                         {640, 512}, {640, 102}, {640, 921}, {128, 512}, {1151, 512}}));
    const auto r = display.reply(103, 5000ms);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->text.starts_with("calibration HV5 ")) << r->text;
}

TEST_F(Calibration, TheEyesLookAtEachTargetBeforeTheOperatorsAcceptIsTaken) {
    start_connected();
    ok("calibration_type = HV5");
    ok("start_validation");
    // Each accept is asked for the moment its target appears; it is taken only once the eyes
    // have gone there (after their latency) and held still for 100 ms.
    for (int target = 0; target < 5; ++target) {
        ASSERT_TRUE(display.reply(100, 5000ms)) << target;
        const auto shown = Clock::now();
        ok("accept_target_fixation");
        ASSERT_TRUE(display.reply(101, 5000ms)) << target;
        const auto taken = Clock::now() - shown;
        EXPECT_GE(taken, target == 0 ? 90ms : 180ms) << target;
    }
    const auto r = display.reply(103, 5000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 0) << r->text;
    const Figures f = figures_of(r->text);
    EXPECT_TRUE(std::regex_match(
        r->text,
        std::regex(
            R"(validation HV5 GOOD: eye 0 avg \d\.\d\d max \d\.\d\d, eye 1 avg \d\.\d\d max \d\.\d\d deg)")))
        << r->text;
    for (int e = 0; e < 2; ++e) {
        EXPECT_GT(f.average[e], 0.0) << "a real fixation is never exactly on the target";
        EXPECT_LT(f.average[e], 0.5);
        EXPECT_LE(f.average[e], f.worst[e]);
    }
    settled_in(Mode::idle);
    EXPECT_EQ(display.read("validated")->text, "YES");
}

TEST_F(Calibration, ResultsAreGradedByWhatTheTrackerMeasured) {
    ocutrax_sim::Options o = fast();
    o.auto_accept_ms = 60;
    start_connected(o);
    ok("calibration_type = HV5");
    struct Case {
        const char* offset;
        double size;  // of the offset, degrees
        const char* grade;
    };
    // The middle offset lands in FAIR most of the time; the fixations' own errors can carry it
    // past a bound, so there the grade is checked against the figures the tracker measured:
    // GOOD when every eye averages below 0.5 and is worst below 1.0 degree, FAIR below 1.0 and
    // 1.5, POOR otherwise.
    const auto graded = [](const Figures& f) {
        std::string grade = "GOOD";
        for (int e = 0; e < 2; ++e) {
            if (!f.eye[e]) {
                continue;
            }
            if (f.average[e] >= 1.0 || f.worst[e] >= 1.5) {
                return std::string("POOR");
            }
            if (f.average[e] >= 0.5 || f.worst[e] >= 1.0) {
                grade = "FAIR";
            }
        }
        return grade;
    };
    for (const Case c :
         {Case{"0 0", 0.0, "GOOD"}, Case{"0.6 0", 0.6, nullptr}, Case{"-1.6 1.2", 2.0, "POOR"}}) {
        ok(std::string("gaze_offset = ") + c.offset);
        const Reply r = run("start_validation");
        const Figures f = figures_of(r.text);
        EXPECT_EQ(f.grade, c.grade != nullptr ? c.grade : graded(f)) << r.text;
        if (c.grade == nullptr) {
            EXPECT_NE(f.grade, "GOOD") << "more than half a degree off is never good: " << r.text;
        }
        const std::uint16_t code = f.grade == "POOR" ? 2 : 0;
        EXPECT_EQ(r.a, code) << r.text;
        for (int e = 0; e < 2; ++e) {
            // The fixations' own errors (a few tenths of a degree) add to the offset.
            EXPECT_GT(f.average[e], c.size - 0.3) << r.text;
            EXPECT_LT(f.average[e], c.size + 0.45) << r.text;
        }
        settled_in(Mode::idle);
        EXPECT_EQ(display.read("validated")->text, code == 0 ? "YES" : "NO");
    }
    // One eye followed: one eye measured.
    ok("gaze_offset = 0 0");
    ok("binocular_enabled = NO");
    ok("active_eye = 1");
    const Figures f = figures_of(run("start_validation").text);
    EXPECT_FALSE(f.eye[0]);
    EXPECT_TRUE(f.eye[1]);
}

TEST_F(Calibration, ACalibrationTakesTheSlipIntoItsMapping) {
    ocutrax_sim::Options o = fast();
    o.auto_accept_ms = 60;
    o.gaze_offset = {2.0, -1.0};
    start_connected(o);
    EXPECT_EQ(display.read("gaze_offset")->text, "2.00 -1.00");
    ok("calibration_type = HV5");
    const Reply before = run("start_validation");
    EXPECT_EQ(figures_of(before.text).grade, "POOR") << before.text;
    settled_in(Mode::idle);
    const Reply cal = run("start_calibration");
    EXPECT_EQ(cal.a, 0) << cal.text;
    EXPECT_EQ(figures_of(cal.text).grade, "GOOD") << "the mapping takes the constant error in";
    settled_in(Mode::idle);
    EXPECT_EQ(display.read("gaze_offset")->text, "0.00 0.00");
    EXPECT_EQ(display.read("calibrated")->text, "YES");
    const Reply after = run("start_validation");
    EXPECT_EQ(figures_of(after.text).grade, "GOOD") << after.text;
}

TEST_F(Calibration, DriftCorrectionMeasuresTheSlipAndItsApplyTakesItOffTheSamples) {
    ocutrax_sim::Options o = fast();
    o.auto_accept_ms = 60;
    start_connected(o);
    ASSERT_TRUE(sim->set_gaze_offset({1.0, -0.5}));
    EXPECT_FALSE(sim->set_gaze_offset({10.5, 0}));
    EXPECT_EQ(display.command("gaze_offset = 11 0")->a, 2);

    // Two recordings of the same eyes (one seed): the first with the slip, the second after the
    // correction.
    auto record = [&] {
        sim->clear_sent();
        ok("start_recording break data =  1,1,1,1 ");
        EXPECT_TRUE(sim->wait_for_samples(300, 5000ms));
        display.forget();  // the data packets, so that the answer finds room
        ok("set_idle_mode");
        settled_in(Mode::idle);
        return sim->sent_samples();
    };
    const auto slipped = record();

    const Reply r = run("start_drift_correction data=0,0,0,0");
    EXPECT_EQ(r.a, 0) << r.text;
    const Figures f = figures_of(r.text);
    EXPECT_EQ(f.grade, "FAIR") << r.text;  // 1.1 degrees off
    for (int e = 0; e < 2; ++e) {
        EXPECT_NEAR(f.offset_x[e], 1.0, 0.3) << r.text;
        EXPECT_NEAR(f.offset_y[e], -0.5, 0.3) << r.text;
    }
    settled_in(Mode::idle);
    const Reply applied = ok("apply_last_drift_correction 1.0");
    EXPECT_TRUE(applied.text.starts_with("drift correction applied: eye 0 ")) << applied.text;
    const ocutrax_sim::GazeOffset c0 = sim->drift_correction(0);
    const ocutrax_sim::GazeOffset c1 = sim->drift_correction(1);
    EXPECT_NEAR(c0.x, f.offset_x[0], 0.006);
    EXPECT_NEAR(c1.y, f.offset_y[1], 0.006);
    EXPECT_EQ(display.command("apply_last_drift_correction")->a, 3);  // once per correction

    const auto corrected = record();
    ASSERT_GE(std::min(slipped.size(), corrected.size()), 300u);
    // Sample for sample the eyes did the same; what was measured moved by the correction
    // (gaze in tenths of a pixel, 25.6 pixels per degree).
    int compared = 0;
    for (std::size_t i = 0; i < 300; ++i) {
        for (int e = 0; e < 2; ++e) {
            const auto& a = slipped[i];
            const auto& b = corrected[i];
            if (a.gaze_x[e] == -32768 || b.gaze_x[e] == -32768) {
                continue;
            }
            const ocutrax_sim::GazeOffset& c = e == 0 ? c0 : c1;
            EXPECT_NEAR((a.gaze_x[e] - b.gaze_x[e]) / 10.0, c.x * 25.6, 0.15) << i;
            EXPECT_NEAR((a.gaze_y[e] - b.gaze_y[e]) / 10.0, c.y * 25.6, 0.15) << i;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace sim_test
