// The engine's command language at work: executing commands and answering read requests.
#include <algorithm>
#include <cctype>

#include "engine.h"
#include "engine_rules.h"

namespace ocutrax_sim {

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, and a byte above 127 is
        // negative where char is signed; the cast to unsigned char prevents that.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

const char* yes_no(bool value) {
    return value ? "YES" : "NO";
}

}  // namespace

// ---- Commands and reads -------------------------------------------------------------------------

Engine::Result Engine::execute(const Command& c) {
    // Worked out once, before a case below can change mode_. Commands that would disturb a
    // recording or playback are refused with command_wrong_mode, not queued for later.
    const bool busy_recording = is_recording_mode(mode_) || mode_ == Mode::playback;
    switch (c.verb) {
        case Verb::set_idle_mode:
            // The activity under way is left first, while mode_ still tells which one it is; then
            // the new mode is entered.
            leave_activity(false);
            enter_mode(Mode::idle);
            return {};
        case Verb::setup_menu_mode:
            leave_activity(false);
            enter_mode(Mode::setup_menu);
            return {};
        case Verb::start_calibration:
        case Verb::start_validation:
            if (busy_recording) {
                return {command_wrong_mode, "stop recording or playback first"};
            }
            // Calibration and validation differ only in their kind. The last argument is idle when
            // the command came in idle mode and setup_menu from every other mode allowed here.
            begin_targets(c.verb == Verb::start_calibration ? TargetKind::calibration
                                                            : TargetKind::validation,
                          calibration_targets(display_, calibration_points_),
                          mode_ == Mode::idle ? Mode::idle : Mode::setup_menu);
            return {};
        case Verb::accept_target_fixation:
            // Having a sequence is not enough: between two targets none is visible, and there is
            // nothing to accept.
            if (!targets_ || !targets_->visible) {
                return {command_wrong_mode, "no target is shown"};
            }
            accept_target();
            return {};
        case Verb::drift_correction_targets:
            // Only stored. It stays for every later start_drift_correction until another command
            // replaces it.
            drift_target_ = Point{static_cast<std::int16_t>(c.numbers[0]),
                                  static_cast<std::int16_t>(c.numbers[1])};
            return {};
        case Verb::start_drift_correction: {
            // Stricter than for calibration: a calibration or validation under way is not replaced
            // by a drift correction either.
            if (busy_recording || mode_ == Mode::calibration || mode_ == Mode::validation) {
                return {command_wrong_mode, "not possible while calibrating or recording"};
            }
            // Without a point given beforehand the target is the centre of the display as set by
            // display_coords.
            const Point target = drift_target_.value_or(display_centre(display_));
            begin_targets(TargetKind::drift_correction, {target},
                          is_setup_mode(mode_) ? Mode::setup_menu : Mode::idle);
            return {};
        }
        case Verb::apply_last_drift_correction:
            // A correction can be applied once: the flag set below makes a second command fail for
            // as long as it stays set.
            if (!drift_ok_ || drift_applied_) {
                return {command_wrong_mode, "no drift correction to apply"};
            }
            drift_applied_ = true;
            return {command_ok, "drift correction applied"};
        case Verb::heuristic_filter:
            heuristic_filter_ = c.flag;
            return {};
        case Verb::lock_record_exit:
            lock_record_exit_ = c.flag;
            return {};
        case Verb::start_recording:
            if (is_target_mode(mode_)) {
                return {command_wrong_mode, "finish or abort the targets first"};
            }
            // A recording or playback under way is no reason to refuse: it is left first, and the
            // new recording then starts.
            leave_activity(false);
            start_recording(c.numbers);
            return {};
        case Verb::start_playback: {
            // Playback itself is not in this list, so a second start during one is let through and
            // begins again with a fresh Playback.
            if (is_recording_mode(mode_) || is_target_mode(mode_)) {
                return {command_wrong_mode, "stop recording or the targets first"};
            }
            if (!last_recording_) {
                return {command_wrong_mode, "nothing recorded to play back"};
            }
            leave_activity(false);
            // The first burst goes at once; each playback data request releases the next.
            playback_ = Playback{};
            playback_->bursts_due = 1;
            enter_mode(Mode::playback);
            return {};
        }
        case Verb::abort_playback:
            // With no playback the command succeeds and leaves the mode alone, so a stray abort
            // does not throw the operator out of a menu.
            if (playback_) {
                stop_playback();
                enter_mode(Mode::idle);
            }
            return {};
        case Verb::open_data_file:
            // A recording may be writing its events to the data file, so the file cannot be
            // exchanged or closed under it.
            if (recording_) {
                return {command_wrong_mode, "stop recording first"};
            }
            data_file_ = DataFileState{true, c.text, {}};
            files_.open(c.text, options_.name + " " + options_.version_text,
                        static_cast<std::uint32_t>(now_ms()));
            return {command_ok, "data file " + c.text + " opened"};
        case Verb::close_data_file:
            if (recording_) {
                return {command_wrong_mode, "stop recording first"};
            }
            // Closing when nothing is open counts as success, so a display computer can send the
            // command without checking first.
            if (!data_file_.open) {
                return {command_ok, "no data file was open"};
            }
            // Only the flag is cleared. The name stays for the answer below, while reading
            // data_file gives an empty text from now on.
            data_file_.open = false;
            files_.close(static_cast<std::uint32_t>(now_ms()));
            return {command_ok, "data file " + data_file_.name + " closed"};
        case Verb::display_user_menu:
            leave_activity(false);
            // The number is added to 4 to get the mode's value: menu 1 is mode 5. It must already
            // be in range, as it is not checked here.
            enter_mode(static_cast<Mode>(4 + c.numbers[0]));
            return {};
        case Verb::start_file_transfer:
            return start_transfer(c.text);
        case Verb::send_camera_image:
            return {command_unavailable, "camera images are not simulated yet"};
        case Verb::start_bitmap_transfer:
            return start_backdrop(c);
        case Verb::abort_file_transfer:
            // As with abort_playback, the mode changes only if there was a transfer to abort.
            if (transfer_) {
                transfer_.reset();
                enter_mode(Mode::idle);
            }
            return {};
        case Verb::stop_bitmap_transfer:
            // Unlike the two aborts above, this leaves the mode as it is: a backdrop transfer has
            // no mode of its own.
            backdrop_.stop();
            return {};
        case Verb::display_coords:
            // Counts from the next calibration, validation or drift correction; targets already
            // begun were worked out from the old coordinates.
            display_ = {
                static_cast<std::int16_t>(c.numbers[0]), static_cast<std::int16_t>(c.numbers[1]),
                static_cast<std::int16_t>(c.numbers[2]), static_cast<std::int16_t>(c.numbers[3])};
            return {};
        case Verb::calibration_points:
            calibration_points_ = static_cast<int>(c.numbers[0]);
            return {};
        case Verb::auto_accept:
            // Only the option changes: a target on show keeps the deadline it has, unlike with
            // set_auto_accept_ms().
            options_.auto_accept_ms = static_cast<std::uint32_t>(c.numbers[0]);
            return {};
        case Verb::settle_time:
            options_.settle_ms = static_cast<std::uint32_t>(c.numbers[0]);
            return {};
        case Verb::sample_rate:
        case Verb::binocular_enabled:
        case Verb::active_eye:
        case Verb::link_sample_data:
        case Verb::link_event_filter:
        case Verb::button_schedule:
        case Verb::eye_seed:
            // These settings share one rule, that they may not change during a recording or
            // playback, so one function checks it for them all.
            return set_recording_option(c);
    }
    // The switch has no default, so a compiler can warn when a new verb has no case; such a verb
    // ends up here.
    return {command_unknown, "unknown command"};
}

Engine::Result Engine::set_recording_option(const Command& c) {
    // Keeps a command from changing the rate, the eye or the data sent in the middle of a
    // recording.
    if (recording_ || playback_) {
        return {command_wrong_mode, "stop recording or playback first"};
    }
    // A reference, so each assignment below changes the engine's settings directly. The numbers
    // are narrowed by casts without a range check, so they must be valid on arrival.
    RecordingSettings& s = settings_;
    switch (c.verb) {
        case Verb::sample_rate:
            s.sample_rate = static_cast<unsigned>(c.numbers[0]);
            break;
        case Verb::binocular_enabled:
            s.binocular = c.flag;
            break;
        case Verb::active_eye:
            s.active_eye = static_cast<int>(c.numbers[0]);
            break;
        case Verb::link_sample_data:
            s.sample_groups = static_cast<std::uint16_t>(c.numbers[0]);
            break;
        case Verb::link_event_filter:
            s.event_classes = static_cast<std::uint16_t>(c.numbers[0]);
            break;
        case Verb::button_schedule:
            // Two numbers, the period and then the button; read_variable() gives them back in the
            // same order, so its answer can be sent again as the arguments.
            s.button_period_ms = static_cast<std::uint32_t>(c.numbers[0]);
            s.scheduled_button = static_cast<std::uint8_t>(c.numbers[1]);
            break;
        case Verb::eye_seed:
            s.eye_seed = static_cast<std::uint32_t>(c.numbers[0]);
            break;
        default:
            // Reached only if execute() sends a verb here that has no case above; the settings are
            // then unchanged.
            return {command_unknown, "unknown command"};
    }
    return {};
}

std::string Engine::read_variable(const std::string& name, bool* known) {
    *known = true;
    // Names are matched without regard to case: "Sample_Rate" finds sample_rate.
    const std::string key = lower(name);
    if (key == "tracker_name") {
        return options_.name;
    }
    if (key == "version") {
        // A first-generation tracker gives a fixed text here, whatever version_text holds.
        return options_.first_generation ? "OCUTRAX I" : options_.version_text;
    }
    if (key == "mode") {
        // The answer is the mode's number, the same numbering display_user_menu counts from, so
        // renumbering Mode changes what a display computer reads.
        return std::to_string(static_cast<int>(mode_));
    }
    if (key == "display_coords") {
        return std::to_string(display_.left) + " " + std::to_string(display_.top) + " " +
               std::to_string(display_.right) + " " + std::to_string(display_.bottom);
    }
    if (key == "calibration_points") {
        return std::to_string(calibration_points_);
    }
    if (key == "auto_accept") {
        return std::to_string(options_.auto_accept_ms);
    }
    if (key == "settle_time") {
        return std::to_string(options_.settle_ms);
    }
    if (key == "heuristic_filter") {
        return heuristic_filter_ ? "ON" : "OFF";
    }
    if (key == "lock_record_exit") {
        return yes_no(lock_record_exit_);
    }
    if (key == "calibrated") {
        return yes_no(calibrated_);
    }
    if (key == "validated") {
        return yes_no(validated_);
    }
    if (key == "recording") {
        return yes_no(recording_.has_value());
    }
    if (key == "data_file") {
        // An empty answer with *known true: the variable exists but no file is open. This is why
        // known is reported apart from the text.
        return data_file_.open ? data_file_.name : "";
    }
    if (key == "clock") {
        return std::to_string(static_cast<std::uint32_t>(now_ms()));
    }
    if (key == "sample_rate") {
        return std::to_string(settings_.sample_rate);
    }
    if (key == "binocular_enabled") {
        return yes_no(settings_.binocular);
    }
    if (key == "active_eye") {
        return std::to_string(settings_.active_eye);
    }
    if (key == "link_sample_data") {
        // Answers with the names of the groups in the mask, not with its number.
        return sample_group_names(settings_.sample_groups);
    }
    if (key == "link_event_filter") {
        return event_class_names(settings_.event_classes);
    }
    if (key == "button_schedule") {
        return std::to_string(settings_.button_period_ms) + " " +
               std::to_string(settings_.scheduled_button);
    }
    if (key == "eye_seed") {
        return std::to_string(settings_.eye_seed);
    }
    if (key == "messages") {
        return std::to_string(messages_.size());
    }
    *known = false;
    // No name matched. The text is empty here as well, so the caller must look at *known to tell
    // this from an empty value.
    return {};
}

}  // namespace ocutrax_sim
