#include "platform/posix/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace ocutrax::platform {

namespace {

// The kernel reads the word as a plain 32-bit integer; std::atomic<uint32_t> is exactly that.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

uint32_t* address_of(const std::atomic<uint32_t>& word) {
    return reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(&word));
}

}  // namespace

void futex_wait(const std::atomic<uint32_t>& word, uint32_t expected, int64_t timeout_us) {
    timespec relative{};
    timespec* limit = nullptr;
    if (timeout_us >= 0) {
        relative.tv_sec = static_cast<time_t>(timeout_us / 1000000);
        relative.tv_nsec = static_cast<long>((timeout_us % 1000000) * 1000);
        limit = &relative;
    }
    // The relative time-out runs on the monotonic clock, the clock of the library's own time.
    syscall(SYS_futex, address_of(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void futex_wake(const std::atomic<uint32_t>& word, int count) {
    syscall(SYS_futex, address_of(word), FUTEX_WAKE_PRIVATE, count < 0 ? INT_MAX : count, nullptr,
            nullptr, 0);
}

}  // namespace ocutrax::platform
