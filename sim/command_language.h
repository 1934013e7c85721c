// The tracker's command language: reading one command text into a command and its arguments.
// What a command does is the engine's; this file only knows the words and their forms, so a
// malformed command is answered before anything changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ocutrax_sim {

enum class Verb {
    set_idle_mode,
    setup_menu_mode,
    accept_target_fixation,
    start_drift_correction,       // [data=a,b,c,d]
    apply_last_drift_correction,  // [fraction]
    drift_correction_targets,     // = x y
    heuristic_filter,             // = ON | OFF
    lock_record_exit,             // = YES | NO
    start_recording,              // [break] data = f0,f1,f2,f3
    start_playback,
    abort_playback,
    open_data_file,  // 'name'
    close_data_file,
    display_user_menu,    // n (1 to 3)
    start_file_transfer,  // [name]
    abort_file_transfer,
    send_camera_image,      // 0x1T width height
    start_bitmap_transfer,  // grey x y width height
    stop_bitmap_transfer,
    // The simulator's own commands.
    display_coords,      // = left top right bottom
    calibration_points,  // = 3 | 5 | 9
    auto_accept,         // = milliseconds (0: off)
    settle_time,         // = milliseconds
    start_calibration,
    start_validation,
    sample_rate,        // = 250 | 500 | 1000 | 2000
    binocular_enabled,  // = YES | NO
    active_eye,         // = 0 | 1
    link_sample_data,   // = group,group,... | NONE
    link_event_filter,  // = class,class,... | NONE
    button_schedule,    // = milliseconds [button]
    eye_seed,           // = number
    eye_profile,        // = scene | reading | search | fixation
};

struct Command {
    Verb verb = Verb::set_idle_mode;
    std::vector<long> numbers;  // the numeric arguments, in order
    bool flag = false;          // ON/YES, or "break" for start_recording
    std::string text;           // a file name
};

struct ParsedCommand {
    std::optional<Command> command;
    std::uint16_t code = 0;  // the result code when the text is not a valid command
    std::string error;       // what was wrong, for the reply text
};

ParsedCommand parse_command(std::string_view text);

// The names of sample groups and event classes, comma-separated ("NONE" for none), as the
// commands link_sample_data and link_event_filter take them.
std::string sample_group_names(std::uint16_t groups);
std::string event_class_names(std::uint16_t classes);

// The words of the language, for the manual page.
std::string command_summary();

}  // namespace ocutrax_sim
