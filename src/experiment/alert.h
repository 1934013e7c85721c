// The library's error box: a text shown to the user in a blocking notice captioned "Error",
// with the error sound, as every failure of the connection routines is reported.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ocutrax::experiment {

// The formatted text's room, its NUL included: longer texts are cut to 151 characters.
constexpr size_t alert_buffer_size = 152;

// Formats with the printf conventions into the alert's buffer, cutting what does not fit.
// False (and an empty text) for no format or a conversion that cannot be made.
bool format_alert(std::string& text, const char* format, va_list args);

// Plays the error sound, shows the text in the error box and waits for the user; returns the
// box's result (1 for OK, 0 when no box could be shown).
int32_t show_error(const std::string& text);

// Formats and shows the error box; 0 (no box) for no format or one that cannot be converted.
int32_t alert_vprintf(const char* format, va_list args);

}  // namespace ocutrax::experiment
