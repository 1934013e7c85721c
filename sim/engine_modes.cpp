// The engine's modes: mode changes and their settling, the menus driven by keys, the targets of
// calibration, validation and drift correction, recording, playback and the data file transfer.
#include <algorithm>
#include <cctype>

#include "engine.h"
#include "engine_rules.h"

namespace ocutrax_sim {

// ---- The data file transfer ---------------------------------------------------------------------

// The tracker's own codes in a block's negative length.
namespace {
// Answers a block request that comes while transfer_ is empty.
constexpr std::int16_t transfer_not_active = -1;
// Used only when the offset is greater than the file size; an offset equal to the size is still
// valid.
constexpr std::int16_t offset_past_the_end = -2;
}  // namespace

// Makes every check that can refuse before it touches any state, so a refused command leaves the
// current mode and activity as they were. On success the whole file is held in transfer_, and
// handle_block_request serves it from there.
Engine::Result Engine::start_transfer(const std::string& asked) {
    if (recording_) {
        return {command_wrong_mode, "stop recording first"};
    }
    // An empty name asks for the last data file. That name can be empty too, hence the second
    // check.
    const std::string name = asked.empty() ? files_.last_name() : asked;
    if (name.empty()) {
        return {command_wrong_mode, "no data file to transfer"};
    }
    // Only the file that is open now is refused; another file can be sent while it stays open.
    if (files_.is_open() && name == data_file_.name) {
        return {command_wrong_mode, "close the data file first"};
    }
    auto bytes = files_.contents(name);
    if (!bytes) {
        return {command_wrong_mode, "no data file named " + name};
    }
    // Must come before transfer_ is filled, because leave_activity resets transfer_ and would
    // throw the new file away.
    leave_activity(false);
    transfer_ = Transfer{name, std::move(*bytes)};
    enter_mode(Mode::file_transfer);
    // The name block opens the transfer with the file's size and its path on the tracker.
    after_reply_.push_back(
        build_name_block(static_cast<std::uint32_t>(transfer_->bytes.size()), "C:\\DATA\\" + name));
    return {};
}

// Each request names its own offset and nothing here advances the transfer, so the display
// computer may ask for a block again or out of order. A request without a transfer still gets a
// block, with a negative code as its length and no data.
void Engine::handle_block_request(const RequestIn& request, const sockaddr_in& from) {
    if (!is_peer(from)) {
        log("ignored: block request from a display computer that is not connected");
        return;
    }
    const std::uint32_t offset = request.argument;
    std::vector<std::uint8_t> block;
    if (!transfer_) {
        block = build_file_block(offset, transfer_not_active, {});
    } else if (offset > transfer_->bytes.size()) {
        // With a file of 1000 bytes, offset 1001 gets this code, while offset 1000 falls to the
        // next branch and gets a block of length 0.
        block = build_file_block(offset, offset_past_the_end, {});
    } else {
        // The subtraction cannot wrap, since offsets past the size were handled above. The count
        // also has to fit a positive 16-bit length, because negative lengths are codes.
        const std::size_t count =
            std::min<std::size_t>(max_file_block, transfer_->bytes.size() - offset);
        block = build_file_block(
            offset, static_cast<std::int16_t>(count),
            std::span<const std::uint8_t>(transfer_->bytes.data() + offset, count));
    }
    send_packet(from, std::move(block), true, true);
}

// ---- Modes --------------------------------------------------------------------------------------

void Engine::enter_mode(Mode mode) {
    mode_ = mode;
    changing_ = true;
    // Each mode change sets the deadline anew, so a change made during settling starts the wait
    // again.
    settle_deadline_ = now_ms() + options_.settle_ms;
    log("mode " + std::to_string(static_cast<int>(mode)) + ", settling for " +
        std::to_string(options_.settle_ms) + " ms");
    send_status();
}

// Completes what enter_mode began, once the new mode has settled.
void Engine::mode_ready() {
    // The fall of the mode-change flag has to reach the display computer in some packet: the
    // first target when the new mode shows one, else a status notice.
    if (targets_ && is_target_mode(mode_) && !targets_->visible) {
        show_target();
    } else {
        send_status();
    }
}

// Ends whatever is running and does nothing for what is not. It leaves mode_ alone, so the caller
// has to enter the next mode itself. by_key matters only to the targets, where it decides whether
// an abort result is sent.
void Engine::leave_activity(bool by_key) {
    if (targets_) {
        abort_targets(by_key);
    }
    if (recording_) {
        stop_recording();
    }
    if (playback_) {
        stop_playback();
    }
    transfer_.reset();
}

void Engine::menu_key(std::uint16_t code) {
    // Letters and digits are compared through c, which ignores case; codes from 128 up become -1
    // and match none of them. Special keys are compared through the raw code.
    const int c = code < 128 ? std::tolower(code) : -1;
    switch (mode_) {
        case Mode::setup_menu:
        case Mode::camera_image:
            if (c == 'c') {
                // The return mode is the setup menu even when the key was pressed in the camera
                // image.
                begin_targets(TargetKind::calibration,
                              calibration_targets(display_, calibration_points_), Mode::setup_menu);
            } else if (c == 'v') {
                begin_targets(TargetKind::validation,
                              calibration_targets(display_, calibration_points_), Mode::setup_menu);
            } else if (c == 'd') {
                begin_targets(TargetKind::drift_correction, {display_centre(display_)},
                              Mode::setup_menu);
            } else if (code == keys::enter) {
                enter_mode(mode_ == Mode::setup_menu ? Mode::camera_image : Mode::setup_menu);
            } else if (code == keys::escape) {
                // Escape goes back one level: from the camera image to the setup menu, from there
                // to idle.
                enter_mode(mode_ == Mode::setup_menu ? Mode::idle : Mode::setup_menu);
            }
            return;
        case Mode::calibration:
        case Mode::validation:
        case Mode::drift_correction:
            if (code == keys::space) {
                accept_target();
            } else if (code == keys::backspace) {
                previous_target();
            } else if (code == keys::escape && targets_) {
                // Copied first, because abort_targets clears targets_.
                const Mode back = targets_->return_mode;
                abort_targets(true);
                enter_mode(back);
            }
            return;
        case Mode::user_menu_1:
        case Mode::user_menu_2:
        case Mode::user_menu_3:
            if (c >= '1' && c <= '9') {
                ReplyOut selection;
                selection.subtype = reply_subtype::menu_selection;
                // The digit itself is the selection: key '3' sends 3.
                selection.value_b = static_cast<std::uint16_t>(c - '0');
                send_to_followers(build_reply(selection));
                // Selection 1 takes the operator to the setup menu; the others stay in the menu
                // until the display computer decides what follows.
                if (c == '1') {
                    enter_mode(Mode::setup_menu);
                }
            } else if (code == keys::escape) {
                enter_mode(Mode::idle);
            }
            return;
        case Mode::recording:
        case Mode::recording_file_only:
            if (code == keys::escape) {
                abort_recording();
            }
            return;
        default:
            return;
    }
}

// Only prepares the run and enters its mode. The first target appears from mode_ready, after
// settling, so keys that accept or step back do nothing until then.
void Engine::begin_targets(TargetKind kind, std::vector<Point> points, Mode return_mode) {
    if (targets_) {
        return_mode = targets_->return_mode;  // a restart goes back where the first one would
        abort_targets(false);
    }
    TargetRun run;
    run.kind = kind;
    run.points = std::move(points);
    run.return_mode = return_mode;
    targets_ = std::move(run);
    enter_mode(kind == TargetKind::calibration  ? Mode::calibration
               : kind == TargetKind::validation ? Mode::validation
                                                : Mode::drift_correction);
}

// Needs targets_ to be set and its index to lie within the points.
void Engine::show_target() {
    TargetRun& run = *targets_;
    const Point p = run.points[run.index];
    run.visible = true;
    if (options_.auto_accept_ms != 0) {
        run.accept_at = now_ms() + options_.auto_accept_ms;
    }
    ReplyOut shown;
    shown.subtype = reply_subtype::target_shown;
    shown.value_a = static_cast<std::uint16_t>(p.x);
    shown.value_b = static_cast<std::uint16_t>(p.y);
    send_to_followers(build_reply(shown));
}

void Engine::accept_target() {
    if (!targets_ || !targets_->visible) {
        return;
    }
    TargetRun& run = *targets_;
    run.visible = false;
    // Cleared so that the automatic acceptance set for this target does not outlive it.
    run.accept_at.reset();
    ReplyOut hidden;
    hidden.subtype = reply_subtype::target_hidden;
    send_to_followers(build_reply(hidden));
    ++run.index;
    // With 9 points, accepting the one at index 8 makes the index 9 and ends the run.
    if (run.index < run.points.size()) {
        show_target();
    } else {
        finish_targets();
    }
}

// Does nothing on the first target or while none is visible. The current target is reported hidden
// before the earlier one is shown.
void Engine::previous_target() {
    if (!targets_ || targets_->index == 0 || !targets_->visible) {
        return;
    }
    targets_->visible = false;
    ReplyOut hidden;
    hidden.subtype = reply_subtype::target_hidden;
    send_to_followers(build_reply(hidden));
    --targets_->index;
    show_target();
}

void Engine::finish_targets() {
    // A copy, since targets_ is cleared before the result is sent and the return mode entered.
    const TargetRun run = *targets_;
    targets_.reset();
    // A result set in advance counts for one run only; without one the run succeeds.
    const std::uint16_t code = next_calibration_result_.value_or(calibration_ok);
    next_calibration_result_.reset();
    const bool ok = code == calibration_ok;
    const std::string points = std::to_string(run.points.size()) + " points";
    std::string text;
    switch (run.kind) {
        case TargetKind::calibration:
            // A poor result also takes back an earlier good calibration.
            calibrated_ = ok;
            text = ok ? "calibration done: " + points : "calibration poor: " + points + ", repeat";
            break;
        case TargetKind::validation:
            validated_ = ok;
            text = ok ? "validation done: " + points + ", average error 0.42 deg, max 0.87 deg"
                      : "validation poor: " + points + ", average error 2.10 deg, max 3.95 deg";
            break;
        case TargetKind::drift_correction:
            drift_ok_ = ok;
            drift_applied_ = false;
            text = ok ? "drift correction done: offset 0.21 -0.13 deg"
                      : "drift correction poor: offset 2.40 1.75 deg";
            break;
    }
    ReplyOut result;
    result.subtype = reply_subtype::calibration_result;
    result.value_a = code;
    result.text = text;
    send_to_followers(build_reply(result));
    log(text);
    enter_mode(run.return_mode);
}

// Needs targets_ to be set. It changes no mode and leaves the results of earlier runs as they are.
void Engine::abort_targets(bool by_key) {
    const TargetRun run = *targets_;
    targets_.reset();
    // During settling no target is on show yet, so there is nothing to report hidden.
    if (run.visible) {
        ReplyOut hidden;
        hidden.subtype = reply_subtype::target_hidden;
        send_to_followers(build_reply(hidden));
    }
    if (by_key) {
        // Aborted at the keyboard: the display computer learns of it only through a result. A
        // command that ends the targets was sent by the display computer, which knows.
        ReplyOut result;
        result.subtype = reply_subtype::calibration_result;
        result.value_a = calibration_aborted;
        result.text = run.kind == TargetKind::drift_correction ? "drift correction aborted"
                                                               : "calibration aborted";
        send_to_followers(build_reply(result));
    }
}

// Takes the lock and then shares abort_recording, which takes none itself, with menu_key.
bool Engine::operator_abort() {
    std::lock_guard lock(mutex_);
    const bool aborted = abort_recording();
    wake();
    return aborted;
}

bool Engine::abort_recording() {
    if (!recording_) {
        log("operator abort ignored: not recording");
        return false;
    }
    log("operator aborts the recording");
    // Stopping sends the last samples and the block ends before the mode changes, and keeps the
    // recording for playback.
    leave_activity(false);
    enter_mode(lock_record_exit_ ? Mode::user_menu_1 : Mode::idle);
    return true;
}

}  // namespace ocutrax_sim
