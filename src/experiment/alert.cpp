#include "experiment/alert.h"

#include <cstdio>

#include "platform/notice.h"

namespace ocutrax::experiment {

bool format_alert(std::string& text, const char* format, va_list args) {
    text.clear();
    if (format == nullptr) {
        return false;
    }
    char buffer[alert_buffer_size];
    // vsnprintf never writes past the buffer and always ends it with a NUL, so a long text is
    // cut rather than overflowing.
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) {
        return false;
    }
    text = buffer;
    return true;
}

int32_t alert_vprintf(const char* format, va_list args) {
    std::string text;
    if (!format_alert(text, format, args)) {
        return platform::notice_not_shown;
    }
    return show_error(text);
}

int32_t show_error(const std::string& text) {
    platform::alert_sound(platform::alert_kind::error);
    return platform::show_notice(text, "Error", platform::notice_style::error);
}

}  // namespace ocutrax::experiment
