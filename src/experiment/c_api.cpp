// The exported connection routines, error box, version call and real-time mode. Each calls one
// internal function, inside the C guard.
#include <cstdarg>

#include "entry/c_boundary.h"
#include "experiment/alert.h"
#include "experiment/connection_routines.h"
#include "experiment/realtime_mode.h"
#include "experiment/version.h"
#include "ocutrax/ocutrax.h"
#include "platform/notice.h"

extern "C" {

using ocutrax::guarded;
namespace ex = ocutrax::experiment;

OCUTRAX_API int16_t open_ocutrax_connection(int16_t mode) {
    return guarded<int16_t>(-1, [&] { return ex::open_connection(mode); });
}

OCUTRAX_API void close_ocutrax_connection(void) {
    ocutrax::guarded_void([] { ex::close_connection(); });
}

OCUTRAX_API int32_t alert_printf(const char* format, ...) {
    // The arguments are taken here, outside the guarded body, and released whatever happens in
    // it, so that no exception can skip va_end.
    va_list args;
    va_start(args, format);
    const int32_t result = guarded<int32_t>(ocutrax::platform::notice_not_shown,
                                            [&] { return ex::alert_vprintf(format, args); });
    va_end(args);
    return result;
}

OCUTRAX_API void ocutrax_dll_version(char* buffer) {
    ocutrax::guarded_void([&] { ex::copy_library_version(buffer); });
}

OCUTRAX_API uint32_t begin_realtime_mode(uint32_t delay) {
    return guarded<uint32_t>(0, [&] { return ex::enter_realtime_mode(delay); });
}

}  // extern "C"
