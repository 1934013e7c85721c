/*
 * Turns mode changes and drift correction steps into text commands for the tracker, and reads its
 * answers out of the shared link state. The senders return once the command is handed on, except
 * go_offline, which also waits for the mode change. The readers take what the link state holds at
 * that moment, under the link lock, so a caller polls them. A drift correction therefore runs as
 * driftcorr_start, then repeated cal_result calls until one differs from OCUTRAX_NO_RESULT.
 */
#include "tracker/setup_control.h"

#include <charconv>
#include <cstring>

#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "timing/priority.h"
#include "tracker/commands.h"
#include "tracker/modes.h"

namespace ocutrax::tracker {

namespace {

// Tracker modes that dummy mode fakes, so that the library's loops run without a tracker.
constexpr int16_t faked_idle = 1;
constexpr int16_t faked_setup_menu = 3;

// ocutrax_cal_result with the link closed: the value the loops take for "leave now".
constexpr int16_t cal_result_link_closed = 27;
constexpr uint32_t offline_wait_ms = 500;

}  // namespace

std::string format_signed_decimal(int16_t value) {
    // The longest text, "-32768", takes six characters, so the conversion cannot run out of room.
    // std::to_chars writes no terminator, which is why the string is built from the start and end
    // pointers.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string drift_correction_target_command(int16_t x, int16_t y) {
    return "drift_correction_targets =    " + format_signed_decimal(x) + " " +
           format_signed_decimal(y);
}

int16_t abort_to_idle() {
    link::LinkState& s = link::link_state();
    if (s.dummy_mode.load() != 0) {
        s.tracker_mode.store(faked_idle);
    }
    // Checked after the dummy mode store, so the faked idle mode is set even when quiet mode keeps
    // the command back.
    if (link::effective_quiet_level() != 0) {
        return 0;
    }
    return send_command("set_idle_mode");
}

int16_t go_offline() {
    timing::enter_high_priority();
    // The result is dropped: a failed send shows only through what the wait returns. The raised
    // priority is still in force on return.
    abort_to_idle();
    return wait_for_mode_ready(offline_wait_ms);
}

int16_t start_setup() {
    link::LinkState& s = link::link_state();
    s.target_visible.store(0);
    if (s.dummy_mode.load() != 0) {
        s.tracker_mode.store(faked_setup_menu);
    }
    return send_command("setup_menu_mode");
}

int16_t accept_trigger() {
    return send_command("accept_target_fixation");
}

int16_t apply_driftcorr() {
    return send_command("apply_last_drift_correction 1.0");
}

int16_t driftcorr_start(int16_t x, int16_t y) {
    link::LinkState& s = link::link_state();
    s.target_visible.store(0);
    {
        // A result still pending from an earlier calibration must not end this drift correction.
        OCUTRAX_LINK_GUARD();
        s.cal_result.store(OCUTRAX_NO_RESULT);
        s.cal_message[0] = '\0';
    }
    // Sent after the guard's scope has ended, so the link lock is not held during the sends. Only
    // the second command's result reaches the caller.
    send_command(drift_correction_target_command(x, y).c_str());
    return send_command("start_drift_correction data=0,0,0,0");
}

int16_t cal_result() {
    if (const auto r = link::check_frame(
            link::Frame{}.dummy(OCUTRAX_NO_RESULT).closed(cal_result_link_closed))) {
        return *r;
    }
    // Taken and reset in one step under the lock: each result is delivered once.
    OCUTRAX_LINK_GUARD();
    return link::link_state().cal_result.exchange(OCUTRAX_NO_RESULT);
}

int16_t cal_message(char* buffer) {
    OCUTRAX_LINK_GUARD();
    const char* text = link::link_state().cal_message;
    // Length and copy are taken under one lock, so they belong to the same message. The buffer
    // needs room for cal_message_limit characters plus the terminator.
    const size_t n = strnlen(text, link::cal_message_limit);
    if (buffer != nullptr) {
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return static_cast<int16_t>(n);
}

int16_t target_check(int16_t* x, int16_t* y) {
    const link::LinkState& s = link::link_state();
    // With the link closed the outputs stay untouched; with it open they are written even while
    // the target is hidden.
    if (s.link_open.load() == 0) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    if (x != nullptr) {
        *x = s.target_x.load();
    }
    if (y != nullptr) {
        *y = s.target_y.load();
    }
    return s.target_visible.load();
}

int16_t user_menu_selection() {
    if (const auto r = link::check_frame(link::Frame{}.dummy(0).closed(0))) {
        return *r;
    }
    link::LinkState& s = link::link_state();
    OCUTRAX_LINK_GUARD();
    // Clearing the count marks the selection as read, though menu_selection keeps its value. With
    // a count of 3, one call returns the current selection and the next returns 0.
    if (s.menu_count.exchange(0) == 0) {
        return 0;
    }
    return static_cast<int16_t>(s.menu_selection.load());
}

int16_t position_prescaler() {
    if (const auto r =
            link::check_frame(link::Frame{}.dummy(prescaler_default).closed(prescaler_default))) {
        return *r;
    }
    OCUTRAX_LINK_GUARD();
    return static_cast<int16_t>(link::data_status().position_prescaler);
}

}  // namespace ocutrax::tracker
