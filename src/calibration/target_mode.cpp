// The target loop: while the tracker shows calibration, validation or drift-correction targets,
// each target is drawn where the tracker says and erased when it moves or vanishes, with the
// target sound for each new position and the success or error sound for each result; Space
// accepts the target, the other keys go to the tracker.
#include "calibration/cal_display.h"
#include "calibration/cal_sounds.h"
#include "calibration/loop_keys.h"
#include "calibration/setup_loops.h"
#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_reading.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "tracker/modes.h"
#include "tracker/setup_control.h"

namespace ocutrax::calibration {

namespace {

// How long the target bit may be gone before the tracker counts as having left target mode (a
// moment between two targets clears it).
constexpr uint32_t target_mode_grace_ms = 100;
// The result the feedback takes when none came: the code of an abort.
constexpr int16_t no_result_yet = 27;
constexpr int16_t lost = -1;

bool in_target_mode() {
    return (tracker::current_mode() & tracker::mode_bit::target) != 0;
}

void result_sound(int16_t result) {
    cal_sound(result > 0 ? sound_code::calibration_error : sound_code::calibration_success);
}

// A result pending from the tracker: kept, and answered with its sound.
void take_result(int16_t& result, int16_t& feedback) {
    const int16_t r = tracker::cal_result();
    if (r != OCUTRAX_NO_RESULT) {
        result = r;
        feedback = r;
        result_sound(r);
    }
}

}  // namespace

int16_t show_targets() {
    // The value returned: the last result read. The feedback at the end starts from the code of
    // an abort, so that a run without a result ends with the error sound.
    int16_t result = OCUTRAX_NO_RESULT;
    int16_t feedback = no_result_yet;
    bool shown = false;
    TargetPosition at;
    const bool drift_correction =
        (tracker::current_mode() & tracker::mode_bit::drift_correction) != 0;
    input::clear_calibration_exit();
    (void)setup_cal_display();
    drain_keys();
    for (;;) {
        if (connection() == Connection::none || break_state()) {
            return lost;
        }
        if (!in_target_mode()) {
            timing::delay(target_mode_grace_ms);
            if (!in_target_mode()) {
                // The tracker left target mode. Its result may have come with that change,
                // after this pass last looked: it is taken now, not left for the next run.
                take_result(result, feedback);
                // The feedback of the whole run. A drift correction's own loop gives its
                // result's sound; here only its absence is told.
                if (!drift_correction) {
                    result_sound(feedback);
                } else if (feedback == no_result_yet) {
                    cal_sound(sound_code::calibration_error);
                }
                break;
            }
        }
        if (input::calibration_exit_flag() != 0 && connection() == Connection::tracker) {
            // The tracker leaves target mode once idle, which ends the loop above.
            tracker::go_offline();
        }
        const uint16_t key = input::get_key();
        if (key == loop_key::space) {
            tracker::accept_trigger();
        } else if (key == loop_key::escape && connection() == Connection::dummy) {
            break;
        } else if (key == input::terminate_key) {
            clear_cal_display();
            return static_cast<int16_t>(input::terminate_key);
        } else if (key != loop_key::none && key != loop_key::no_code) {
            forward_key(key);
        }
        take_result(result, feedback);
        int16_t x = 0;
        int16_t y = 0;
        const bool visible = tracker::target_check(&x, &y) != 0;
        if ((shown && !visible) || x != at.x || y != at.y) {
            erase_cal_target();
            shown = false;
        } else if (shown) {
            continue;  // the same target where it was
        }
        if (visible) {
            draw_cal_target(x, y);
            at = TargetPosition{x, y};
            shown = true;
            cal_sound(sound_code::calibration_target);
        }
    }
    if (shown) {
        erase_cal_target();
    }
    clear_cal_display();
    return result;
}

}  // namespace ocutrax::calibration
