// The pauses of the library's waits: how long a wait has left on the library's clock, and that
// a pause returns on a change announced after the wait's last look, not on one before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "link/link_waits.h"
#include "test_clock.h"
#include "timing/clock.h"

namespace {

using ocutrax::link::LinkPause;
using ocutrax::link::microseconds_until;
using ocutrax_test::TestClock;

TEST(LinkWaits, TheTimeLeftIsCountedOnTheLibrarysClockAcrossItsWrap) {
    TestClock clock;
    ocutrax::timing::reset_clock();
    clock.advance_us(1500);
    EXPECT_EQ(microseconds_until(0, 5), 3500);
    EXPECT_EQ(microseconds_until(1, 5), 4500);
    clock.advance_us(3500);
    EXPECT_EQ(microseconds_until(0, 5), 0) << "the end reached";
    clock.advance_ms(10);
    EXPECT_EQ(microseconds_until(0, 5), 0) << "and passed";
    // A wait that began just before the millisecond count wrapped.
    EXPECT_EQ(microseconds_until(0xFFFFFFFEu, 30), (30 - 17) * 1000);
}

TEST(LinkWaits, APauseEndsOnAChangeAnnouncedSinceTheWaitLookedLast) {
    // Nothing announced: the pause runs out its (short) time and says so.
    LinkPause pause;
    EXPECT_FALSE(pause.until_change(2000));
    // Announced before the pause but after the wait's last look: seen, however long the wait
    // has left; and only once.
    ocutrax::link::announce_link_change();
    EXPECT_TRUE(pause.until_change(60'000'000));
    EXPECT_FALSE(pause.until_change(2000));

    // Announced by another thread while the pause sleeps.
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ocutrax::link::announce_link_change();
    });
    bool seen = false;
    for (int looks = 0; looks < 1000 && !seen; ++looks) {
        seen = pause.until_change(60'000'000);
    }
    other.join();
    EXPECT_TRUE(seen);
}

}  // namespace
