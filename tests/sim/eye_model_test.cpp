// The simulated eyes on their own, sample by sample, with no clock and no network: each
// profile's statistics against the published ranges it aims at, the shape of a saccade, the
// tasks' own patterns, looking at a target on request, and that one seed always gives one path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "eye_model.h"
#include "eye_model_saccade.h"
#include "eye_statistics.h"

namespace {

using ocutrax_sim::DisplayRect;
using ocutrax_sim::EyeEvent;
using ocutrax_sim::EyeFrame;
using ocutrax_sim::EyeModel;
using ocutrax_sim::EyeProfile;

constexpr double ppd = 1024 / 40.0;  // the default display

struct Trial {
    EyeProfile profile = EyeProfile::scene;
    std::uint32_t seed = 1;
    unsigned rate = 1000;
    double seconds = 10;
    bool eye0 = true, eye1 = true;
    std::uint32_t start_ms = 1000;
    // Called before each sample is made, with its index and the samples made so far.
    std::function<void(EyeModel&, std::size_t, const std::vector<EyeFrame>&)> before = nullptr;
};

struct Path {
    std::vector<EyeFrame> frames;
    std::vector<std::uint32_t> times;
    std::vector<EyeEvent> events;
};

Path simulate(const Trial& trial) {
    EyeModel model(trial.seed, trial.rate, DisplayRect{}, trial.eye0, trial.eye1, trial.profile);
    Path r;
    const auto count = static_cast<std::size_t>(trial.rate * trial.seconds);
    for (std::size_t i = 0; i < count; ++i) {
        if (trial.before) {
            trial.before(model, i, r.frames);
        }
        const auto t = static_cast<std::uint32_t>(trial.start_ms + i * 1000 / trial.rate);
        EyeFrame f;
        model.next(t, &f, &r.events);
        r.frames.push_back(f);
        r.times.push_back(t);
    }
    model.finish(&r.events);
    return r;
}

std::vector<const EyeEvent*> of_type(const Path& p, int type, int eye = 0) {
    std::vector<const EyeEvent*> out;
    for (const EyeEvent& e : p.events) {
        if (e.type == type && e.eye == eye) {
            out.push_back(&e);
        }
    }
    return out;
}

class EyeProfiles : public ::testing::TestWithParam<EyeProfile> {};

TEST_P(EyeProfiles, StatisticsLandInThePublishedRanges) {
    using namespace eye_statistics;
    const std::vector<Recording> recordings{eye_statistics::simulate(GetParam(), 1, 120)};
    const Statistics s = measure(recordings);
    for (const Figure& f : figures(GetParam(), s)) {
        EXPECT_TRUE(f.inside()) << f.name << ": " << f.measured << " " << f.unit << ", expected "
                                << f.low << " to " << f.high << " (" << f.source << ")";
    }
}

TEST_P(EyeProfiles, EventsOfOneEyeAlternateAndMatchTheirSamples) {
    // At every rate, and with a target to look at now and then.
    for (const unsigned rate : {250u, 2000u}) {
        SCOPED_TRACE(rate);
        Trial run{.profile = GetParam(), .seed = 3, .rate = rate, .seconds = 20, .eye0 = false};
        run.before = [rate](EyeModel& m, std::size_t i, const auto&) {
            if (i == rate * 5) {
                m.look_at(200, 150);
            } else if (i == rate * 9) {
                m.look_freely();
            }
        };
        const Path r = simulate(run);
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
                    // The fixation's average lies near its start (a glissade's overshoot
                    // away at most) and its end.
                    EXPECT_NEAR(e.average.x, e.start.x, 1.5 * ppd);
                    EXPECT_NEAR(e.average.x, e.end.x, 1.5 * ppd);
                }
            }
        }
        EXPECT_EQ(expected_start, 0) << "the last phase ended with the recording";
        for (const EyeFrame& f : r.frames) {
            EXPECT_FALSE(f.eye[0].valid);
        }
    }
}

TEST_P(EyeProfiles, LookingAtATargetBringsTheGazeThereUntilFreedAgain) {
    // A target 10 degrees left of the centre, shown 2 s in; freed 6 s in.
    constexpr double tx = 512 - 10 * ppd, ty = 384;
    Trial run{.profile = GetParam(), .seed = 21, .seconds = 10};
    run.before = [](EyeModel& m, std::size_t i, const auto&) {
        if (i == 2000) {
            m.look_at(tx, ty);
        } else if (i == 6000) {
            m.look_freely();
        }
    };
    const Path r = simulate(run);
    auto off_target = [&](std::size_t i) {
        const auto& p = r.frames[i].eye[0];
        return std::hypot(p.x - tx, p.y - ty) / ppd;
    };
    // The first fixation that starts near the target, and what came before it.
    const EyeEvent* arrival = nullptr;
    for (const EyeEvent* e : of_type(r, 7)) {
        if (e->start_time >= 3000 && std::hypot(e->start.x - tx, e->start.y - ty) / ppd < 2.5) {
            arrival = e;
            break;
        }
    }
    ASSERT_NE(arrival, nullptr) << "the eyes never reached the target";
    EXPECT_LE(arrival->start_time, 3000u + 1500u);
    // Then they hold it, blinks aside, within a degree and a half, until freed.
    int held = 0;
    for (std::size_t i = arrival->start_time - 1000 + 400; i < 6000; ++i) {
        if (r.frames[i].eye[0].valid) {
            ASSERT_LT(off_target(i), 1.5) << "sample " << i;
            ++held;
        }
    }
    EXPECT_GT(held, 1000);
    // Freed, the profiles that scan leave it; steady fixation stays.
    bool left = false;
    for (std::size_t i = 6000; i < r.frames.size(); ++i) {
        left = left || (r.frames[i].eye[0].valid && off_target(i) > 2.0);
    }
    EXPECT_EQ(left, GetParam() != EyeProfile::fixation);
}

INSTANTIATE_TEST_SUITE_P(EyeModel, EyeProfiles,
                         ::testing::Values(EyeProfile::scene, EyeProfile::reading,
                                           EyeProfile::search, EyeProfile::fixation),
                         [](const auto& param_info) {
                             return std::string(ocutrax_sim::eye_profile_name(param_info.param));
                         });

TEST(EyeModel, OneSeedGivesOnePathAndAnotherSeedAnother) {
    // The same requests to look at the same samples give the same path too.
    auto run = [](std::uint32_t seed, std::uint32_t start_ms) {
        Trial r{.profile = EyeProfile::search, .seed = seed, .seconds = 5, .start_ms = start_ms};
        r.before = [](EyeModel& m, std::size_t i, const auto&) {
            if (i == 1500) {
                m.look_at(100, 100);
            }
        };
        return simulate(r);
    };
    const Path a = run(11, 1000);
    // Whenever the recording starts: the path does not hang on the tracker's clock.
    const Path b = run(11, 3'600'123);
    const Path c = run(12, 1000);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    bool differs = false;
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        ASSERT_EQ(a.frames[i].eye[0].x, b.frames[i].eye[0].x) << i;
        ASSERT_EQ(a.frames[i].eye[1].pupil, b.frames[i].eye[1].pupil) << i;
        differs = differs || a.frames[i].eye[0].x != c.frames[i].eye[0].x;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.events.size(), b.events.size());
    // Whichever eyes are recorded, the one recorded moves the same.
    Trial one{.profile = EyeProfile::search, .seed = 11, .seconds = 5, .eye0 = false};
    one.before = [](EyeModel& m, std::size_t i, const auto&) {
        if (i == 1500) {
            m.look_at(100, 100);
        }
    };
    const Path d = simulate(one);
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        ASSERT_EQ(a.frames[i].eye[1].x, d.frames[i].eye[1].x) << i;
    }
}

TEST(EyeModel, ASaccadeCoversItsWayWithOnePeakThatComesEarlierWhenItLastsLonger) {
    struct Case {
        unsigned samples;
        double share;
    };
    for (const Case c : {Case{25, 0.5}, Case{60, 0.4}, Case{100, 0.3}}) {
        SCOPED_TRACE(c.samples);
        ocutrax_sim::Movement m(300, -40, c.samples, c.share);
        ASSERT_EQ(m.samples(), c.samples);
        double x = 0, y = 0, peak = 0;
        std::size_t peak_at = 0, rises = 0;
        std::vector<double> v;
        while (m.active()) {
            double dx = 0, dy = 0;
            m.step(&dx, &dy);
            x += dx;
            y += dy;
            v.push_back(std::hypot(dx, dy));
            if (v.back() > peak) {
                peak = v.back();
                peak_at = v.size() - 1;
            }
        }
        EXPECT_NEAR(x, 300, 1e-9);
        EXPECT_NEAR(y, -40, 1e-9);
        EXPECT_NEAR((static_cast<double>(peak_at) + 0.5) / c.samples, c.share, 1.5 / c.samples);
        for (std::size_t i = 1; i < v.size(); ++i) {
            rises += (v[i] > v[i - 1]) != (i <= peak_at) ? 1 : 0;
        }
        EXPECT_EQ(rises, 0u) << "the velocity rises to its peak and then only falls";
        // The peak stays near twice the mean velocity, as measured saccades have it.
        EXPECT_NEAR(peak / (std::hypot(300, 40) / c.samples), 1.95, 0.15);
    }
    EXPECT_DOUBLE_EQ(ocutrax_sim::peak_share(20), 0.5);
    EXPECT_LT(ocutrax_sim::peak_share(70), ocutrax_sim::peak_share(40));
}

TEST(EyeModel, BlinksLoseTheGazeAndThePupilForAWhile) {
    const Path r = simulate({.profile = EyeProfile::scene, .seed = 9, .rate = 500, .seconds = 60});
    int blinks = 0;
    for (const EyeEvent* e : of_type(r, 4, 1)) {
        if (e->end_time == r.times.back()) {
            continue;  // cut short by the end of the recording
        }
        ++blinks;
        const std::uint32_t duration = e->end_time - e->start_time + 2;
        EXPECT_GE(duration, 70u);
        EXPECT_LE(duration, 502u);
        for (std::size_t i = 0; i < r.times.size(); ++i) {
            if (r.times[i] >= e->start_time && r.times[i] <= e->end_time) {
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

TEST(EyeModel, ReadersMoveRightAlongTheLinesAndSweepBackToTheNext) {
    const Path r = simulate({.profile = EyeProfile::reading, .seed = 4, .seconds = 60});
    const auto saccades = of_type(r, 6);
    int along = 0, rightwards = 0, sweeps = 0, next_line = 0;
    for (std::size_t i = 0; i + 1 < saccades.size(); ++i) {
        const EyeEvent& e = *saccades[i];
        const double dx = (e.end.x - e.start.x) / ppd;
        const double dy = (e.end.y - e.start.y) / ppd;
        if (std::abs(dy) < 0.6 && std::abs(dx) < 8) {
            ++along;
            rightwards += dx > 0 ? 1 : 0;
        } else if (dx < -10 && dy > -5) {
            // A return sweep: far to the left and down to the next line (1.2 deg below), which
            // the saccade after it reaches if the sweep's landing error did not (the page's
            // end goes up instead).
            ++sweeps;
            const double line = (saccades[i + 1]->end.y - e.start.y) / ppd;
            next_line += std::abs(line - 1.2) < 0.6 ? 1 : 0;
        }
    }
    ASSERT_GT(along, 100);
    EXPECT_GT(static_cast<double>(rightwards) / along, 0.75);
    ASSERT_GT(sweeps, 10);
    EXPECT_GT(static_cast<double>(next_line) / sweeps, 0.8);
}

TEST(EyeModel, SteadyFixationMovesOnlyByMicrosaccadesDriftAndBlinks) {
    const Path r = simulate({.profile = EyeProfile::fixation, .seed = 5, .seconds = 60});
    EXPECT_TRUE(of_type(r, 5).empty());
    EXPECT_TRUE(of_type(r, 6).empty());
    EXPECT_GE(of_type(r, 4).size(), 4u);
    // The gaze wanders a few tenths of a degree about the target, never far.
    std::vector<double> off;
    for (const EyeFrame& f : r.frames) {
        if (f.eye[0].valid) {
            off.push_back(std::hypot(f.eye[0].x + 3 - 512, f.eye[0].y - 1 - 384) / ppd);
        }
    }
    std::sort(off.begin(), off.end());
    EXPECT_GT(off[off.size() / 2], 0.1);
    EXPECT_LT(off[off.size() * 95 / 100], 0.9);
    EXPECT_LT(off.back(), 1.5);
}

TEST(EyeModel, TargetsAreReachedAfterASaccadicLatencyWithALandingError) {
    // Targets 6 to 12 degrees apart every 1.5 s; the first saccade after each shows the latency
    // and the landing of a primary saccade; the last sample before the next shows where the
    // gaze settled.
    struct Target {
        double x, y;
    };
    std::vector<Target> targets;
    for (int i = 0; i < 40; ++i) {
        const double angle = i * 2.4;
        const double distance = (i % 2 == 0 ? 3.0 : 6.0) * ppd;
        targets.push_back({512 + distance * std::cos(angle), 384 + distance * std::sin(angle)});
    }
    Trial run{.profile = EyeProfile::fixation, .seed = 8, .seconds = 40 * 1.5 + 0.5};
    run.before = [&](EyeModel& m, std::size_t i, const auto&) {
        if (i % 1500 == 0 && i / 1500 < targets.size()) {
            m.look_at(targets[i / 1500].x, targets[i / 1500].y);
        }
    };
    const Path r = simulate(run);
    std::vector<double> latencies, gains, settled;
    const auto saccades = of_type(r, 6);
    for (std::size_t t = 1; t < targets.size(); ++t) {
        const std::uint32_t shown = static_cast<std::uint32_t>(1000 + t * 1500);
        for (const EyeEvent* e : saccades) {
            if (e->start_time >= shown) {
                if (e->start_time < shown + 1000) {
                    latencies.push_back(e->start_time - shown);
                    const Target& from = targets[t - 1];
                    const Target& to = targets[t];
                    gains.push_back(std::hypot(e->end.x - e->start.x, e->end.y - e->start.y) /
                                    std::hypot(to.x - from.x, to.y - from.y));
                }
                break;
            }
        }
        const auto& p = r.frames[t * 1500 + 1499].eye[0];
        if (p.valid) {
            settled.push_back(std::hypot(p.x + 3 - targets[t].x, p.y - 1 - targets[t].y) / ppd);
        }
    }
    ASSERT_GT(latencies.size(), 30u);
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    EXPECT_GT(median, 150);
    EXPECT_LT(median, 260);
    EXPECT_GT(latencies.back() - latencies.front(), 60) << "latencies vary";
    // Saccades fall a little short on the whole, some more than others.
    double gain_sum = 0, gain_low = 9, gain_high = 0;
    for (const double g : gains) {
        gain_sum += g;
        gain_low = std::min(gain_low, g);
        gain_high = std::max(gain_high, g);
    }
    const double mean_gain = gain_sum / static_cast<double>(gains.size());
    EXPECT_LT(mean_gain, 1.0);
    EXPECT_GT(mean_gain, 0.85);
    EXPECT_GT(gain_high - gain_low, 0.05);
    // Where the gaze settles: near the target.
    ASSERT_GT(settled.size(), 30u);
    std::sort(settled.begin(), settled.end());
    EXPECT_LT(settled[settled.size() / 2], 0.5);
    EXPECT_LT(settled.back(), 1.5);
}

TEST(EyeModel, ATargetAtTheGazeNeedsNoSaccade) {
    Trial run{.profile = EyeProfile::fixation, .seed = 6, .seconds = 5};
    run.before = [](EyeModel& m, std::size_t i, const std::vector<EyeFrame>& made) {
        // A fifth of a degree from where eye 0 looks.
        if (i == 1000) {
            ASSERT_TRUE(made.back().eye[0].valid);
            m.look_at(made.back().eye[0].x + 3 + 0.2 * ppd, made.back().eye[0].y - 1);
        }
    };
    const Path r = simulate(run);
    EXPECT_TRUE(of_type(r, 6).empty());
}

}  // namespace
