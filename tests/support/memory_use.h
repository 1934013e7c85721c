// The memory a process uses, for the tests and benchmarks that show a long run stays flat.
#pragma once

#include <malloc.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <cstddef>

#ifdef OCUTRAX_SANITIZER_BUILD
// Every sanitizer's allocator counts its blocks (GCC's runtimes ship no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ocutrax_test {

// Resident memory of a process (this one by default) in bytes, from /proc/PID/statm; -1 once
// the process is gone.
inline long resident_bytes(pid_t pid = 0) {
    std::ifstream statm(pid == 0 ? std::string("/proc/self/statm")
                                 : "/proc/" + std::to_string(pid) + "/statm");
    long size = 0;
    long resident = 0;
    if (!(statm >> size >> resident)) {
        return -1;
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Under a sanitizer the resident memory follows the runtime, not the program: freed blocks wait
// in its quarantine and every block carries its shadow, so only the heap in use says whether a
// program keeps what it made.
#ifdef OCUTRAX_SANITIZER_BUILD
inline constexpr bool resident_memory_follows_the_program = false;
#else
inline constexpr bool resident_memory_follows_the_program = true;
#endif

// This process's heap in use, in bytes: the blocks allocated and not yet freed, as the
// allocator counts them (every arena, small and mapped blocks; under a sanitizer, its own
// allocator's count, which the C library's does not see).
inline long heap_in_use_bytes() {
#ifdef OCUTRAX_SANITIZER_BUILD
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
#endif
}

}  // namespace ocutrax_test
