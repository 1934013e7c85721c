// The exported calls of the tracker control protocol: commands, messages, read and time
// requests, modes and setup control, keys and buttons, the data file transfer and the clock
// alignment. Each checks its arguments and calls one internal function, inside the C guard.
#include <cmath>
#include <cstdarg>

#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "tracker/clock_alignment.h"
#include "tracker/commands.h"
#include "tracker/file_transfer.h"
#include "tracker/keys.h"
#include "tracker/messages.h"
#include "tracker/modes.h"
#include "tracker/requests.h"
#include "tracker/setup_control.h"

extern "C" {

using ocutrax::guarded;
namespace tr = ocutrax::tracker;

/* ---- Commands, messages, read and time requests ---- */

OCUTRAX_API int16_t ocutrax_send_command(const char* text) {
    // The first argument of guarded is the value returned when the body throws, so each call picks
    // one that fits its own results. The text goes on untested, null included, whereas
    // ocutrax_timed_command tests it here.
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::send_command(text); });
}

OCUTRAX_API int16_t ocutrax_command_result(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::command_result(); });
}

OCUTRAX_API int16_t ocutrax_timed_command(uint32_t timeout_ms, const char* text) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] {
        // A missing command can never be answered: refused at once rather than waited for.
        if (text == nullptr) {
            // The braces give this return the type int16_t. A lambda with no declared return type
            // must deduce the same type from all its returns, so a bare constant of another type
            // would not compile.
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return tr::timed_command(timeout_ms, text);
    });
}

OCUTRAX_API int16_t eyecmd_printf(const char* format, ...) {
    if (format == nullptr) {
        // Returning before va_start means that no va_end is owed on this path.
        return OCUTRAX_BAD_ARGUMENT;
    }
    // The arguments are taken and released outside the guarded body, so that no exception can
    // skip va_end.
    va_list args;
    va_start(args, format);
    const int16_t result =
        guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::command_vprintf(format, args); });
    // Once command_vprintf has read from args, its position can no longer be relied on. A second
    // pass over the arguments would need a va_copy made before the call.
    va_end(args);
    return result;
}

OCUTRAX_API int16_t ocutrax_send_message(const char* text) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::send_message(text); });
}

// Unlike eyecmd_printf, this passes a null format on to message_vprintf instead of answering for
// it here.
OCUTRAX_API int16_t eyemsg_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int16_t result =
        guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::message_vprintf(format, args); });
    va_end(args);
    return result;
}

OCUTRAX_API int16_t ocutrax_node_send_message(const node_address* node, const char* text) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] {
        // The call below dereferences node to pass it by reference, so the null test has to come
        // first. The text is not tested here.
        if (node == nullptr) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return tr::node_send_message(*node, text);
    });
}

// The call carries no buffer size, so the caller has to provide room for whatever tr::last_message
// writes.
OCUTRAX_API int16_t ocutrax_last_message(char* buffer) {
    return guarded<int16_t>(0, [&] { return tr::last_message(buffer); });
}

OCUTRAX_API int16_t ocutrax_read_request(const char* text) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::read_request(text); });
}

OCUTRAX_API int16_t ocutrax_read_reply(char* buffer) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [&] { return tr::read_reply(buffer); });
}

OCUTRAX_API int16_t ocutrax_request_time(void) {
    // Null stands for no particular node; the node form below shares this function and passes an
    // address.
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::request_time(nullptr); });
}

OCUTRAX_API int16_t ocutrax_node_request_time(const node_address* node) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] {
        // Without this test a null node would quietly become the plain request of
        // ocutrax_request_time.
        if (node == nullptr) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return tr::request_time(node);
    });
}

OCUTRAX_API uint32_t ocutrax_read_time(void) {
    return guarded<uint32_t>(0, [] { return tr::read_time(); });
}

/* ---- Modes and setup control ---- */

OCUTRAX_API int16_t ocutrax_current_mode(void) {
    // The result is a mode value, not an error code, so an exception is reported as the
    // not_connected mode bit, which a caller testing mode bits can recognise.
    return guarded<int16_t>(static_cast<int16_t>(tr::mode_bit::not_connected),
                            [] { return static_cast<int16_t>(tr::current_mode()); });
}

OCUTRAX_API int16_t ocutrax_tracker_mode(void) {
    return guarded<int16_t>(0, [] { return tr::tracker_mode(); });
}

OCUTRAX_API int16_t ocutrax_in_setup(void) {
    return guarded<int16_t>(0, [] { return tr::in_setup_mode(); });
}

OCUTRAX_API int16_t ocutrax_wait_for_mode_ready(uint32_t max_wait_ms) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return tr::wait_for_mode_ready(max_wait_ms); });
}

OCUTRAX_API int16_t ocutrax_abort(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::abort_to_idle(); });
}

OCUTRAX_API int16_t set_offline_mode(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::go_offline(); });
}

OCUTRAX_API int16_t ocutrax_start_setup(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::start_setup(); });
}

OCUTRAX_API int16_t ocutrax_accept_trigger(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::accept_trigger(); });
}

OCUTRAX_API int16_t ocutrax_driftcorr_start(int16_t x, int16_t y) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::driftcorr_start(x, y); });
}

OCUTRAX_API int16_t ocutrax_apply_driftcorr(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return tr::apply_driftcorr(); });
}

OCUTRAX_API int16_t ocutrax_cal_result(void) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [] { return tr::cal_result(); });
}

OCUTRAX_API int16_t ocutrax_cal_message(char* buffer) {
    return guarded<int16_t>(0, [&] { return tr::cal_message(buffer); });
}

OCUTRAX_API int16_t ocutrax_target_check(int16_t* x, int16_t* y) {
    return guarded<int16_t>(0, [&] { return tr::target_check(x, y); });
}

OCUTRAX_API int16_t ocutrax_user_menu_selection(void) {
    return guarded<int16_t>(0, [] { return tr::user_menu_selection(); });
}

OCUTRAX_API int16_t ocutrax_position_prescaler(void) {
    // Falls back to the default prescaler, because an error code here could be mistaken for a
    // prescaler value.
    return guarded<int16_t>(tr::prescaler_default, [] { return tr::position_prescaler(); });
}

/* ---- Keys and buttons ---- */

OCUTRAX_API int16_t ocutrax_send_keybutton(uint16_t code, uint16_t modifier, int8_t state) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return tr::send_keybutton(code, modifier, state); });
}

OCUTRAX_API int16_t ocutrax_flush_keybuttons(int16_t queue_buttons) {
    // Any nonzero value counts as true, negative ones included.
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return tr::flush_keybuttons(queue_buttons != 0); });
}

OCUTRAX_API uint16_t ocutrax_read_keybutton(uint16_t* modifier, int16_t* state, uint16_t* extra,
                                            uint32_t* time) {
    return guarded<uint16_t>(0, [&] { return tr::read_keybutton(modifier, state, extra, time); });
}

OCUTRAX_API uint16_t ocutrax_button_states(void) {
    return guarded<uint16_t>(0, [] { return tr::button_states(); });
}

OCUTRAX_API uint16_t ocutrax_last_button_press(uint32_t* time) {
    return guarded<uint16_t>(0, [&] { return tr::last_button_press(time); });
}

/* ---- Clock alignment ---- */

namespace {

// The background thread waits this interval after an alignment has ended, so it is a pause and not
// a period: with 10 ms and alignments taking 50 ms, one begins about every 60 ms.
constexpr uint32_t shortest_alignment_interval_ms = 10;
constexpr uint32_t longest_alignment_interval_ms = 3'600'000;

// Both ends are allowed. Zero is refused because an alignment without exchanges has nothing to
// bound the offset with.
bool valid_exchange_count(uint16_t exchanges) {
    return exchanges >= 1 && exchanges <= OCUTRAX_MAX_CLOCK_EXCHANGES;
}

}  // namespace

// Runs on the calling thread and returns when the alignment is over, after waiting for any
// alignment already in progress. The result may be null; a refused count leaves it unwritten. When
// no request is answered, the earlier estimate is kept and reported with an exchange count of 0.
OCUTRAX_API int16_t ocutrax_align_clocks(uint16_t exchanges, ocutrax_clock_estimate* result) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] {
        if (!valid_exchange_count(exchanges)) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return tr::align_clocks(exchanges, result);
    });
}

OCUTRAX_API int16_t ocutrax_read_clock_estimate(ocutrax_clock_estimate* estimate) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [&] {
        if (estimate == nullptr) {
            // The clock calls here use this code for a null output pointer and
            // OCUTRAX_BAD_ARGUMENT for an unusable input value.
            return int16_t{OCUTRAX_TEXT_TOO_LONG};
        }
        // The structure is filled even when there is no estimate yet and the call returns
        // OCUTRAX_NO_RESULT.
        return tr::read_clock_estimate(estimate);
    });
}

OCUTRAX_API int16_t ocutrax_tracker_time_of(double display_msec, double* tracker_msec) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [&] {
        if (tracker_msec == nullptr) {
            return int16_t{OCUTRAX_TEXT_TOO_LONG};
        }
        // The result is wrapped into the tracker's 32-bit range, so 4294967301 ms becomes 5. An
        // infinite time would end there as infinity minus infinity, which is not a number.
        if (!std::isfinite(display_msec)) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return tr::tracker_time_of(display_msec, tracker_msec);
    });
}

OCUTRAX_API int16_t ocutrax_display_time_of(double tracker_msec, double* display_msec) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [&] {
        if (display_msec == nullptr) {
            return int16_t{OCUTRAX_TEXT_TOO_LONG};
        }
        if (!std::isfinite(tracker_msec)) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        // The tracker time is taken as the one nearest the tracker's clock now. If that clock
        // stands at 4294967300 ms, counted past its wrap, then 2 means 4294967298, while
        // 4294967290 stays as it is, 10 ms ago.
        return tr::display_time_of(tracker_msec, display_msec);
    });
}

OCUTRAX_API int16_t ocutrax_tracker_time_now(double* tracker_msec) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [&] {
        if (tracker_msec == nullptr) {
            return int16_t{OCUTRAX_TEXT_TOO_LONG};
        }
        // The clock is read before the estimate's mutex is taken, so a wait for the mutex does not
        // shift the instant that is converted.
        return tr::tracker_time_now(tracker_msec);
    });
}

// If the thread is already running, only its settings change. It rereads them after its current
// wait, which is not cut short: going from 60000 to 1000 ms can take up to a minute to show.
OCUTRAX_API int16_t ocutrax_start_clock_alignment(uint32_t interval_msec, uint16_t exchanges) {
    // A thread that cannot be started is a state the call cannot work in.
    return guarded<int16_t>(OCUTRAX_BAD_ARGUMENT, [&] {
        if (interval_msec < shortest_alignment_interval_ms ||
            interval_msec > longest_alignment_interval_ms || !valid_exchange_count(exchanges)) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return tr::start_background_alignment(interval_msec, exchanges);
    });
}

// Blocks until the background thread has been joined; an alignment it has in progress gives up
// once it sees the stop flag. Stopping when nothing runs does nothing and also returns 0.
OCUTRAX_API int16_t ocutrax_stop_clock_alignment(void) {
    return guarded<int16_t>(0, [] { return tr::stop_background_alignment(); });
}

/* ---- Data file transfer ---- */

OCUTRAX_API int16_t ocutrax_request_file_read(const char* name) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] { return tr::request_file_read(name); });
}

OCUTRAX_API int16_t ocutrax_get_file_block(void* buffer, uint32_t* offset) {
    return guarded<int16_t>(OCUTRAX_NO_RESULT, [&] {
        // The caller's buffer holds a data block, or the name block's text when it asked for
        // one: the room the interface promises.
        return tr::get_file_block(static_cast<uint8_t*>(buffer), tr::file_block_buffer_size,
                                  offset);
    });
}

OCUTRAX_API int16_t ocutrax_request_file_block(uint32_t offset) {
    // An exception is reported as a refused transfer, not as OCUTRAX_NOT_CONNECTED as in
    // ocutrax_request_file_read.
    return guarded<int16_t>(tr::transfer_refused, [&] { return tr::request_file_block(offset); });
}

OCUTRAX_API int16_t ocutrax_end_file_transfer(void) {
    return guarded<int16_t>(0, [] { return tr::end_file_transfer(); });
}

}  // extern "C"
