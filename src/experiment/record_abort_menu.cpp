#include "experiment/record_abort_menu.h"

#include "calibration/cal_display.h"
#include "calibration/camera_step.h"
#include "calibration/setup_loops.h"
#include "experiment/recording_routines.h"
#include "input/key_codes.h"
#include "input/key_reading.h"
#include "timing/priority.h"
#include "tracker/commands.h"
#include "tracker/keys.h"
#include "tracker/modes.h"
#include "tracker/setup_control.h"

namespace ocutrax::experiment {

namespace {

// How long the tracker has to answer the command that brings its menu back.
constexpr uint32_t menu_command_timeout_ms = 500;

// What a menu selection means to the loop: the code it ends with, or none (it goes on).
int16_t code_of_selection(int16_t selection) {
    switch (selection) {
        case 2:
            return record_code::selection_2;
        case 3:
            return record_code::selection_3;
        case 4:
            tracker::abort_to_idle();
            return record_code::ended;
        default:
            return record_code::recording;
    }
}

}  // namespace

int16_t run_record_abort_menu() {
    (void)calibration::hide_for_record_abort();
    for (;;) {
        const uint16_t key = input::get_key();
        if (key == input::terminate_key) {
            tracker::abort_to_idle();
            return record_code::ended;
        }
        if (key > input::no_code) {
            // The operator can drive the tracker's menus from the display computer too.
            tracker::send_keybutton(key, 0, tracker::state_pressed);
        }
        const uint16_t mode = tracker::current_mode();
        if ((mode & tracker::mode_bit::not_connected) != 0) {
            timing::enter_high_priority();
            return record_code::ended;
        }
        if ((mode & tracker::mode_bit::target) != 0) {
            timing::enter_high_priority();
            (void)calibration::show_targets();
        } else if ((mode & tracker::mode_bit::camera_image) != 0) {
            timing::enter_high_priority();
            (void)calibration::show_image_mode();
        } else if ((mode & tracker::mode_bit::user_menu) != 0) {
            timing::enter_high_priority();
            const int16_t code = code_of_selection(tracker::user_menu_selection());
            if (code != record_code::recording) {
                return code;
            }
        } else if ((mode & tracker::mode_bit::in_setup) == 0) {
            // Neither in a menu nor in setup (back to idle, say): the menu is shown again.
            timing::enter_high_priority();
            tracker::timed_command(menu_command_timeout_ms, "display_user_menu 1");
        }
    }
}

}  // namespace ocutrax::experiment
