// Thread priorities and process priority classes in their Windows values. Every value asked for
// is recorded, so that it can be read back, and applied as far as Linux lets this process: a
// time-critical thread of the real-time class gets SCHED_FIFO, every other thread a nice value
// from its class and level (time-critical, and the whole real-time class, the strongest, -20).
// A refusal leaves the previous setting in force, silently.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace ocutrax::platform {

constexpr int thread_priority_idle = -15;
constexpr int thread_priority_lowest = -2;
constexpr int thread_priority_below_normal = -1;
constexpr int thread_priority_normal = 0;
constexpr int thread_priority_above_normal = 1;
constexpr int thread_priority_highest = 2;
constexpr int thread_priority_time_critical = 15;

constexpr uint32_t normal_priority_class = 0x20;
constexpr uint32_t idle_priority_class = 0x40;
constexpr uint32_t high_priority_class = 0x80;
constexpr uint32_t realtime_priority_class = 0x100;
constexpr uint32_t below_normal_priority_class = 0x4000;
constexpr uint32_t above_normal_priority_class = 0x8000;

// Sets the calling thread's priority. Returns true (the Windows call's non-zero result) when the
// value is one Windows accepts; whether Linux applied it is not reported.
bool set_current_thread_priority(int priority);
// Sets another thread's priority; that thread must have set its own priority once before
// (the library's threads do so as their first act).
bool set_thread_priority(pthread_t thread, int priority);
// The last priority recorded for the thread (0, normal, if none).
int recorded_thread_priority(pthread_t thread);
int current_thread_priority();

// Sets the class of the whole process: every live thread that has set its priority is moved to
// its level in the new class (and the calling thread in any case).
bool set_process_priority_class(uint32_t priority_class);
uint32_t process_priority_class();

}  // namespace ocutrax::platform
