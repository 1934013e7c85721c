// The tracker's settings: the check of its options before anything is bound, and the recording
// settings' words, which the command language and the command line share (so that
// "--link-sample-data gaze,pupil" and "link_sample_data = gaze,pupil" read the same).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "command_language.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

// Empty when the options are valid, else what is wrong.
std::string check_options(const Options& options);
// Whether the tracker's clock can run at this rate (parts per million, -1000 to 1000).
bool valid_clock_drift(double ppm);
// Whether the settings name a rate, eyes and a button the tracker has.
bool valid_recording_settings(const RecordingSettings& settings);

// sample_rate, binocular_enabled, active_eye, link_sample_data, link_event_filter,
// button_schedule, eye_seed and eye_profile.
std::span<const CommandWord> recording_setting_words();
// Applies a command read against those words.
void apply_recording_setting(const Command& command, RecordingSettings* settings);

// A whole number from 0 to max, decimal or with a 0x prefix, as the command line and the
// operator console take them (no sign, nothing after it).
bool unsigned_number(const std::string& text, unsigned long max, unsigned long* out);
// A number with an optional sign ('-' or '+'): whole, with at most max_magnitude before the
// sign, for signed_number; decimal (digits, a point and digits, no exponent) for
// decimal_number. Nothing may follow it.
bool signed_number(const std::string& text, unsigned long max_magnitude, long* out);
bool decimal_number(const std::string& text, double* out);
// A data fault by name: drop, duplicate, reorder, or off (none); false for another word.
bool data_fault_kind(std::string_view name, DataFault* fault);
// A camera fault by name: drop, reorder, or off (none); false for another word.
bool camera_fault_kind(std::string_view name, CameraFault* fault);
// A file fault by name: drop, duplicate, or off (none); false for another word.
bool file_fault_kind(std::string_view name, FileFault* fault);

// A gaze offset in degrees: two numbers (decimals allowed) separated by blanks or a comma,
// each within max_gaze_offset_deg. False, with nothing changed, for anything else.
bool read_gaze_offset(std::string_view text, GazeOffset* out);
bool valid_gaze_offset(const GazeOffset& offset);
// "0.50 -0.25": two decimals, as the tracker reports degrees.
std::string degrees_text(const GazeOffset& offset);

// The names of sample groups and event classes, comma-separated ("NONE" for none), as the
// commands link_sample_data and link_event_filter take them.
std::string sample_group_names(std::uint16_t groups);
std::string event_class_names(std::uint16_t classes);

}  // namespace ocutrax_sim
