// The priority levels of the display computer's process and the calling thread: high (what the
// recording routines and the offline switch fall back to), normal, and a direct setting of the
// calling thread's priority. A level the system refuses leaves the previous one in force.
#pragma once

#include <cstdint>

namespace ocutrax::timing {

// Non-zero when the thread priority is one the system knows.
bool set_application_priority(int32_t thread_priority);
// High priority class, thread above normal; also how real-time mode ends.
void set_high_priority();
// Normal priority class, thread normal.
void set_normal_priority();

}  // namespace ocutrax::timing
