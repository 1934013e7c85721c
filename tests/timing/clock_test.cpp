// The clock with both of its time sources.
#include <gtest/gtest.h>

#include "ocutrax/ocutrax.h"
#include "platform/posix/time_source.h"
#include "timing/clock.h"

namespace {

TEST(Clock, StartsNearZeroAfterAReset) {
    ocutrax_reset_clock(1);
    EXPECT_LE(current_time(), 5u);
    EXPECT_LT(current_usec(), 5000u);
}

TEST(Clock, OneReadingGivesConsistentMillisecondsAndMicroseconds) {
    ocutrax_reset_clock(1);
    for (int i = 0; i < 1000; ++i) {
        micro_time t{};
        const uint32_t ms = current_micro(&t);
        EXPECT_EQ(ms, t.msec);
        EXPECT_LT(t.usec, 1000);
        const uint32_t before = current_usec();
        const uint32_t after_ms = current_time();
        EXPECT_LE(before / 1000, after_ms);
    }
    msec_delay(2);
    EXPECT_GE(current_micro(nullptr), 2u);  // a null record still answers
}

TEST(Clock, ResetWithZeroLeavesTheZeroPoint) {
    ocutrax_reset_clock(1);
    msec_delay(20);
    ocutrax_reset_clock(0);
    EXPECT_GE(current_time(), 20u);
}

TEST(Clock, DelayWaitsAtLeastTheRequestedTime) {
    ocutrax_reset_clock(1);
    const uint32_t start = current_time();
    const uint32_t waited = msec_delay(15);
    EXPECT_GE(waited, 15u);
    EXPECT_GE(current_time() - start, 15u);
    EXPECT_LE(msec_delay(0), 1u);
}

TEST(Clock, WithoutTheCounterMicrosecondsMoveInWholeMilliseconds) {
    ocutrax::platform::set_performance_counter_available(false);
    ocutrax_reset_clock(1);
    msec_delay(3);
    micro_time t{};
    const uint32_t ms = current_micro(&t);
    EXPECT_EQ(t.usec, 0);
    EXPECT_EQ(t.msec, ms);
    EXPECT_EQ(current_usec() % 1000, 0u);
    ocutrax::platform::set_performance_counter_available(true);
}

TEST(Clock, MicrosecondsWrapAfterTwoToThe32) {
    ocutrax_reset_clock(1);
    // The counter jumps 2^32 microseconds ahead: the microsecond count starts again from 0
    // while the millisecond count goes on past 4294967.
    ocutrax::platform::set_counter_offset_for_testing(int64_t{4294967296} * 1000);
    const uint32_t us = current_usec();
    micro_time t{};
    const uint32_t ms = current_micro(&t);
    ocutrax::platform::set_counter_offset_for_testing(0);
    EXPECT_LT(us, 100000u);
    EXPECT_GE(ms, 4294967u);
    EXPECT_LT(ms, 4294967u + 100u);
    EXPECT_EQ(t.msec, ms);
}

TEST(Clock, BeforeTheFirstResetItReadsTheRawTick) {
    const uint32_t raw = ocutrax::platform::tick_milliseconds();
    const uint32_t now = current_time();
    EXPECT_GE(now, raw);
    EXPECT_LE(now - raw, 5u);
}

}  // namespace
