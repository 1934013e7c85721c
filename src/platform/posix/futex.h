// Blocking on a 32-bit word until another thread of the process changes it: the one way the
// library's threads sleep until something happens (the link lock under contention, the waits
// for what the receive thread brings), with the woken thread running again within the system's
// wake-up time of the change.
#pragma once

#include <atomic>
#include <cstdint>

namespace ocutrax::platform {

// Sleeps while word holds expected, for at most timeout_us microseconds (negative: without a
// limit). Returns at once if the word already differs; may also return early without a change
// (a signal), so callers look at the word again.
void futex_wait(const std::atomic<uint32_t>& word, uint32_t expected, int64_t timeout_us);
// Wakes up to count threads sleeping on word (count < 0: all of them).
void futex_wake(const std::atomic<uint32_t>& word, int count);

// A short pause inside a spinning loop, which lets a sibling hardware thread run and costs the
// memory system nothing.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

}  // namespace ocutrax::platform
