// The link lock's rules, checked where they apply: each thread counts how deep it holds the
// lock, and a function that needs the lock held (or not held) stops the process otherwise.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "link/connection.h"
#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/transport.h"

using namespace ocutrax::link;

namespace {

TEST(LockRules, EachThreadCountsHowDeepItHoldsTheLock) {
    EXPECT_EQ(link_lock_depth(), 0);
    {
        OCUTRAX_LINK_GUARD();
        LinkGuard again(link_mutex());
        EXPECT_EQ(link_lock_depth(), 2);
        int other = -1;
        std::thread([&] { other = link_lock_depth(); }).join();
        EXPECT_EQ(other, 0);
    }
    EXPECT_EQ(link_lock_depth(), 0);
}

#ifdef OCUTRAX_LOCK_CHECKS

TEST(LockRulesDeathTest, BrokenRulesStopTheProcessNamingTheRule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const node_address nobody{};
    const std::array<uint8_t, 580> packet{};
    // The dispatcher runs only with the lock held, as the receive thread calls it.
    EXPECT_DEATH(dispatch_packet(nobody, packet), "dispatch_packet: the link lock must be held");
    // Joining the receive thread with the lock held could wait for ever.
    EXPECT_DEATH(
        {
            OCUTRAX_LINK_GUARD();
            link_stop();
        },
        "link_stop: the link lock must not be held");
    // A wait with the lock held would keep the receive thread from delivering its answer.
    EXPECT_DEATH(
        {
            OCUTRAX_LINK_GUARD();
            connect_handshake(nobody, 2, 0);
        },
        "connect_handshake: the link lock must not be held");
}

#endif

}  // namespace
