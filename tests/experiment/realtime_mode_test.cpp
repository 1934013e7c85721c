// Real-time mode: the priorities it asks for, its timing, and the windows it services while it
// settles.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/messages.h"
#include "platform/posix/priority.h"
#include "platform/windows.h"
#include "test_clock.h"

using namespace std::chrono_literals;
namespace pl = ocutrax::platform;
using Clock = std::chrono::steady_clock;

namespace {

// Whether this process may use SCHED_FIFO at the level real-time mode's thread gets; the probe
// is undone at once.
bool fifo_allowed(int level) {
    sched_param param{};
    param.sched_priority = level;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
        return false;
    }
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    return true;
}

// Whether this process may give a thread the strongest nice value; the probe is undone at once.
bool strongest_nice_allowed() {
    const int before = getpriority(PRIO_PROCESS, 0);
    if (setpriority(PRIO_PROCESS, 0, -20) != 0) {
        return false;
    }
    setpriority(PRIO_PROCESS, 0, before);
    return true;
}

// The scheduling of a thread: its policy, its SCHED_FIFO level and its nice value.
struct Scheduling {
    int policy = 0;
    int level = 0;
    int nice = 0;
};

Scheduling scheduling_of(pthread_t thread, pid_t tid) {
    Scheduling s;
    sched_param param{};
    pthread_getschedparam(thread, &s.policy, &param);
    s.level = param.sched_priority;
    s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return s;
}

pid_t own_tid() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

TEST(RealtimeMode, ZeroDelayStillRaisesAndPumpsTwice) {
    // On a test clock that moves a tenth of a millisecond at each reading: the two pumped
    // pauses of 20 ms are the whole of the call.
    ocutrax_test::TestClock clock(100);
    ocutrax_reset_clock(1);
    const uint32_t elapsed = begin_realtime_mode(0);
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 45u);
    EXPECT_EQ(pl::process_priority_class(), pl::realtime_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), -7);

    set_normal_priority();
    EXPECT_EQ(pl::process_priority_class(), pl::normal_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_normal);
}

TEST(RealtimeMode, OnTheSystemClockTheDelayIsRealTime) {
    const auto start = Clock::now();
    const uint32_t elapsed = begin_realtime_mode(0);
    // The library's clock counts whole milliseconds: its 40 may be 39 and a bit.
    EXPECT_GE(Clock::now() - start, 39ms);
    EXPECT_GE(elapsed, 40u);
    set_normal_priority();
}

TEST(RealtimeMode, RealtimeClassGivesThePollingThreadTheStrongestNiceValue) {
    // The application's thread in real-time mode may poll: under SCHED_FIFO the kernel would stop
    // it for 50 ms of every second it keeps its processor busy, so it gets nice -20 instead.
    if (!strongest_nice_allowed()) {
        GTEST_SKIP() << "this process may not raise its threads' priority";
    }
    begin_realtime_mode(0);
    Scheduling s = scheduling_of(pthread_self(), own_tid());
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, -20);

    // Leaving real-time mode returns the thread to the high class's level.
    end_realtime_mode();
    s = scheduling_of(pthread_self(), own_tid());
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, -12);
    EXPECT_EQ(pl::process_priority_class(), pl::high_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_above_normal);
    set_normal_priority();
}

TEST(RealtimeMode, TheClassLiftsTheProcessesOtherThreadsToo) {
    // A time-critical thread of the real-time class runs under SCHED_FIFO at 17, above the
    // application's thread that may poll there; in any other class it has the strongest nice
    // value, which a datagram's processor starts sooner than a SCHED_FIFO thread's own.
    constexpr int realtime_time_critical = 17;
    if (!fifo_allowed(realtime_time_critical) || !strongest_nice_allowed()) {
        GTEST_SKIP() << "this process may not use SCHED_FIFO";
    }
    // Another thread of the process, time-critical as the link's receive thread is while
    // datagrams flow: it must stay above the thread that polls in real-time mode.
    std::atomic<int> stage{0};
    std::atomic<pid_t> other_tid{0};
    std::thread other([&] {
        pl::set_current_thread_priority(pl::thread_priority_time_critical);
        other_tid.store(own_tid());
        stage.store(1);
        while (stage.load() != 2) {
            std::this_thread::sleep_for(1ms);
        }
    });
    while (stage.load() != 1) {
        std::this_thread::sleep_for(1ms);
    }
    const auto other_now = [&] { return scheduling_of(other.native_handle(), other_tid.load()); };
    EXPECT_EQ(other_now().policy, SCHED_OTHER);
    EXPECT_EQ(other_now().nice, -20);

    begin_realtime_mode(0);
    EXPECT_EQ(other_now().policy, SCHED_FIFO);
    EXPECT_EQ(other_now().level, realtime_time_critical);
    EXPECT_EQ(scheduling_of(pthread_self(), own_tid()).policy, SCHED_OTHER)
        << "the polling thread is not under SCHED_FIFO";
    set_normal_priority();
    EXPECT_EQ(other_now().policy, SCHED_OTHER);
    EXPECT_EQ(other_now().nice, -20);

    stage.store(2);
    other.join();
}

// When each posted message reached the window's procedure, on the library's clock.
int64_t dispatched_at[2] = {-1, -1};

intptr_t recording_proc(pl::WindowId, uint32_t message, uintptr_t wparam, intptr_t) {
    if (message == pl::msg::user && wparam < 2) {
        dispatched_at[wparam] = current_time();
    }
    return 0;
}

TEST(RealtimeMode, ServicesWindowsThenSpinsToTheDelay) {
    const pl::WindowId window = pl::create_window(
        {"experiment", {0, 0, 100, 100}, true, true, pl::no_window, recording_proc, false});
    ASSERT_NE(window, pl::no_window);

    // A test clock that moves a tenth of a millisecond at each reading and posts one message
    // while the call services windows (at 100 ms) and one in its last 20 ms (at 495 ms), when
    // it only reads the clock.
    ocutrax_test::TestClock clock(100);
    ocutrax_reset_clock(1);
    bool posted[2] = {false, false};
    const int64_t post_at_us[2] = {100'000, 495'000};
    clock.on_reading([&](int64_t now_us) {
        for (uintptr_t i = 0; i < 2; ++i) {
            if (!posted[i] && now_us >= post_at_us[i]) {
                posted[i] = true;
                pl::post_message(window, pl::msg::user, i, 0);
            }
        }
    });
    const uint32_t elapsed = begin_realtime_mode(500);
    clock.on_reading(nullptr);

    EXPECT_GE(elapsed, 500u);
    EXPECT_LT(elapsed, 502u);
    EXPECT_TRUE(posted[0] && posted[1]);
    // The first was dispatched soon after it was posted; the second waits for the
    // application's own pump.
    EXPECT_GE(dispatched_at[0], 100);
    EXPECT_LT(dispatched_at[0], 102);
    EXPECT_EQ(dispatched_at[1], -1);
    set_normal_priority();
}

}  // namespace
