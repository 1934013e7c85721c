#include "link/link_waits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/futex.h"
#include "timing/clock.h"

namespace ocutrax::link {

namespace {

// A pause spins this long before it sleeps: long enough for a command's reply on the link
// network (tens of microseconds), short enough that a wait of seconds costs a negligible share
// of a core.
constexpr auto spin_time = std::chrono::microseconds(200);
// How often the spin offers the processor to another thread.
constexpr auto offer_interval = std::chrono::microseconds(25);
// The longest a pause sleeps before the wait looks again by itself.
constexpr int64_t longest_sleep_us = 10000;

struct Changes {
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> sleepers{0};
};

// Plain atomics, never destroyed: the receive thread may announce while the library unloads.
Changes changes;

}  // namespace

void announce_link_change() {
    // Sequentially consistent, as the sleeper's side: either the sleeper sees the new count, or
    // this sees the sleeper and wakes it.
    changes.count.fetch_add(1, std::memory_order_seq_cst);
    if (changes.sleepers.load(std::memory_order_seq_cst) != 0) {
        platform::futex_wake(changes.count, -1);
    }
}

LinkPause::LinkPause() : seen_(changes.count.load(std::memory_order_seq_cst)) {}

bool LinkPause::until_change(int64_t remaining_us) {
    const auto changed = [this] {
        const uint32_t now = changes.count.load(std::memory_order_seq_cst);
        if (now == seen_) {
            return false;
        }
        seen_ = now;
        return true;
    };
    if (!spun_) {
        // The first pause of a wait spins: what it waits for is most often already on its way.
        // It never spins past the wait's own time, and the sleep after it counts the spin.
        spun_ = true;
        const auto begin = std::chrono::steady_clock::now();
        const auto until = begin + std::min<std::chrono::microseconds>(
                                       spin_time, std::chrono::microseconds(remaining_us));
        auto now = begin;
        auto offer_at = begin + offer_interval;
        do {
            for (int i = 0; i < 64; ++i) {
                if (changed()) {
                    return true;
                }
                platform::cpu_relax();
            }
            now = std::chrono::steady_clock::now();
            // Now and then the processor is offered to any thread waiting for it: the one that
            // will answer may be queued on this very processor (a tracker simulated on this
            // computer, a thread of the application) and must not wait out the whole spin. Not
            // more often: on a busy machine each offer may hand the processor to a thread that
            // keeps it for its whole turn, while the answer arrives.
            if (now >= offer_at) {
                std::this_thread::yield();
                offer_at = now + offer_interval;
            }
        } while (now < until);
        remaining_us -= std::chrono::duration_cast<std::chrono::microseconds>(now - begin).count();
    }
    if (changed()) {
        return true;
    }
    if (remaining_us <= 0) {
        return false;
    }
    changes.sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (changes.count.load(std::memory_order_seq_cst) == seen_) {
        const int64_t sleep_us = remaining_us < longest_sleep_us ? remaining_us : longest_sleep_us;
        platform::futex_wait(changes.count, seen_, sleep_us);
    }
    changes.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    return changed();
}

int64_t microseconds_until(uint32_t start_ms, uint32_t end_ms) {
    micro_time now{};
    const uint32_t elapsed_ms = timing::micro(&now) - start_ms;
    if (elapsed_ms >= end_ms) {
        return 0;
    }
    return int64_t{end_ms - elapsed_ms} * 1000 - now.usec;
}

}  // namespace ocutrax::link
