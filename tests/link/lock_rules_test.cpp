// The link lock's rules, checked where they apply: each thread counts how deep it holds the
// lock, and a function that needs the lock held (or not held) stops the process otherwise.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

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

TEST(LockRules, TheLockKeepsOtherThreadsOutAtEveryDepthOfItsHolder) {
    const auto other_takes_it = [] {
        bool taken = false;
        std::thread([&] {
            taken = link_mutex().try_lock();
            if (taken) {
                link_mutex().unlock();
            }
        }).join();
        return taken;
    };
    link_mutex().lock();
    link_mutex().lock();
    EXPECT_FALSE(other_takes_it());
    link_mutex().unlock();
    EXPECT_FALSE(other_takes_it()) << "still held once";
    EXPECT_TRUE(link_mutex().try_lock()) << "the holder takes it again";
    link_mutex().unlock();
    link_mutex().unlock();
    EXPECT_TRUE(other_takes_it());
}

TEST(LockRules, ThreadsThatFindTheLockHeldGetItInTurn) {
    // Some holders keep it long enough that the others stop spinning and sleep: every one of
    // them must still be woken and get it, and no two may hold it at once.
    constexpr int threads = 4;
    constexpr int turns = 2000;
    long counter = 0;
    int inside = 0;
    bool overlapped = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < turns; ++i) {
                OCUTRAX_LINK_GUARD();
                overlapped = overlapped || ++inside != 1;
                ++counter;
                if (i % 500 == t) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                --inside;
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(counter, long{threads} * turns);
    EXPECT_FALSE(overlapped);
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
