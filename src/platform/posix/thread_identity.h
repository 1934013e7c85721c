// Which thread is running, as a value that no other live thread of the process has: the
// thread's own pointer (the base of its thread control block), read with one instruction and
// without a call, so that the link lock's holder checks cost next to nothing.
#pragma once

#include <cstdint>

namespace ocutrax::platform {

inline uintptr_t current_thread_identity() {
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
}

}  // namespace ocutrax::platform
