#include "tracker/commands.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_waits.h"
#include "link/packets.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"

namespace ocutrax::tracker {

namespace {

// eyecmd_printf formats into a buffer of this size; anything longer than a command may be is
// refused by the length check, so cutting the formatted text there loses nothing.
constexpr size_t command_format_buffer = 232;

}  // namespace

int16_t send_command(const char* text) {
    link::LinkState& s = link::link_state();
    s.command_result.store(OCUTRAX_NO_RESULT);
    if (text == nullptr) {
        return 0;
    }
    if (std::strlen(text) > OCUTRAX_MAX_TEXT) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    // A wait for the mode change that this command may cause must only see the tracker's
    // report of a change that completes after it.
    s.mode_ready.store(0);
    if (const auto r = link::check_frame(
            link::Frame{}.dummy(0).quiet(link::quiet_blocks_commands).needs_connection())) {
        return *r;
    }
    // Number, send and record under the lock: the receive thread cannot apply the answer
    // before command_number names this request.
    OCUTRAX_LINK_GUARD();
    uint32_t number = 0;
    const int16_t sent =
        link::send_request(link::packet::request_command, 0, text, 0, s.tracker_address, &number);
    if (sent == 0) {
        s.command_number.store(number);
    }
    return sent;
}

int16_t command_result() {
    if (const auto r = link::check_frame(link::Frame{}.dummy(0).closed(OCUTRAX_NOT_CONNECTED))) {
        return *r;
    }
    return link::link_state().command_result.load();
}

int16_t timed_command(uint32_t timeout_ms, const char* text) {
    // The result arrives through the receive thread, which needs the lock to deliver it.
    OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD();
    if (const auto r = link::check_frame(link::Frame{}
                                             .dummy(0)
                                             .quiet(link::quiet_blocks_commands)
                                             .closed(OCUTRAX_NOT_CONNECTED))) {
        return *r;
    }
    const int16_t sent = send_command(text);
    if (sent != 0) {
        return sent;
    }
    const uint32_t start = timing::milliseconds();
    link::LinkPause pause;
    // The elapsed time is taken as an unsigned difference, so the clock's wrap-around does not
    // end the wait early.
    while (timing::milliseconds() - start <= timeout_ms) {
        const int16_t r = command_result();
        if (r != OCUTRAX_NO_RESULT) {
            return r;
        }
        // The wait runs until the clock has passed the time-out (a time-out of the clock's
        // whole range never ends).
        pause.until_change(link::microseconds_until(
            start, timeout_ms == UINT32_MAX ? timeout_ms : timeout_ms + 1));
    }
    return OCUTRAX_NO_RESULT;
}

int16_t command_vprintf(const char* format, va_list args) {
    char buffer[command_format_buffer];
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    return timed_command(formatted_command_timeout_ms, buffer);
}

}  // namespace ocutrax::tracker
