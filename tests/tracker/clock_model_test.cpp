// The clock alignment's arithmetic against a tracker made of numbers: its clock is the display
// clock plus a known offset (with a known drift, and jumps when told), read in whole
// milliseconds when a request reaches it, the ways there and back taking a random few tens of
// microseconds (there longer than back). Everything runs on a display clock the test moves, so the
// figures are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tracker/clock_model.h"

namespace {

using ocutrax::tracker::AlignmentStart;
using ocutrax::tracker::ClockEstimate;
using ocutrax::tracker::ClockModel;
using ocutrax::tracker::OffsetBound;
using ocutrax::tracker::RequestResult;
using ocutrax::tracker::TimeExchange;

struct FakeTracker {
    double offset_us = 0;  // at display instant base_us
    double drift_ppm = 0;
    int64_t base_us = 0;
    int64_t now_us = 5'000'000'000;  // the display clock, an hour and a half after boot
    bool silent = false;
    int lose_every = 0;  // each n-th request goes unanswered
    int requests = 0;
    std::mt19937 random{7};

    double offset_at(int64_t t) const {
        return offset_us + drift_ppm * 1e-6 * static_cast<double>(t - base_us);
    }
    // The way there takes longer than the way back, as on a loopback where the tracker's
    // thread must wake first.
    int64_t way_there() { return 25 + static_cast<int64_t>(random() % 30); }
    int64_t way_back() { return 10 + static_cast<int64_t>(random() % 15); }

    RequestResult request(int64_t send_at_us) {
        now_us = std::max(now_us, send_at_us);
        RequestResult r;
        ++requests;
        if (silent || (lose_every != 0 && requests % lose_every == 0)) {
            now_us += 100'000;
            r.kind = RequestResult::Kind::unanswered;
            return r;
        }
        r.kind = RequestResult::Kind::answered;
        r.exchange.sent_us = now_us;
        const int64_t read = now_us + way_there();
        r.exchange.tracker_ms = static_cast<int64_t>(
            std::floor((static_cast<double>(read) + offset_at(read)) / 1000.0));
        now_us = read + way_back();
        r.exchange.received_us = now_us;
        return r;
    }
    std::vector<TimeExchange> align(uint16_t count, const AlignmentStart& start = {}) {
        return ocutrax::tracker::run_requests(
            count, start, [this] { return now_us; }, [this](int64_t at) { return request(at); });
    }
    // One alignment of 16 into the model, as the service makes it; whether it found a jump.
    bool align_into(ClockModel& model) {
        const AlignmentStart start = model.alignment_start(now_us);
        const std::vector<TimeExchange> e = align(16, start);
        const int64_t at = e.back().sent_us + e.back().round_trip_us() / 2;
        return model.add(*ocutrax::tracker::alignment_bound(e, start.drift_ppm, at));
    }
};

TEST(ClockModel, OneAlignmentBoundsTheOffsetToAboutARoundTrip) {
    for (const double offset : {-4'400'000'000.3, 123.7, 3'600'000'456.0}) {
        FakeTracker tracker;
        tracker.offset_us = offset;
        const std::vector<TimeExchange> exchanges = tracker.align(16);
        ASSERT_EQ(exchanges.size(), 16u);
        // One exchange alone: a millisecond and its round trip.
        const OffsetBound first = ocutrax::tracker::exchange_bound(exchanges[0], 0, 0);
        EXPECT_GE(first.half_width_us(), 500);
        const int64_t at = exchanges.back().received_us;
        const OffsetBound b = *ocutrax::tracker::alignment_bound(exchanges, 0, at);
        EXPECT_LE(b.low_us, offset) << offset;
        EXPECT_GE(b.high_us, offset) << offset;
        // The round trips are 35 to 78 us: aimed at the millisecond's edges, the bound is about
        // the shortest of them.
        EXPECT_LT(b.half_width_us(), 40) << offset;
    }
}

// Each exchange's bound holds whatever its round trip, so the tightest bound from each side
// counts: here the only exchange read just before a millisecond has the longest round trip (its
// answer was slow to come back), and leaving it out would leave the offset a millisecond wide.
TEST(ClockModel, TheTightestBoundFromEachSideCountsWhateverItsRoundTrip) {
    // The tracker's clock is the display's (offset 0), read 20 us after each request leaves.
    auto exchange = [](int64_t sent, int64_t way_back) {
        const int64_t read = sent + 20;
        return TimeExchange{sent, read + way_back, read / 1000};
    };
    const std::vector<TimeExchange> exchanges = {
        exchange(999'985, 20),    // read just after 1000 ms: bounds from below
        exchange(1'000'987, 20),  // and after 1001 ms
        exchange(1'002'990, 22),  exchange(1'003'986, 21),
        exchange(1'004'970, 100),  // read at 1004.990 ms, just before 1005: bounds from above
    };
    const OffsetBound b = *ocutrax::tracker::alignment_bound(exchanges, 0, 1'005'000);
    EXPECT_EQ(b.low_us, -25);
    EXPECT_EQ(b.high_us, 30);
}

TEST(ClockModel, RequestsGoUnansweredAndTheAlignmentGivesUpAfterTwoInARow) {
    FakeTracker silent;
    silent.silent = true;
    EXPECT_TRUE(silent.align(16).empty());
    EXPECT_EQ(silent.requests, 2);

    FakeTracker lossy;
    lossy.lose_every = 3;
    lossy.offset_us = 1000.5;
    const std::vector<TimeExchange> some = lossy.align(16);
    EXPECT_EQ(lossy.requests, 16);
    EXPECT_EQ(some.size(), 11u);
    const OffsetBound b = *ocutrax::tracker::alignment_bound(some, 0, some.back().received_us);
    EXPECT_LE(b.low_us, 1000.5);
    EXPECT_GE(b.high_us, 1000.5);
}

TEST(ClockModel, TheLineFollowsAFiftyPpmDrift) {
    FakeTracker tracker;
    tracker.offset_us = 3'600'000'000.0 - 5'000'000'000.0;
    tracker.base_us = tracker.now_us;
    tracker.drift_ppm = 50;
    ClockModel model;
    for (int second = 0; second <= 60; ++second) {
        EXPECT_FALSE(tracker.align_into(model)) << second;
        const ClockEstimate e = model.at(tracker.now_us);
        EXPECT_NEAR(e.offset_us, tracker.offset_at(tracker.now_us), e.uncertainty_us) << second;
        if (second == 0) {
            // One alignment: no drift yet, and the estimate loses 100 ppm of its age.
            EXPECT_FALSE(e.drift_measured);
            EXPECT_NEAR(model.at(tracker.now_us + 10'000'000).uncertainty_us,
                        e.uncertainty_us + 1000, 1);
        }
        if (second == 2) {
            EXPECT_TRUE(e.drift_measured);
            EXPECT_NEAR(e.drift_ppm, 50, 40);
        }
        tracker.now_us += 1'000'000;
    }
    const ClockEstimate e = model.at(tracker.now_us);
    EXPECT_NEAR(e.drift_ppm, 50, 1);
    EXPECT_LT(e.drift_uncertainty_ppm, 1);
    EXPECT_NEAR(e.offset_us, tracker.offset_at(tracker.now_us), e.uncertainty_us);
    // A minute on without an alignment: the offset is still right, its uncertainty larger.
    const ClockEstimate later = model.at(tracker.now_us + 60'000'000);
    EXPECT_NEAR(later.offset_us, tracker.offset_at(tracker.now_us + 60'000'000),
                later.uncertainty_us);
    EXPECT_GT(later.uncertainty_us, e.uncertainty_us);
}

TEST(ClockModel, AJumpStartsTheLineAgainAndKeepsTheDrift) {
    FakeTracker tracker;
    tracker.offset_us = 12'345.0;
    tracker.base_us = tracker.now_us;
    tracker.drift_ppm = 50;
    ClockModel model;
    for (int second = 0; second < 10; ++second) {
        tracker.align_into(model);
        tracker.now_us += 1'000'000;
    }
    for (const double jump : {5000.0, -3000.0, 200.0}) {
        tracker.offset_us += jump;
        EXPECT_TRUE(tracker.align_into(model)) << jump;
        const ClockEstimate e = model.at(tracker.now_us);
        EXPECT_NEAR(e.offset_us, tracker.offset_at(tracker.now_us), e.uncertainty_us) << jump;
        // The clock's rate stays what it was: the drift measured before the jump.
        EXPECT_TRUE(e.drift_measured);
        EXPECT_NEAR(e.drift_ppm, 50, 5) << jump;
        for (int second = 0; second < 3; ++second) {
            tracker.now_us += 1'000'000;
            EXPECT_FALSE(tracker.align_into(model)) << jump;
        }
        const ClockEstimate settled = model.at(tracker.now_us);
        EXPECT_NEAR(settled.drift_ppm, 50, 5) << jump;
        EXPECT_NEAR(settled.offset_us, tracker.offset_at(tracker.now_us), settled.uncertainty_us);
    }
}

TEST(ClockModel, ConversionsRoundTripAlongTheLine) {
    FakeTracker tracker;
    tracker.offset_us = -1'400'000'000.0;
    tracker.base_us = tracker.now_us;
    tracker.drift_ppm = -80;
    ClockModel model;
    for (int second = 0; second < 5; ++second) {
        tracker.align_into(model);
        tracker.now_us += 1'000'000;
    }
    for (const double hours : {-2.0, 0.0, 0.001, 3.0}) {
        const double display = static_cast<double>(tracker.now_us) + hours * 3.6e9;
        const double on_tracker = model.tracker_us_of(display);
        EXPECT_NEAR(model.display_us_of(on_tracker), display, 1e-3) << hours;
        // Tracker time runs 80 ppm slow along the line.
        EXPECT_NEAR(model.tracker_us_of(display + 1e6) - on_tracker, 1e6 * (1 - 80e-6), 2) << hours;
    }
}

TEST(ClockModel, BoundsThatDoNotMeetFallBackToTheShortestRoundTrip) {
    // The tracker's clock set 5 ms on in the middle of an alignment.
    FakeTracker tracker;
    std::vector<TimeExchange> exchanges = tracker.align(8);
    tracker.offset_us = 5000;
    const std::vector<TimeExchange> after = tracker.align(8);
    exchanges.insert(exchanges.end(), after.begin(), after.end());
    const int64_t at = exchanges.back().received_us;
    EXPECT_FALSE(ocutrax::tracker::running_bound(exchanges, 0, at));
    const OffsetBound b = *ocutrax::tracker::alignment_bound(exchanges, 0, at);
    EXPECT_LE(b.low_us, b.high_us);
    EXPECT_FALSE(ocutrax::tracker::alignment_bound({}, 0, at));
}

}  // namespace
