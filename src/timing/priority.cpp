#include "timing/priority.h"

#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "platform/posix/priority.h"

namespace ocutrax::timing {

bool set_application_priority(int32_t thread_priority) {
    return platform::set_current_thread_priority(thread_priority);
}

void set_high_priority() {
    // The results are not checked: a refused level keeps the previous one, which is all a
    // caller could do about it anyway.
    platform::set_process_priority_class(platform::high_priority_class);
    platform::set_current_thread_priority(platform::thread_priority_above_normal);
}

void set_normal_priority() {
    platform::set_process_priority_class(platform::normal_priority_class);
    platform::set_current_thread_priority(platform::thread_priority_normal);
}

}  // namespace ocutrax::timing

extern "C" {

OCUTRAX_API int16_t set_application_priority(int32_t priority) {
    return ocutrax::guarded<int16_t>(0, [&] {
        return static_cast<int16_t>(ocutrax::timing::set_application_priority(priority) ? 1 : 0);
    });
}

OCUTRAX_API void end_realtime_mode(void) {
    ocutrax::guarded_void([] { ocutrax::timing::set_high_priority(); });
}

OCUTRAX_API void set_high_priority(void) {
    ocutrax::guarded_void([] { ocutrax::timing::set_high_priority(); });
}

OCUTRAX_API void set_normal_priority(void) {
    ocutrax::guarded_void([] { ocutrax::timing::set_normal_priority(); });
}

}  // extern "C"
