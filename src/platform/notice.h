// Blocking notices and alert sounds: what the library's error box is made of. A notice shows a
// text with a caption and waits until the user acknowledges it; an alert sound is the short
// system sound that goes with it. Whatever the backend, each notice and each alert is recorded
// (so that tests and a headless run can read back what the user would have seen and heard), and
// each notice is written to standard error as one line, "ocutrax: <caption>: <text>", so that a
// program without a display never fails silently; `headless` acknowledges every notice at once,
// `sdl` shows a real message box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ocutrax::platform {

// Styles and sound kinds in their Windows values.
namespace notice_style {
constexpr uint32_t ok = 0x00;            // one OK button
constexpr uint32_t error = 0x10;         // the error (stop) icon, with an OK button
constexpr uint32_t exclamation = 0x30;   // the warning (exclamation) icon, with an OK button
constexpr uint32_t icon_mask = 0xF0;     // the bits that choose the icon
constexpr uint32_t task_modal = 0x2000;  // no owner: every window of the task waits for it
}  // namespace notice_style

namespace alert_kind {
constexpr uint32_t simple = 0xFFFFFFFF;  // the plain beep
constexpr uint32_t error = 0x10;         // the error sound
constexpr uint32_t exclamation = 0x30;   // the warning sound
}  // namespace alert_kind

// The user's answer to a notice: OK, or 0 when no notice could be shown.
constexpr int32_t notice_ok = 1;
constexpr int32_t notice_not_shown = 0;

struct NoticeRecord {
    std::string text;
    std::string caption;
    uint32_t style = 0;
};

// Shows the notice with no owner window and returns once the user has acknowledged it.
int32_t show_notice(const std::string& text, const std::string& caption, uint32_t style);
// Starts the alert sound and returns at once.
void alert_sound(uint32_t kind);

// What has been shown and played since the process started (or the last clear), oldest first.
std::vector<NoticeRecord> shown_notices();
std::vector<uint32_t> played_alerts();
void clear_notices();

}  // namespace ocutrax::platform
