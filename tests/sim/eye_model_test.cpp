// The simulated eyes on their own, sample by sample, with no clock and no network: their
// fixations, saccades and blinks, and that one seed always gives one path.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "eye_model.h"

namespace {

using ocutrax_sim::DisplayRect;
using ocutrax_sim::EyeEvent;
using ocutrax_sim::EyeFrame;
using ocutrax_sim::EyeModel;

struct Path {
    std::vector<EyeFrame> frames;
    std::vector<std::uint32_t> times;
    std::vector<EyeEvent> events;
};

Path simulate(std::uint32_t seed, unsigned rate, double seconds, bool eye0 = true, bool eye1 = true,
              std::uint32_t start_ms = 1000) {
    EyeModel model(seed, rate, DisplayRect{}, eye0, eye1);
    Path r;
    const auto count = static_cast<std::size_t>(rate * seconds);
    for (std::size_t i = 0; i < count; ++i) {
        const auto t = static_cast<std::uint32_t>(start_ms + i * 1000 / rate);
        EyeFrame f;
        model.next(t, &f, &r.events);
        r.frames.push_back(f);
        r.times.push_back(t);
    }
    model.finish(&r.events);
    return r;
}

TEST(EyeModel, OneSeedGivesOnePathAndAnotherSeedAnother) {
    const Path a = simulate(11, 1000, 5);
    // Whenever the recording starts: the path does not hang on the tracker's clock.
    const Path b = simulate(11, 1000, 5, true, true, 3'600'123);
    const Path c = simulate(12, 1000, 5);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    bool differs = false;
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        ASSERT_EQ(a.frames[i].eye[0].x, b.frames[i].eye[0].x) << i;
        ASSERT_EQ(a.frames[i].eye[1].pupil, b.frames[i].eye[1].pupil) << i;
        differs = differs || a.frames[i].eye[0].x != c.frames[i].eye[0].x;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.events.size(), b.events.size());
}

TEST(EyeModel, SaccadesFollowTheMainSequence) {
    const Path r = simulate(5, 1000, 60);
    const double ppd = 1024 / 40.0;
    double small_peak = 0, large_peak = 0;
    int small = 0, large = 0;
    int saccades = 0;
    for (const EyeEvent& e : r.events) {
        if (e.type != 6 || e.eye != 0) {
            continue;
        }
        ++saccades;
        const double amplitude = std::hypot(e.end.x - e.start.x, e.end.y - e.start.y) / ppd;
        const std::uint32_t duration = e.end_time - e.start_time + 1;
        EXPECT_GE(duration, 20u);
        EXPECT_LE(duration, 81u);
        if (amplitude > 8.5 && amplitude < 11.5) {
            EXPECT_GT(e.peak_velocity, 300) << amplitude;
            EXPECT_LT(e.peak_velocity, 600) << amplitude;
        }
        if (amplitude < 6) {
            small_peak += e.peak_velocity;
            ++small;
        } else if (amplitude > 12) {
            large_peak += e.peak_velocity;
            ++large;
        }
    }
    EXPECT_GT(saccades, 60);
    ASSERT_GT(small, 3);
    ASSERT_GT(large, 3);
    EXPECT_GT(large_peak / large, small_peak / small * 1.3);
}

TEST(EyeModel, BlinksLoseTheGazeAndThePupilForAWhile) {
    const Path r = simulate(9, 500, 60);
    int blinks = 0;
    for (const EyeEvent& e : r.events) {
        if (e.type != 4 || e.eye != 1) {
            continue;
        }
        ++blinks;
        const std::uint32_t duration = e.end_time - e.start_time + 2;
        EXPECT_GE(duration, 100u);
        EXPECT_LE(duration, 202u);
        for (std::size_t i = 0; i < r.times.size(); ++i) {
            if (r.times[i] >= e.start_time && r.times[i] <= e.end_time) {
                EXPECT_FALSE(r.frames[i].eye[1].valid);
                EXPECT_EQ(r.frames[i].eye[1].pupil, 0.0);
            }
        }
    }
    EXPECT_GE(blinks, 5);
    // Between blinks the pupil varies slowly within a plausible range, and the two eyes look a
    // few pixels apart.
    double low = 1e9, high = 0, apart = 0;
    int open = 0;
    for (const EyeFrame& f : r.frames) {
        if (f.eye[0].valid && f.eye[1].valid) {
            low = std::min(low, f.eye[0].pupil);
            high = std::max(high, f.eye[0].pupil);
            apart += f.eye[1].x - f.eye[0].x;
            ++open;
        }
    }
    EXPECT_GT(high - low, 100);
    EXPECT_GT(low, 700);
    EXPECT_LT(high, 1500);
    EXPECT_NEAR(apart / open, 6.0, 1.0);
}

TEST(EyeModel, EventsOfOneEyeAlternateAndMatchTheirSamples) {
    const Path r = simulate(3, 2000, 20, false, true);
    int expected_start = 0;
    std::uint32_t last_end = 0;
    for (const EyeEvent& e : r.events) {
        ASSERT_EQ(e.eye, 1);
        if (e.type == 9) {
            continue;
        }
        if (e.type % 2 == 1) {
            EXPECT_EQ(expected_start, 0) << "a start before the last end";
            expected_start = e.type + 1;
            EXPECT_GE(e.start_time, last_end);
        } else {
            EXPECT_EQ(e.type, expected_start);
            expected_start = 0;
            last_end = e.end_time;
            if (e.type == 8) {
                // The fixation's average lies near its start and end.
                EXPECT_NEAR(e.average.x, e.start.x, 20);
                EXPECT_NEAR(e.average.x, e.end.x, 20);
            }
        }
    }
    for (const EyeFrame& f : r.frames) {
        EXPECT_FALSE(f.eye[0].valid);
    }
}

}  // namespace
