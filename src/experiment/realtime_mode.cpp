#include "experiment/realtime_mode.h"

#include "data/float_records.h"
#include "display/window_drawing.h"
#include "input/pumps.h"
#include "platform/posix/priority.h"
#include "platform/system.h"
#include "timing/clock.h"

namespace ocutrax::experiment {

namespace {

// The pumped pauses around the drawing flush, and the time before the end of the delay from
// which windows are no longer serviced: the last stretch only reads the clock, so that the call
// ends on time whatever a window procedure does.
constexpr uint32_t pump_pause_ms = 20;
constexpr uint32_t final_spin_ms = 20;

}  // namespace

uint32_t enter_realtime_mode(uint32_t delay_ms) {
    const uint32_t start = timing::milliseconds();
    const platform::SystemVersion version = platform::system_version();
    if (version.nt_family) {
        platform::set_process_priority_class(platform::realtime_priority_class);
        platform::set_current_thread_priority(
            version.major < 5 ? realtime_thread_priority_before_nt5 : realtime_thread_priority);
        // Whatever is still to be drawn or delivered is done now, at the new priority, rather
        // than in the first time-critical pass.
        input::pumped_delay(pump_pause_ms);
        display::flush_drawing(platform::no_window);
        input::pumped_delay(pump_pause_ms);
        (void)data::newest_float_sample(nullptr);
    } else {
        // The older family has no usable real-time class.
        platform::set_process_priority_class(platform::high_priority_class);
        platform::set_current_thread_priority(platform::thread_priority_above_normal);
    }
    // Unsigned differences throughout, so that the clock's wrap changes nothing.
    uint32_t now = timing::milliseconds();
    while ((now - start) + final_spin_ms < delay_ms) {
        input::pump_messages(platform::no_window);
        now = timing::milliseconds();
    }
    while (now - start < delay_ms) {
        now = timing::milliseconds();
    }
    return now - start;
}

}  // namespace ocutrax::experiment
