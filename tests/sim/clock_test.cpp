// The tracker's clock: its rate against the host's steady clock, jumps, and the truth that tests
// of a display computer's clock alignment measure against.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "clock.h"
#include "command_line.h"
#include "console.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Clock;

// The clock read at chosen instants, so that its arithmetic is checked exactly.
TEST(TrackerClock, RunsAtItsRateFromWhereItWasAndJumpsOnlyWhenTold) {
    Clock clock(3'600'000);
    clock.restart();
    const auto t0 = Clock::HostClock::now();
    const std::int64_t start = clock.reading_ns(t0);
    EXPECT_GE(start, 3'600'000'000'000);
    // By default it keeps the host's time exactly.
    EXPECT_EQ(clock.reading_ns(t0 + std::chrono::seconds(10)) - start, 10'000'000'000);

    clock.set_rate_ppm(50);
    const auto t1 = Clock::HostClock::now();
    const std::int64_t at_change = clock.reading_ns(t1);
    // Changing the rate does not step the clock (to the nanosecond the change took to make).
    EXPECT_NEAR(static_cast<double>(at_change - start),
                static_cast<double>(std::chrono::nanoseconds(t1 - t0).count()), 1e5);
    // 50 ppm fast: 10 s of the host's are 10 s and 500 us of the tracker's.
    EXPECT_EQ(clock.reading_ns(t1 + std::chrono::seconds(10)) - at_change, 10'000'500'000);

    clock.set_rate_ppm(-20);
    const auto t2 = Clock::HostClock::now();
    EXPECT_EQ(clock.reading_ns(t2 + std::chrono::seconds(10)) - clock.reading_ns(t2),
              9'999'800'000);

    const std::int64_t before_jump = clock.reading_ns(Clock::HostClock::now());
    ASSERT_TRUE(clock.jump_us(-2'500'000));
    const std::int64_t after_jump = clock.reading_ns(Clock::HostClock::now());
    EXPECT_NEAR(static_cast<double>(after_jump - before_jump), -2.5e9, 1e6);
    // Never below 0: the jump is refused whole.
    EXPECT_FALSE(clock.jump_us(-after_jump / 1000 - 1'000'000));
    EXPECT_GE(clock.reading_ns(Clock::HostClock::now()), after_jump);
}

class TrackerClockSim : public SimTest {
  protected:
    // The tracker's time in a time reply, and the truth read just after it arrived.
    std::uint32_t replied_time() {
        display.send(request_packet(40, 1, ""));
        const auto d = display.expect(3, 40);
        EXPECT_TRUE(d);
        return d ? read_reply(d->bytes).time : 0;
    }
};

TEST_F(TrackerClockSim, TimeRepliesFollowTheTruthAndTheJumps) {
    ocutrax_sim::Options o = fast();
    o.clock_drift_ppm = 1000;
    start(o);
    const ocutrax_sim::ClockTruth truth = sim->clock_truth();
    EXPECT_EQ(truth.rate_ppm, 1000);
    const std::uint32_t t = replied_time();
    const double now_us = sim->clock_truth().tracker_us;
    // The reply left before the truth was read, within a millisecond's truncation of it.
    EXPECT_LE(t * 1000.0, now_us);
    EXPECT_GT(t * 1000.0, now_us - 50'000);

    ASSERT_TRUE(sim->jump_clock_us(5'000'000));
    EXPECT_NEAR(static_cast<double>(replied_time()), t + 5000.0, 50);
    ASSERT_TRUE(sim->jump_clock_us(-3'000'000));
    EXPECT_NEAR(static_cast<double>(replied_time()), t + 2000.0, 50);
    // Beyond a day, or below 0: refused, and the clock stays.
    EXPECT_FALSE(sim->jump_clock_us(86'400'000'001));
    EXPECT_FALSE(sim->jump_clock_us(-10'000'000'000));
    EXPECT_NEAR(static_cast<double>(replied_time()), t + 2000.0, 50);

    EXPECT_TRUE(sim->set_clock_drift_ppm(-250.5));
    EXPECT_EQ(sim->clock_truth().rate_ppm, -250.5);
    EXPECT_FALSE(sim->set_clock_drift_ppm(1000.5));
    EXPECT_EQ(sim->clock_truth().rate_ppm, -250.5);
}

TEST_F(TrackerClockSim, AJumpIsRefusedWhileRecording) {
    start_connected();
    ok("start_recording break data = 1,1,1,1");
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::recording, 1000ms));
    EXPECT_FALSE(sim->jump_clock_us(1'000'000));
    EXPECT_EQ(ocutrax_sim::console_line(*sim, "clock-jump 1000"),
              "the clock cannot jump while the tracker records or plays back, nor below 0");
    // Its rate may change meanwhile: the samples then come as the faster clock has them.
    EXPECT_TRUE(sim->set_clock_drift_ppm(100));
    ok("set_idle_mode");
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::idle, 1000ms));
    EXPECT_TRUE(sim->jump_clock_us(1'000'000));
}

TEST_F(TrackerClockSim, OptionAndConsoleSetTheDriftAndJumps) {
    const auto c = ocutrax_sim::parse_command_line({"--clock-drift-ppm", "-12.5"});
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.options.clock_drift_ppm, -12.5);
    for (const char* bad : {"1000.1", "1e2", "fast", "--5", "1.2.3", ""}) {
        EXPECT_NE(ocutrax_sim::parse_command_line({"--clock-drift-ppm", bad}).error, "") << bad;
    }
    ocutrax_sim::Options o = fast();
    o.clock_drift_ppm = 2000;
    ocutrax_sim::Simulator refused(o);
    std::string error;
    EXPECT_FALSE(refused.start(&error));
    EXPECT_NE(error.find("drift"), std::string::npos) << error;

    start();
    EXPECT_EQ(sim->clock_truth().rate_ppm, 0);
    EXPECT_EQ(ocutrax_sim::console_line(*sim, "clock-drift 50"), "clock drift 50 ppm (fast)");
    EXPECT_EQ(sim->clock_truth().rate_ppm, 50);
    EXPECT_EQ(ocutrax_sim::console_line(*sim, "clock-drift -0.5"), "clock drift -0.5 ppm (slow)");
    EXPECT_NE(ocutrax_sim::console_line(*sim, "clock-drift 5000").find("-1000 to 1000"),
              std::string::npos);
    EXPECT_EQ(sim->clock_truth().rate_ppm, -0.5);
    const std::uint32_t before = sim->clock_ms();
    EXPECT_EQ(
        ocutrax_sim::console_line(*sim, "clock-jump -2000").rfind("clock set back 2000 ms", 0), 0u);
    EXPECT_NEAR(static_cast<double>(sim->clock_ms()), before - 2000.0, 50);
    EXPECT_NE(ocutrax_sim::console_line(*sim, "clock-jump 1.5").find("whole milliseconds"),
              std::string::npos);
}

}  // namespace
}  // namespace sim_test
