#include "link/link_lock.h"

#include <cstdio>
#include <cstdlib>

#include "platform/posix/futex.h"

namespace ocutrax::link {

namespace {

// How long a thread that finds the lock held spins before it sleeps: some microseconds, longer
// than the receive thread holds it for a packet, so a hand-off rarely needs a wake-up.
constexpr int spin_turns = 1000;

constexpr uint32_t free_state = 0;
constexpr uint32_t held = 1;
constexpr uint32_t held_with_sleepers = 2;

}  // namespace

void LinkMutex::lock() {
    const uintptr_t self = platform::current_thread_identity();
    // Only this thread ever stores its own identity, and clears it before letting go, so a
    // relaxed look tells whether it holds the lock already.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    uint32_t expected = free_state;
    if (!state_.compare_exchange_strong(expected, held, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
        acquire_contended();
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void LinkMutex::acquire_contended() {
    for (int turn = 0; turn < spin_turns; ++turn) {
        uint32_t expected = free_state;
        if (state_.load(std::memory_order_relaxed) == free_state &&
            state_.compare_exchange_weak(expected, held, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            return;
        }
        platform::cpu_relax();
    }
    // Marked as slept on, so that the holder's release wakes a sleeper; the thread that takes it
    // from here on keeps the mark, since others may still sleep.
    while (state_.exchange(held_with_sleepers, std::memory_order_acquire) != free_state) {
        platform::futex_wait(state_, held_with_sleepers, -1);
    }
}

void LinkMutex::unlock() {
    if (--depth_ > 0) {
        return;
    }
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(free_state, std::memory_order_release) == held_with_sleepers) {
        platform::futex_wake(state_, 1);
    }
}

bool LinkMutex::try_lock() {
    const uintptr_t self = platform::current_thread_identity();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    uint32_t expected = free_state;
    if (!state_.compare_exchange_strong(expected, held, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
        return false;
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void lock_rule_broken(const char* rule, const char* function) {
    std::fprintf(stderr, "ocutrax: lock rule broken in %s: %s\n", function, rule);
    std::abort();
}

}  // namespace ocutrax::link
