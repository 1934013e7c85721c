/*
 * Starts, checks and stops a trial's recording, reading the link state and the tracker's mode
 * afresh at each check instead of keeping them here. begin_recording calls recording_status while
 * it waits for data, so an abort during the start gives the same codes as one later in the trial.
 * Once the tracker has left its recording mode, the user menu bit decides between the record-abort
 * menu and a plain stop.
 */
#include "experiment/recording_routines.h"

#include "data/data_control.h"
#include "data/data_reader.h"
#include "experiment/record_abort_menu.h"
#include "link/connection.h"
#include "timing/clock.h"
#include "timing/priority.h"
#include "tracker/commands.h"
#include "tracker/messages.h"
#include "tracker/modes.h"
#include "tracker/setup_control.h"

namespace ocutrax::experiment {

namespace {

constexpr uint32_t mode_wait_ms = 500;

// The sample filter goes back on whenever a recording ends, as setup and drift correction
// expect it.
void filter_on() {
    tracker::timed_command(tracker::formatted_command_timeout_ms, "heuristic_filter = ON");
}

bool user_menu_shown() {
    return (tracker::current_mode() & tracker::mode_bit::user_menu) != 0;
}

}  // namespace

int16_t begin_recording(RecordingFlags flags) {
    const int16_t connection = link::is_connected();
    if (connection == 0) {
        return record_code::ended;
    }
    if (connection < 0) {
        return record_code::recording;  // dummy mode: nothing to start
    }
    // File samples and file events alone give 0x1 | 0x2 = 0x3.
    const uint16_t selection = (flags.file_samples ? 0x1 : 0) | (flags.file_events ? 0x2 : 0) |
                               (flags.link_samples ? data::select_samples : 0) |
                               (flags.link_events ? data::select_events : 0);
    // Locked: an operator's abort shows the user menu, which the checks turn into the menu.
    const int16_t started = data::data_start(selection, true);
    if (started != 0) {
        return started;
    }
    // Only 0 ends the start here; after any other result recording_status judges the mode itself.
    if (tracker::wait_for_mode_ready(recording_mode_wait_ms) == 0) {
        return record_code::stopped;
    }
    if (const int16_t r = recording_status(); r != record_code::recording) {
        return r;
    }
    // recording_status also answers recording for a negative connection, so that case must leave
    // before the wait for link data.
    if (link::is_connected() < 0) {
        return record_code::recording;
    }
    const uint32_t start = timing::milliseconds();
    while (timing::milliseconds() - start < first_data_wait_ms) {
        if (const int16_t r = recording_status(); r != record_code::recording) {
            return r;
        }
        // A stream that was not asked for counts as present: with neither link flag set, the first
        // pass returns at once.
        const bool samples = !flags.link_samples || data::data_count(true, false) != 0;
        const bool events = !flags.link_events || data::data_count(false, true) != 0;
        if (samples && events) {
            return record_code::recording;
        }
    }
    // No data came in time, so the tracker is taken out of recording before the failure is
    // reported.
    end_recording();
    timing::enter_high_priority();
    return record_code::stopped;
}

int16_t recording_status() {
    const int16_t connection = link::is_connected();
    if (connection == 0) {
        timing::enter_high_priority();
        return record_code::ended;
    }
    if (connection < 0) {
        return record_code::recording;
    }
    const uint16_t mode = tracker::current_mode();
    if ((mode & tracker::mode_bit::recording) != 0) {
        return record_code::recording;
    }
    timing::enter_high_priority();
    filter_on();
    if ((mode & tracker::mode_bit::user_menu) != 0) {
        // Sent first, because the menu call returns only when its loop ends.
        tracker::send_message("TRIAL ABORTED");
        return run_record_abort_menu();
    }
    tracker::abort_to_idle();
    tracker::wait_for_mode_ready(mode_wait_ms);
    return record_code::stopped;
}

// Unlike recording_status, this looks only at the user menu bit, not at the connection or the
// recording bit.
int16_t record_exit_status() {
    timing::enter_high_priority();
    return user_menu_shown() ? run_record_abort_menu() : int16_t{0};
}

int16_t end_recording() {
    timing::enter_high_priority();
    filter_on();
    tracker::abort_to_idle();
    return tracker::wait_for_mode_ready(mode_wait_ms);
}

}  // namespace ocutrax::experiment
