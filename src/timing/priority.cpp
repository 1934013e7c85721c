#include "timing/priority.h"

#include "platform/posix/priority.h"

namespace ocutrax::timing {

int16_t set_calling_thread_priority(int32_t thread_priority) {
    return platform::set_current_thread_priority(thread_priority) ? 1 : 0;
}

void enter_high_priority() {
    // The results are not checked: a refused level keeps the previous one, which is all a
    // caller could do about it anyway.
    platform::set_process_priority_class(platform::high_priority_class);
    platform::set_current_thread_priority(platform::thread_priority_above_normal);
}

void enter_normal_priority() {
    platform::set_process_priority_class(platform::normal_priority_class);
    platform::set_current_thread_priority(platform::thread_priority_normal);
}

}  // namespace ocutrax::timing
