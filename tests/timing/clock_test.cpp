// The clock: its readings, resets and delays on a test clock, and on the system's own sources.
#include <gtest/gtest.h>

#include "ocutrax/ocutrax.h"
#include "platform/posix/time_source.h"
#include "test_clock.h"
#include "timing/clock.h"

namespace {

using ocutrax_test::TestClock;

TEST(Clock, ReadsFromTheZeroPointOfTheLastReset) {
    TestClock clock;
    clock.advance_ms(5000);
    ocutrax_reset_clock(1);
    EXPECT_EQ(current_time(), 0u);
    EXPECT_EQ(current_usec(), 0u);
    clock.advance_us(2345);
    micro_time t{};
    EXPECT_EQ(current_micro(&t), 2u);
    EXPECT_EQ(t.msec, 2u);
    EXPECT_EQ(t.usec, 345);
    EXPECT_EQ(current_usec(), 2345u);
    EXPECT_EQ(current_micro(nullptr), 2u);  // a null record still answers
    // A reset with 0 leaves the zero point.
    clock.advance_ms(20);
    ocutrax_reset_clock(0);
    EXPECT_EQ(current_time(), 22u);
}

TEST(Clock, DelayWaitsTheRequestedTimeByPollingTheClock) {
    TestClock clock(250);  // each reading a quarter millisecond later
    ocutrax_reset_clock(1);
    const uint32_t start = current_time();
    EXPECT_EQ(msec_delay(15), 15u);
    EXPECT_EQ(current_time() - start, 15u);
    EXPECT_EQ(msec_delay(0), 0u);
}

TEST(Clock, WithoutTheCounterMicrosecondsMoveInWholeMilliseconds) {
    TestClock clock(0, false);
    clock.advance_ms(1000);
    ocutrax_reset_clock(1);
    clock.advance_us(3400);
    micro_time t{};
    EXPECT_EQ(current_micro(&t), 3u);
    EXPECT_EQ(t.msec, 3u);
    EXPECT_EQ(t.usec, 0);
    EXPECT_EQ(current_usec(), 3000u);
}

TEST(Clock, MicrosecondsWrapAfterTwoToThe32) {
    TestClock clock;
    ocutrax_reset_clock(1);
    // 2^32 microseconds and 7 more: the microsecond count starts again from 0 while the
    // millisecond count goes on past 4294967.
    clock.advance_us(int64_t{4294967296} + 7);
    EXPECT_EQ(current_usec(), 7u);
    micro_time t{};
    EXPECT_EQ(current_micro(&t), 4294967u);
    EXPECT_EQ(t.usec, 303);  // 4294967296 + 7 = 4294967 ms and 303 us
}

TEST(Clock, BeforeTheFirstResetItReadsTheRawTick) {
    TestClock clock;
    clock.advance_ms(123456);
    EXPECT_EQ(current_time(), 123456u);
}

// The system's own sources: one reading gives milliseconds and microseconds that agree.
TEST(Clock, OneSystemReadingGivesConsistentMillisecondsAndMicroseconds) {
    ocutrax_reset_clock(1);
    EXPECT_LE(current_time(), 5u);
    for (int i = 0; i < 1000; ++i) {
        micro_time t{};
        const uint32_t ms = current_micro(&t);
        EXPECT_EQ(ms, t.msec);
        EXPECT_LT(t.usec, 1000);
        const uint32_t before = current_usec();
        const uint32_t after_ms = current_time();
        EXPECT_LE(before / 1000, after_ms);
    }
}

TEST(Clock, WithoutTheSystemCounterItCountsInWholeMilliseconds) {
    ocutrax::platform::set_performance_counter_available(false);
    ocutrax_reset_clock(1);
    msec_delay(2);
    micro_time t{};
    current_micro(&t);
    EXPECT_EQ(t.usec, 0);
    EXPECT_EQ(current_usec() % 1000, 0u);
    ocutrax::platform::set_performance_counter_available(true);
}

}  // namespace
