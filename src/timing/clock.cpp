#include "timing/clock.h"

#include <atomic>
#include <mutex>

#include "platform/posix/time_source.h"

namespace ocutrax::timing {

namespace {

const TimeSource platform_source{platform::performance_frequency, platform::performance_counter,
                                 platform::tick_milliseconds};

// The source every reading goes to: the platform's, unless a test has put its own in.
std::atomic<const TimeSource*> current_source{&platform_source};

const TimeSource& source() {
    return *current_source.load(std::memory_order_acquire);
}

// The zero point is read from any thread without a lock. A reset publishes a whole new zero
// point under a sequence count (odd while writing), so every reading uses either the old or the
// new one, never a mixture.
struct ZeroPoint {
    bool counter_available = false;
    int64_t frequency = 0;
    int64_t counter_zero = 0;
    uint32_t timer_zero = 0;
};

std::atomic<uint32_t> sequence{0};
std::atomic<bool> z_counter_available{false};
std::atomic<int64_t> z_frequency{0};
std::atomic<int64_t> z_counter_zero{0};
std::atomic<uint32_t> z_timer_zero{0};
std::mutex reset_mutex;

ZeroPoint read_zero_point() {
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0) {
            continue;
        }
        ZeroPoint z;
        z.counter_available = z_counter_available.load(std::memory_order_relaxed);
        z.frequency = z_frequency.load(std::memory_order_relaxed);
        z.counter_zero = z_counter_zero.load(std::memory_order_relaxed);
        z.timer_zero = z_timer_zero.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) {
            return z;
        }
    }
}

// ticks × scale ÷ frequency, truncated toward zero, without overflow for any run length: the
// whole seconds and the remainder are scaled separately.
int64_t scale_ticks(int64_t ticks, int64_t scale, int64_t frequency) {
    const int64_t seconds = ticks / frequency;
    const int64_t rest = ticks % frequency;
    return seconds * scale + rest * scale / frequency;
}

}  // namespace

void set_time_source(const TimeSource* replacement) {
    current_source.store(replacement != nullptr ? replacement : &platform_source,
                         std::memory_order_release);
}

int16_t request_clock_reset(bool enable) {
    if (enable) {
        reset_clock();
    }
    return 0;
}

void reset_clock() {
    std::lock_guard<std::mutex> lock(reset_mutex);
    int64_t frequency = 0;
    const bool available = source().frequency(&frequency) && frequency > 0;
    sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    z_counter_available.store(available, std::memory_order_relaxed);
    if (available) {
        z_frequency.store(frequency, std::memory_order_relaxed);
        z_counter_zero.store(source().counter(), std::memory_order_relaxed);
    } else {
        // The counter fields keep their old values; they are not used while it is missing.
        z_timer_zero.store(source().tick(), std::memory_order_relaxed);
    }
    sequence.fetch_add(1, std::memory_order_release);
}

uint32_t milliseconds() {
    const ZeroPoint z = read_zero_point();
    if (z.counter_available) {
        const int64_t ticks = source().counter() - z.counter_zero;
        return static_cast<uint32_t>(scale_ticks(ticks, 1000, z.frequency));
    }
    return source().tick() - z.timer_zero;
}

uint32_t microseconds() {
    const ZeroPoint z = read_zero_point();
    if (z.counter_available) {
        const int64_t ticks = source().counter() - z.counter_zero;
        return static_cast<uint32_t>(scale_ticks(ticks, 1000000, z.frequency));
    }
    return (source().tick() - z.timer_zero) * 1000u;
}

uint32_t micro(micro_time* out) {
    const ZeroPoint z = read_zero_point();
    if (!z.counter_available) {
        const uint32_t ms = source().tick() - z.timer_zero;
        if (out != nullptr) {
            out->msec = ms;
            out->usec = 0;
        }
        return ms;
    }
    const int64_t ticks = source().counter() - z.counter_zero;
    const int64_t t = scale_ticks(ticks, 1000000, z.frequency);
    const auto ms = static_cast<uint32_t>(t / 1000);
    if (out != nullptr) {
        out->msec = ms;
        out->usec = static_cast<uint16_t>(t % 1000);
    }
    return ms;
}

int64_t source_microseconds() {
    // The counter whenever there is one, even while the clock reads the millisecond tick (before
    // its first reset): the tick counts the same time from the same start, in milliseconds.
    int64_t frequency = 0;
    if (source().frequency(&frequency) && frequency > 0) {
        return scale_ticks(source().counter(), 1000000, frequency);
    }
    return int64_t{source().tick()} * 1000;
}

int64_t zero_point_microseconds() {
    const ZeroPoint z = read_zero_point();
    if (z.counter_available) {
        return scale_ticks(z.counter_zero, 1000000, z.frequency);
    }
    return int64_t{z.timer_zero} * 1000;
}

uint32_t delay(uint32_t ms) {
    const uint32_t start = milliseconds();
    uint32_t waited = 0;
    do {
        waited = milliseconds() - start;
    } while (waited < ms);
    return waited;
}

}  // namespace ocutrax::timing
