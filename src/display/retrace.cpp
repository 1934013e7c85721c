/*
 * Follows the vertical retrace by polling the platform, and heeds the flag that the refresh
 * measurement sets, so nothing is polled once the retrace is marked unavailable.
 */
#include "display/retrace.h"

#include "display/display_information.h"
#include "platform/posix/priority.h"
#include "platform/screen.h"
#include "timing/clock.h"

namespace ocutrax::display {

bool in_retrace() {
    return retrace_available() && platform::retrace_in_progress();
}

void wait_for_refresh() {
    uint32_t start = timing::milliseconds();
    if (!retrace_available()) {
        return;
    }
    // The poll runs at the highest priority so that the return follows the retrace closely.
    uint32_t old_class = platform::process_priority_class();
    int old_priority = platform::current_thread_priority();
    platform::set_process_priority_class(platform::realtime_priority_class);
    platform::set_current_thread_priority(platform::thread_priority_time_critical);
    // Both loops share one start time, so the limit covers them together. The unsigned difference
    // stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
    auto timed_out = [&] { return timing::milliseconds() - start > 100; };
    while (platform::retrace_in_progress() && !timed_out()) {
    }
    while (!platform::retrace_in_progress() && !timed_out()) {
    }
    // A timeout only ends the loops, so the old priorities are put back in that case too.
    platform::set_process_priority_class(old_class);
    platform::set_current_thread_priority(old_priority);
}

}  // namespace ocutrax::display
