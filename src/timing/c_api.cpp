// The exported calls of the clock and the priorities. Each calls one internal function, inside
// the C guard.
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "timing/priority.h"

extern "C" {

using ocutrax::guarded;
namespace tg = ocutrax::timing;

// Any nonzero value moves the zero point to now; zero leaves it alone. The result is 0 either way,
// so it does not tell whether a reset took place.
OCUTRAX_API int16_t ocutrax_reset_clock(int16_t enable) {
    return guarded<int16_t>(0, [&] { return tg::request_clock_reset(enable != 0); });
}

OCUTRAX_API uint32_t current_time(void) {
    return guarded<uint32_t>(0, [] { return tg::milliseconds(); });
}

// Wraps to 0 after 2^32 microseconds, about 71.6 minutes; without a performance counter it moves
// in steps of 1000.
OCUTRAX_API uint32_t current_usec(void) {
    return guarded<uint32_t>(0, [] { return tg::microseconds(); });
}

// A null time is allowed and still gives the milliseconds; 1234567 microseconds fill in msec 1234
// and usec 567.
OCUTRAX_API uint32_t current_micro(micro_time* time) {
    return guarded<uint32_t>(0, [&] { return tg::micro(time); });
}

// Polls the clock without sleeping, so the calling thread stays busy; the result is the time
// waited, which may exceed the request.
OCUTRAX_API uint32_t msec_delay(uint32_t milliseconds) {
    return guarded<uint32_t>(0, [&] { return tg::delay(milliseconds); });
}

OCUTRAX_API int16_t set_application_priority(int32_t priority) {
    return guarded<int16_t>(0, [&] { return tg::set_calling_thread_priority(priority); });
}

// Leaves the priority at high, not normal: the same call as set_high_priority.
OCUTRAX_API void end_realtime_mode(void) {
    ocutrax::guarded_void([] { tg::enter_high_priority(); });
}

OCUTRAX_API void set_high_priority(void) {
    ocutrax::guarded_void([] { tg::enter_high_priority(); });
}

OCUTRAX_API void set_normal_priority(void) {
    ocutrax::guarded_void([] { tg::enter_normal_priority(); });
}

}  // extern "C"
