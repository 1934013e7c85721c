// The routines around each trial: start recording and wait until data really flows, check
// during the trial that the tracker still records, stop. When the operator interrupts a
// recording at the tracker, the checks run the record-abort menu (record_abort_menu.h), which
// lets the operator calibrate, look at the camera or decide how the experiment goes on.
//
// Their codes: 0 recording goes on (also dummy mode); 1 and 2 the operator chose selection 2 or
// 3 of the tracker's user menu; 3 no connection, the terminate key, or selection 4; -1 the
// recording stopped without the menu, or did not start in time; any other value is a command
// error passed on from the start of the data.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::experiment {

namespace record_code {
constexpr int16_t recording = OCUTRAX_RECORDING_OK;
constexpr int16_t selection_2 = OCUTRAX_RECORD_SELECTION_2;
constexpr int16_t selection_3 = OCUTRAX_RECORD_SELECTION_3;
constexpr int16_t ended = OCUTRAX_RECORD_ENDED;  // no connection, the terminate key, selection 4
constexpr int16_t stopped = OCUTRAX_RECORDING_STOPPED;
}  // namespace record_code

// How long the tracker has to enter its recording mode, and the link data to start arriving
// once it has.
constexpr uint32_t recording_mode_wait_ms = 500;
constexpr uint32_t first_data_wait_ms = 300;

struct RecordingFlags {
    bool file_samples = false;
    bool file_events = false;
    bool link_samples = false;  // these two also make the library queue the data and wait for it
    bool link_events = false;
};

int16_t begin_recording(RecordingFlags flags);
int16_t recording_status();
// 0, or the record-abort menu's code when the tracker shows its user menu.
int16_t record_exit_status();
// The tracker back to idle: the result of the wait for its mode change (1 done, 0 timed out,
// ...).
int16_t end_recording();

}  // namespace ocutrax::experiment
