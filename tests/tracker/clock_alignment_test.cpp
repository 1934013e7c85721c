// Clock alignment against the simulated tracker, whose clock can drift and jump and which knows
// its own clock to the nanosecond at any instant of this host's steady clock (the clock the
// library reads): the estimate is checked against that truth.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "tracker_fixture.h"

using namespace std::chrono_literals;
using ocutrax_test::eventually;

namespace {

class ClockAlignment : public ocutrax_test::TrackerLink {
  protected:
    ClockAlignment() {
        queue_bytes = 2000;  // the clock reset, onto its microsecond counter
        connect_at_setup = true;
    }

    // The estimate's error now: the tracker's time it gives minus the truth, in microseconds.
    // The truth is taken at the middle of the call, so a call held up by the machine blurs the
    // look by half its length: of a few looks, the one whose call was shortest is kept.
    double error_now_us() const {
        const ocutrax_sim::ClockTruth truth = sim->clock_truth();
        double error = 0;
        auto shortest = std::chrono::steady_clock::duration::max();
        for (int look = 0; look < 20; ++look) {
            const auto before = std::chrono::steady_clock::now();
            double tracker_ms = 0;
            EXPECT_EQ(ocutrax_tracker_time_now(&tracker_ms), 0);
            const auto after = std::chrono::steady_clock::now();
            if (after - before < shortest) {
                shortest = after - before;
                error = tracker_ms * 1000.0 - truth.tracker_us_at(before + (after - before) / 2);
            }
        }
        return error;
    }

    // An alignment that must succeed, and whose bound must hold the truth.
    ocutrax_clock_estimate aligned() {
        ocutrax_clock_estimate e{};
        EXPECT_EQ(ocutrax_align_clocks(16, &e), 0);
        EXPECT_NE(e.flags & OCUTRAX_CLOCK_ALIGNED, 0);
        EXPECT_EQ(e.flags & (OCUTRAX_CLOCK_NO_ANSWER | OCUTRAX_CLOCK_CONNECTION_ENDED), 0);
        // The truth is read a few microseconds after the estimate, which ages meanwhile.
        EXPECT_LE(std::abs(error_now_us()), e.uncertainty_usec + 5)
            << "uncertainty " << e.uncertainty_usec;
        return e;
    }
};

TEST_F(ClockAlignment, FollowsTheTrackersOffsetDriftAndJumps) {
    ASSERT_TRUE(sim->set_clock_drift_ppm(500));
    ocutrax_clock_estimate e{};
    for (int i = 0; i < 20; ++i) {
        e = aligned();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(e.exchanges, 16);
    EXPECT_GT(e.round_trip_usec, 0);
    // Aimed at the tracker's millisecond edges, the bound is far inside the millisecond that
    // the time replies count in, even on a busy machine.
    EXPECT_LT(e.uncertainty_usec, 500);
    // Two seconds of 500 ppm: 1 ms gained.
    EXPECT_NE(e.flags & OCUTRAX_CLOCK_DRIFT_MEASURED, 0);
    EXPECT_NEAR(e.drift_ppm, 500, 50);
    EXPECT_LT(e.age_msec, 200u);

    for (const int64_t jump_us : {5'000'000, -3'000'000}) {
        ASSERT_TRUE(sim->jump_clock_us(jump_us));
        const ocutrax_clock_estimate j = aligned();
        EXPECT_NE(j.flags & OCUTRAX_CLOCK_JUMPED, 0) << jump_us;
        EXPECT_NEAR(j.offset_usec, e.offset_usec + static_cast<double>(jump_us), 5000);
        EXPECT_NEAR(j.drift_ppm, 500, 50) << "the rate stays";
        // The next alignment finds no jump.
        e = aligned();
        EXPECT_EQ(e.flags & OCUTRAX_CLOCK_JUMPED, 0);
    }
}

TEST_F(ClockAlignment, ConversionsRoundTripAndOutliveAClockReset) {
    aligned();
    micro_time now{};
    current_micro(&now);
    const double display_ms = now.msec + now.usec / 1000.0;
    double tracker_ms = 0;
    ASSERT_EQ(ocutrax_tracker_time_of(display_ms, &tracker_ms), 0);
    // The tracker's clock starts at an hour; the library's was reset when the test began.
    EXPECT_GT(tracker_ms, 3'600'000);
    double back = 0;
    ASSERT_EQ(ocutrax_display_time_of(tracker_ms, &back), 0);
    EXPECT_NEAR(back, display_ms, 1e-6);
    // A display change 10 ms ago, dated on the tracker's clock.
    double earlier = 0;
    ASSERT_EQ(ocutrax_tracker_time_of(display_ms - 10, &earlier), 0);
    EXPECT_NEAR(tracker_ms - earlier, 10, 1e-3);

    // The estimate lives on the clock's own source: a reset moves the offset by the reset's
    // step and the conversions of times read after it stay right.
    ocutrax_clock_estimate before{};
    ASSERT_EQ(ocutrax_read_clock_estimate(&before), 0);
    std::this_thread::sleep_for(20ms);
    ocutrax_reset_clock(1);
    ocutrax_clock_estimate after{};
    ASSERT_EQ(ocutrax_read_clock_estimate(&after), 0);
    EXPECT_NEAR(after.offset_usec - before.offset_usec, 20'000 + display_ms * 1000, 20'000);
    EXPECT_LE(std::abs(error_now_us()), after.uncertainty_usec + 5);
}

TEST_F(ClockAlignment, ATrackerThatNeverAnswersKeepsTheLastGoodEstimate) {
    const ocutrax_clock_estimate good = aligned();
    sim->set_silent(true);
    const auto start = std::chrono::steady_clock::now();
    ocutrax_clock_estimate e{};
    EXPECT_EQ(ocutrax_align_clocks(16, &e), OCUTRAX_NO_RESULT);
    // Two requests of 100 ms each, then it gives up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(e.flags & (OCUTRAX_CLOCK_ALIGNED | OCUTRAX_CLOCK_NO_ANSWER),
              OCUTRAX_CLOCK_ALIGNED | OCUTRAX_CLOCK_NO_ANSWER);
    EXPECT_EQ(e.exchanges, 0);
    EXPECT_NEAR(e.offset_usec, good.offset_usec, 100);
    EXPECT_GE(e.age_msec, 190u);
    // It still converts, and says how old and unanswered it is.
    double tracker_ms = 0;
    EXPECT_EQ(ocutrax_tracker_time_now(&tracker_ms), 0);
    ocutrax_clock_estimate read{};
    EXPECT_EQ(ocutrax_read_clock_estimate(&read), 0);
    EXPECT_NE(read.flags & OCUTRAX_CLOCK_NO_ANSWER, 0);
    EXPECT_LE(std::abs(error_now_us()), read.uncertainty_usec + 5);

    sim->set_silent(false);
    EXPECT_EQ(aligned().flags & OCUTRAX_CLOCK_NO_ANSWER, 0);
}

TEST_F(ClockAlignment, WithoutAnyAnswerThereIsNoEstimate) {
    sim->set_silent(true);
    ocutrax_clock_estimate e{};
    EXPECT_EQ(ocutrax_align_clocks(4, &e), OCUTRAX_NO_RESULT);
    EXPECT_EQ(e.flags & OCUTRAX_CLOCK_ALIGNED, 0);
    double out = 0;
    EXPECT_EQ(ocutrax_tracker_time_now(&out), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_tracker_time_of(1.0, &out), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_display_time_of(1.0, &out), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_read_clock_estimate(&e), OCUTRAX_NO_RESULT);
}

TEST_F(ClockAlignment, ArgumentsAndStatesGetClearCodes) {
    ocutrax_clock_estimate e{};
    double out = 0;
    EXPECT_EQ(ocutrax_align_clocks(0, &e), OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_align_clocks(OCUTRAX_MAX_CLOCK_EXCHANGES + 1, &e), OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_align_clocks(1, nullptr), 0);
    EXPECT_EQ(ocutrax_read_clock_estimate(nullptr), OCUTRAX_TEXT_TOO_LONG);
    EXPECT_EQ(ocutrax_tracker_time_of(1.0, nullptr), OCUTRAX_TEXT_TOO_LONG);
    EXPECT_EQ(ocutrax_display_time_of(1.0, nullptr), OCUTRAX_TEXT_TOO_LONG);
    EXPECT_EQ(ocutrax_tracker_time_now(nullptr), OCUTRAX_TEXT_TOO_LONG);
    EXPECT_EQ(ocutrax_tracker_time_of(std::nan(""), &out), OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_display_time_of(std::numeric_limits<double>::infinity(), &out),
              OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_start_clock_alignment(9, 8), OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_start_clock_alignment(3'600'001, 8), OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_start_clock_alignment(1000, 0), OCUTRAX_BAD_ARGUMENT);

    // Quiet level 2 sends nothing: 0, and the estimate as it was.
    sim->clear_received();
    ocutrax_quiet_mode(2);
    EXPECT_EQ(ocutrax_align_clocks(16, &e), 0);
    ocutrax_quiet_mode(0);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(requests(40).empty());

    // Not connected, then the link system closed.
    ocutrax_close(1);
    EXPECT_EQ(ocutrax_align_clocks(16, &e), OCUTRAX_NOT_CONNECTED);
    EXPECT_NE(e.flags & OCUTRAX_CLOCK_CONNECTION_ENDED, 0);
    close_ocutrax_system();
    EXPECT_EQ(ocutrax_align_clocks(16, &e), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_start_clock_alignment(1000, 8), OCUTRAX_NOT_CONNECTED);
}

// In dummy mode there is no tracker: its time is the library's, so an experiment that dates its
// display changes on the tracker's clock runs unchanged.
TEST_F(ClockAlignment, DummyModeIsTheIdentity) {
    ocutrax_close(1);
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    ocutrax_clock_estimate e{};
    EXPECT_EQ(ocutrax_align_clocks(16, &e), 0);
    EXPECT_EQ(e.flags, OCUTRAX_CLOCK_ALIGNED | OCUTRAX_CLOCK_DUMMY);
    EXPECT_EQ(e.offset_usec, 0);
    EXPECT_EQ(e.uncertainty_usec, 0);
    double out = 0;
    EXPECT_EQ(ocutrax_tracker_time_of(1234.5, &out), 0);
    EXPECT_EQ(out, 1234.5);
    EXPECT_EQ(ocutrax_display_time_of(987.25, &out), 0);
    EXPECT_EQ(out, 987.25);
    EXPECT_EQ(ocutrax_tracker_time_now(&out), 0);
    EXPECT_NEAR(out, current_usec() / 1000.0, 5);
    EXPECT_EQ(ocutrax_start_clock_alignment(10, 16), 0);
    EXPECT_EQ(ocutrax_read_clock_estimate(&e), 0);
    EXPECT_EQ(e.flags, OCUTRAX_CLOCK_ALIGNED | OCUTRAX_CLOCK_DUMMY);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(requests(40).empty());
}

// The service's requests and answers are its own: the application's time request, read and
// commands go on as before while it runs.
TEST_F(ClockAlignment, TheApplicationsTimeRequestsKeepWorkingWhileTheBackgroundRuns) {
    ASSERT_EQ(ocutrax_start_clock_alignment(10, 16), 0);
    for (int i = 0; i < 50; ++i) {
        const uint32_t before = sim->clock_ms();
        ASSERT_EQ(ocutrax_request_time(), 0);
        ASSERT_TRUE(eventually([] { return ocutrax_read_time() != 0; }, 500ms)) << i;
        const uint32_t answer = ocutrax_read_time();
        EXPECT_GE(answer, before);
        EXPECT_LE(answer, sim->clock_ms());
        // The answer stays the application's while the service's answers keep coming.
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(ocutrax_read_time(), answer) << i;
        if (i % 10 == 0) {
            EXPECT_EQ(eyecmd_printf("heuristic_filter = %s", i % 20 == 0 ? "ON" : "OFF"), 0);
        }
    }
    ocutrax_clock_estimate e{};
    ASSERT_EQ(ocutrax_read_clock_estimate(&e), 0);
    EXPECT_NE(e.flags & OCUTRAX_CLOCK_BACKGROUND, 0);
    EXPECT_LT(e.age_msec, 200u);
    EXPECT_LE(std::abs(error_now_us()), e.uncertainty_usec + 5);
    // More of its own than the application's fifty.
    EXPECT_GT(requests(40).size(), 100u);

    EXPECT_EQ(ocutrax_stop_clock_alignment(), 0);
    ASSERT_EQ(ocutrax_read_clock_estimate(&e), 0);
    EXPECT_EQ(e.flags & OCUTRAX_CLOCK_BACKGROUND, 0);
    // (Its last request may still be on its way.)
    std::this_thread::sleep_for(20ms);
    const size_t sent = requests(40).size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(requests(40).size(), sent);
    EXPECT_EQ(ocutrax_stop_clock_alignment(), 0);
}

TEST_F(ClockAlignment, TheEstimateOutlivesItsConnectionUntilTheNextOnesFirstAlignment) {
    ASSERT_EQ(ocutrax_start_clock_alignment(50, 8), 0);
    ASSERT_TRUE(eventually([] {
        ocutrax_clock_estimate e{};
        return ocutrax_read_clock_estimate(&e) == 0;
    }));
    ocutrax_close(1);
    ocutrax_clock_estimate e{};
    ASSERT_EQ(ocutrax_read_clock_estimate(&e), 0);
    EXPECT_NE(e.flags & OCUTRAX_CLOCK_CONNECTION_ENDED, 0);
    // Times of the session just ended still convert.
    double tracker_ms = 0;
    EXPECT_EQ(ocutrax_tracker_time_now(&tracker_ms), 0);
    EXPECT_LE(std::abs(error_now_us()), e.uncertainty_usec + 5);

    // The next connection: the background, still running, replaces the estimate.
    connect();
    ASSERT_TRUE(eventually([] {
        ocutrax_clock_estimate now{};
        ocutrax_read_clock_estimate(&now);
        return (now.flags & OCUTRAX_CLOCK_CONNECTION_ENDED) == 0;
    }));
    // Closing the link system stops the background.
    close_ocutrax_system();
    ASSERT_EQ(ocutrax_read_clock_estimate(&e), 0);
    EXPECT_EQ(e.flags & OCUTRAX_CLOCK_BACKGROUND, 0);
}

}  // namespace
