// The exported connection and recording routines, error box, version call and real-time mode.
// Each calls one internal function, inside the C guard.
#include <cstdarg>

#include "calibration/cal_display.h"
#include "entry/c_boundary.h"
#include "experiment/alert.h"
#include "experiment/connection_routines.h"
#include "experiment/data_file_commands.h"
#include "experiment/realtime_mode.h"
#include "experiment/recording_routines.h"
#include "experiment/version.h"
#include "ocutrax/ocutrax.h"
#include "platform/notice.h"

extern "C" {

using ocutrax::guarded;
namespace ex = ocutrax::experiment;

// The result type is spelled out because a plain -1 would make the guard deduce int. After -1 the
// link system may still be open, as when only the connection attempt failed, so
// close_ocutrax_connection is still needed; it does nothing if the link system was never opened.
OCUTRAX_API int16_t open_ocutrax_connection(int16_t mode) {
    return guarded<int16_t>(-1, [&] { return ex::open_connection(mode); });
}

OCUTRAX_API void close_ocutrax_connection(void) {
    ocutrax::guarded_void([] { ex::close_connection(); });
}

// A null name, or one such as a'b with a quote in it, gives the same code as an exception.
OCUTRAX_API int16_t open_data_file(const char* name) {
    return guarded<int16_t>(OCUTRAX_FILE_NAME_REFUSED,
                            [&] { return ex::open_tracker_data_file(name); });
}

OCUTRAX_API int16_t close_data_file(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return ex::close_tracker_data_file(); });
}

// Any nonzero flag counts as on, so 2 or -1 works like 1. The four values are passed by position
// and must keep this order.
OCUTRAX_API int16_t start_recording(int16_t file_samples, int16_t file_events, int16_t link_samples,
                                    int16_t link_events) {
    return guarded<int16_t>(ex::record_code::stopped, [&] {
        return ex::begin_recording(
            {file_samples != 0, file_events != 0, link_samples != 0, link_events != 0});
    });
}

// An exception reads as a stopped recording, not as one still running.
OCUTRAX_API int16_t check_recording(void) {
    return guarded<int16_t>(ex::record_code::stopped, [] { return ex::recording_status(); });
}

OCUTRAX_API int16_t check_record_exit(void) {
    return guarded<int16_t>(0, [] { return ex::record_exit_status(); });
}

OCUTRAX_API int16_t stop_recording(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return ex::end_recording(); });
}

OCUTRAX_API int16_t record_abort_hide(void) {
    return guarded<int16_t>(0, [] { return ocutrax::calibration::hide_for_record_abort(); });
}

OCUTRAX_API int32_t alert_printf(const char* format, ...) {
    // The arguments are taken here, outside the guarded body, and released whatever happens in
    // it, so that no exception can skip va_end.
    va_list args;
    va_start(args, format);
    // Formatting consumes args, so afterwards only va_end may use it. A text of 200 characters is
    // shown as its first 151.
    const int32_t result = guarded<int32_t>(ocutrax::platform::notice_not_shown,
                                            [&] { return ex::alert_vprintf(format, args); });
    va_end(args);
    return result;
}

OCUTRAX_API void ocutrax_dll_version(char* buffer) {
    ocutrax::guarded_void([&] { ex::copy_library_version(buffer); });
}

// Returns the milliseconds elapsed since the call began. With a delay of 100, messages are pumped
// until 80 ms have passed, then only the clock is read until 100. The raised priority remains in
// force after the return.
OCUTRAX_API uint32_t begin_realtime_mode(uint32_t delay) {
    return guarded<uint32_t>(0, [&] { return ex::enter_realtime_mode(delay); });
}

}  // extern "C"
