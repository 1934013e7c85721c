// The exported connection routines, error box and version call.
#include <cstdarg>
#include <cstring>
#include <string>

#include "entry/c_boundary.h"
#include "experiment/alert.h"
#include "experiment/connection_routines.h"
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
    std::string text;
    const bool formatted =
        guarded<bool>(false, [&] { return ex::format_alert(text, format, args); });
    va_end(args);
    if (!formatted) {
        return ocutrax::platform::notice_not_shown;
    }
    return guarded<int32_t>(ocutrax::platform::notice_not_shown,
                            [&] { return ex::show_error(text); });
}

OCUTRAX_API void ocutrax_dll_version(char* buffer) {
    ocutrax::guarded_void([&] {
        if (buffer != nullptr) {
            std::memcpy(buffer, ex::library_version_text, sizeof ex::library_version_text);
        }
    });
}

}  // extern "C"
