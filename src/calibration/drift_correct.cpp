// One drift correction: the target drawn at the point given, the tracker asked to correct its
// drift there, and its result taken, applied and sounded; Space accepts the target, Escape
// aborts (and, when allowed, opens the setup menu so that the operator can calibrate again).
#include "calibration/cal_display.h"
#include "calibration/cal_sounds.h"
#include "calibration/loop_keys.h"
#include "calibration/setup_loops.h"
#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_reading.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "tracker/commands.h"
#include "tracker/modes.h"
#include "tracker/setup_control.h"

namespace ocutrax::calibration {

namespace {

constexpr int16_t drift_correction_mode = 13;
// How long the tracker has to enter its drift-correction mode, to send a result once it has
// left it, and to answer an Escape.
constexpr uint32_t start_wait_ms = 100;
constexpr uint32_t result_wait_ms = 100;
constexpr uint32_t escape_wait_ms = 100;

constexpr int16_t escaped = 27;
constexpr int16_t ended = -1;
constexpr int16_t not_connected = 0;

bool in_drift_correction() {
    return tracker::tracker_mode() == drift_correction_mode;
}

// How the loop ends: with a result for the finish, or at once with a value returned as it is.
struct Outcome {
    bool finished = false;
    int16_t value = 0;
};
Outcome finish_with(int16_t result) {
    return {true, result};
}
Outcome return_now(int16_t value) {
    return {false, value};
}

// The first result within the wait, or none.
int16_t result_within(uint32_t wait_ms) {
    const uint32_t start = timing::milliseconds();
    do {
        const int16_t r = tracker::cal_result();
        if (r != OCUTRAX_NO_RESULT) {
            return r;
        }
    } while (timing::milliseconds() - start < wait_ms);
    return OCUTRAX_NO_RESULT;
}

// Space accepts the target; without a tracker that is the whole drift correction.
bool accept_ends_correction() {
    tracker::accept_trigger();
    return connection() == Connection::dummy;
}

// After an Escape the tracker has a moment to send the result it may already have; Space
// still accepts meanwhile. Escape itself is not forwarded: the library ends the correction.
int16_t result_after_escape() {
    const uint32_t start = timing::milliseconds();
    for (;;) {
        const int16_t r = tracker::cal_result();
        if (r != OCUTRAX_NO_RESULT) {
            return r;
        }
        if (input::get_key() == loop_key::space && accept_ends_correction()) {
            return 0;
        }
        if (timing::milliseconds() - start >= escape_wait_ms) {
            return escaped;
        }
    }
}

// Follows the tracker's drift correction until a result, an abort or the loss of the link.
Outcome follow_drift_correction() {
    for (;;) {
        if (connection() == Connection::none) {
            return return_now(not_connected);
        }
        if (!in_drift_correction()) {
            const int16_t r = result_within(result_wait_ms);
            return finish_with(r != OCUTRAX_NO_RESULT ? r : escaped);
        }
        if (break_state()) {
            tracker::go_offline();
            return return_now(ended);
        }
        if (input::calibration_exit_flag() != 0) {
            tracker::go_offline();
            return finish_with(ended);
        }
        const int16_t r = tracker::cal_result();
        if (r != OCUTRAX_NO_RESULT) {
            return finish_with(r);
        }
        const uint16_t key = input::get_key();
        if (key == loop_key::space) {
            if (accept_ends_correction()) {
                return finish_with(0);
            }
        } else if (key == loop_key::escape) {
            return finish_with(result_after_escape());
        } else if (key == input::terminate_key) {
            return return_now(static_cast<int16_t>(input::terminate_key));
        } else if (key != loop_key::none && key != loop_key::no_code) {
            forward_key(key);
        }
        if (connection() == Connection::none) {
            return return_now(not_connected);
        }
    }
}

}  // namespace

int16_t run_drift_correction(int16_t x, int16_t y, bool draw, bool allow_setup) {
    input::clear_calibration_exit();
    if (connection() == Connection::none) {
        return not_connected;
    }
    tracker::timed_command(tracker::formatted_command_timeout_ms, "heuristic_filter = ON");
    if (draw) {
        (void)setup_cal_display();
        draw_cal_target(x, y);
    }
    drain_keys();
    cal_sound(sound_code::drift_target);
    tracker::driftcorr_start(x, y);
    const uint32_t start = timing::milliseconds();
    while (!in_drift_correction() && timing::milliseconds() - start < start_wait_ms) {
    }
    if (!in_drift_correction()) {
        return ended;  // the target stays drawn
    }
    const Outcome outcome = follow_drift_correction();
    if (!outcome.finished) {
        return outcome.value;
    }
    const int16_t result = outcome.value;
    if (draw) {
        erase_cal_target();
        exit_cal_display();
    }
    if (result != escaped && result != ended) {
        cal_sound(sound_code::drift_success);
        tracker::apply_driftcorr();
        return result;
    }
    if (input::calibration_exit_flag() != 0 || break_state()) {
        return ended;
    }
    // Aborted with Escape: the result the abort may still bring is not this correction's.
    (void)tracker::cal_result();
    cal_sound(sound_code::drift_error);
    if (allow_setup) {
        (void)follow_tracker_setup();
    } else {
        tracker::go_offline();
    }
    return escaped;
}

}  // namespace ocutrax::calibration
