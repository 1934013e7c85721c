// The priority levels of the display computer's process and the calling thread: high (what the
// recording routines and the offline switch fall back to), normal, and a direct setting of the
// calling thread's priority. A level the system refuses leaves the previous one in force.
#pragma once

#include <cstdint>

namespace ocutrax::timing {

// 1 when the thread priority is one the system knows, else 0.
int16_t set_calling_thread_priority(int32_t thread_priority);
// High priority class, thread above normal; also how real-time mode ends.
void enter_high_priority();
// Normal priority class, thread normal.
void enter_normal_priority();

}  // namespace ocutrax::timing
