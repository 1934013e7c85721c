/*
 * Derives both time sources from one monotonic reading; the availability switch acts on
 * performance_frequency alone, the test offset on performance_counter alone.
 */
#include "platform/posix/time_source.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ocutrax::platform {

namespace {

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool counter_switched_off_by_environment() {
    const char* value = std::getenv("OCUTRAX_NO_PERFORMANCE_COUNTER");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The environment is read once, when the flag is first used; changing the variable later has no
// effect.
std::atomic<bool>& counter_available() {
    static std::atomic<bool> available{!counter_switched_off_by_environment()};
    return available;
}

std::atomic<int64_t> counter_offset{0};

}  // namespace

bool performance_frequency(int64_t* frequency) {
    if (!counter_available().load()) {
        return false;
    }
    *frequency = 1000000000;
    return true;
}

int64_t performance_counter() {
    return monotonic_ns() + counter_offset.load();
}

uint32_t tick_milliseconds() {
    // The cast keeps the low 32 bits, so the tick starts again from 0 every 4294967296 ms, about
    // 49.7 days; take intervals as unsigned differences.
    return static_cast<uint32_t>(monotonic_ns() / 1000000);
}

void set_performance_counter_available(bool available) {
    counter_available().store(available);
}

void set_counter_offset_for_testing(int64_t ticks) {
    counter_offset.store(ticks);
}

}  // namespace ocutrax::platform
