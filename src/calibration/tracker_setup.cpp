// The setup loop: the tracker is taken into its setup menu and followed there while its operator
// works, the targets shown whenever the tracker shows them and the camera image whenever it is
// in its camera image mode, every key typed on the display computer forwarded, until the tracker
// leaves setup.
#include "calibration/cal_display.h"
#include "calibration/camera_step.h"
#include "calibration/loop_keys.h"
#include "calibration/setup_loops.h"
#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_reading.h"
#include "tracker/commands.h"
#include "tracker/modes.h"
#include "tracker/setup_control.h"

namespace ocutrax::calibration {

namespace {

constexpr uint32_t setup_mode_wait_ms = 500;
constexpr int16_t setup_stopped = 27;
constexpr int16_t setup_not_connected = -1;

}  // namespace

int16_t follow_tracker_setup() {
    input::clear_calibration_exit();
    if (connection() == Connection::none) {
        return setup_not_connected;
    }
    tracker::timed_command(tracker::formatted_command_timeout_ms, "heuristic_filter = ON");
    tracker::start_setup();
    tracker::wait_for_mode_ready(setup_mode_wait_ms);
    // Without an experiment window the warning has been shown; the loop runs on undrawn.
    (void)setup_cal_display();
    drain_keys();
    while ((tracker::current_mode() & tracker::mode_bit::in_setup) != 0) {
        const uint16_t mode = tracker::current_mode();
        if (break_state() || input::calibration_exit_flag() != 0 ||
            connection() == Connection::none) {
            tracker::go_offline();
            exit_cal_display();
            return setup_stopped;
        }
        if ((mode & tracker::mode_bit::target) != 0) {
            (void)show_targets();
        } else if ((mode & tracker::mode_bit::camera_image) != 0) {
            if (show_image_mode() == static_cast<int16_t>(input::terminate_key)) {
                return static_cast<int16_t>(input::terminate_key);
            }
            // The camera display took the window over: the calibration display is laid out
            // again.
            (void)setup_cal_display();
        }
        const uint16_t key = input::get_key();
        if (key == loop_key::none || key == loop_key::no_code) {
            continue;
        }
        if (key == input::terminate_key) {
            return static_cast<int16_t>(input::terminate_key);
        }
        if (key == loop_key::escape && connection() == Connection::dummy) {
            // Without a tracker nobody else can end setup: Escape does.
            break;
        }
        forward_key(key);
    }
    exit_cal_display();
    return 0;
}

}  // namespace ocutrax::calibration
