#include "features/modes.h"

#include <cctype>
#include <cstdlib>

#include "operator_view.h"
#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

const char* yes_no(bool value) {
    return value ? "YES" : "NO";
}

// ---- Argument forms -----------------------------------------------------------------------------

std::string read_drift_correction(Scanner& in, Command& c) {
    if (!in.at_end() && (!same_word(in.word(), "data") || !in.accept('=') ||
                         !read_numbers(in, 4, true, &c.numbers) || !in.at_end())) {
        return "data=a,b,c,d with four whole numbers";
    }
    return {};
}

std::string read_fraction(Scanner& in, Command&) {
    if (in.at_end()) {
        return {};
    }
    const std::string w = in.word();
    char* end = nullptr;
    const double fraction = std::strtod(w.c_str(), &end);
    if (w.empty() || *end != '\0' || !(fraction >= 0.0 && fraction <= 1.0) || !in.at_end()) {
        return "a fraction from 0 to 1";
    }
    return {};
}

std::string read_point(Scanner& in, Command& c) {
    if (!in.accept('=') || !read_numbers(in, 2, false, &c.numbers) || !in.at_end() ||
        !in_range(c.numbers[0], -32767, 32767) || !in_range(c.numbers[1], -32767, 32767)) {
        return "= x y (display coordinates)";
    }
    return {};
}

std::string read_menu(Scanner& in, Command& c) {
    if (!read_numbers(in, 1, false, &c.numbers) || !in.at_end() || !in_range(c.numbers[0], 1, 3)) {
        return "a menu number from 1 to 3";
    }
    return {};
}

std::string read_display(Scanner& in, Command& c) {
    if (!in.accept('=') || !read_numbers(in, 4, false, &c.numbers) || !in.at_end() ||
        c.numbers[2] <= c.numbers[0] || c.numbers[3] <= c.numbers[1]) {
        return "= left top right bottom, right above left, bottom above top";
    }
    for (const long n : c.numbers) {
        if (!in_range(n, -32767, 32767)) {
            return "= left top right bottom, right above left, bottom above top";
        }
    }
    return {};
}

std::string read_point_count(Scanner& in, Command& c) {
    if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
        (c.numbers[0] != 3 && c.numbers[0] != 5 && c.numbers[0] != 9)) {
        return "= 3, 5 or 9";
    }
    return {};
}

}  // namespace

std::unique_ptr<Feature> make_modes(Tracker& tracker) {
    return std::make_unique<Modes>(tracker);
}

// ---- Commands and reads -------------------------------------------------------------------------

void Modes::routes(Routes& routes) {
    // Commands that leave whatever runs for a mode.
    auto enter = [this](Mode mode) {
        return [this, mode](const Command&) {
            tracker_.stop_activity();
            tracker_.mode.enter(mode);
            return CommandResult{};
        };
    };
    routes.command({"set_idle_mode", "", "leave whatever runs; idle (mode 1)", form::none},
                   enter(Mode::idle));
    routes.command({"setup_menu_mode", "", "the setup menu (mode 3)", form::none},
                   enter(Mode::setup_menu));
    // Calibration and validation go back to idle when started there, else to the setup menu.
    auto calibrate = [this](TargetKind kind) {
        return [this, kind](const Command&) {
            if (recording_or_playback()) {
                return CommandResult{command_wrong_mode, "stop recording or playback first"};
            }
            begin_calibration(
                kind, tracker_.mode.current() == Mode::idle ? Mode::idle : Mode::setup_menu);
            return CommandResult{};
        };
    };
    routes.command({"start_calibration", "", "calibration targets (mode 11)", form::none},
                   calibrate(TargetKind::calibration));
    routes.command({"start_validation", "", "validation targets (mode 12)", form::none},
                   calibrate(TargetKind::validation));
    routes.command(
        {"accept_target_fixation", "", "accept the target shown (modes 11, 12, 13)", form::none},
        [this](const Command&) {
            if (!target_visible()) {
                return CommandResult{command_wrong_mode, "no target is shown"};
            }
            accept_target();
            return CommandResult{};
        });
    routes.command({"drift_correction_targets", "= X Y",
                    "where the next drift correction shows its target", read_point},
                   [this](const Command& c) {
                       drift_target_ = Point{static_cast<std::int16_t>(c.numbers[0]),
                                             static_cast<std::int16_t>(c.numbers[1])};
                       return CommandResult{};
                   });
    routes.command(
        {"start_drift_correction", "[data=a,b,c,d]", "drift correction (mode 13) at that target",
         read_drift_correction},
        [this](const Command&) {
            const Mode mode = tracker_.mode.current();
            if (recording_or_playback() || mode == Mode::calibration || mode == Mode::validation) {
                return CommandResult{command_wrong_mode,
                                     "not possible while calibrating or recording"};
            }
            const Point target = drift_target_.value_or(display_centre(tracker_.setup.display));
            begin_targets(TargetKind::drift_correction, {target},
                          is_setup_mode(mode) ? Mode::setup_menu : Mode::idle);
            return CommandResult{};
        });
    routes.command({"apply_last_drift_correction", "[F]",
                    "apply the last successful drift correction", read_fraction},
                   [this](const Command&) {
                       if (!drift_ok_ || drift_applied_) {
                           return CommandResult{command_wrong_mode, "no drift correction to apply"};
                       }
                       drift_applied_ = true;
                       return CommandResult{command_ok, "drift correction applied"};
                   });
    routes.command({"heuristic_filter", "= ON|OFF",
                    "the sample filter switch (kept, reported by reads)", form::on_off},
                   [this](const Command& c) {
                       tracker_.setup.heuristic_filter = c.flag;
                       return CommandResult{};
                   });
    routes.command({"lock_record_exit", "= YES|NO",
                    "YES: an operator abort of a recording shows user menu 1", form::yes_no},
                   [this](const Command& c) {
                       tracker_.setup.lock_record_exit = c.flag;
                       return CommandResult{};
                   });
    routes.command({"display_user_menu", "N", "user menu N, 1 to 3 (modes 5 to 7)", read_menu},
                   [this](const Command& c) {
                       tracker_.stop_activity();
                       tracker_.mode.enter(static_cast<Mode>(4 + c.numbers[0]));
                       return CommandResult{};
                   });
    routes.command({"display_coords", "= L T R B",
                    "the subject display's coordinates (0 0 1023 767)", read_display},
                   [this](const Command& c) {
                       tracker_.setup.display = {static_cast<std::int16_t>(c.numbers[0]),
                                                 static_cast<std::int16_t>(c.numbers[1]),
                                                 static_cast<std::int16_t>(c.numbers[2]),
                                                 static_cast<std::int16_t>(c.numbers[3])};
                       return CommandResult{};
                   });
    routes.command({"calibration_points", "= 3|5|9", "targets per calibration or validation (9)",
                    read_point_count},
                   [this](const Command& c) {
                       calibration_points_ = static_cast<int>(c.numbers[0]);
                       return CommandResult{};
                   });
    routes.command({"auto_accept", "= MS", "accept targets after MS of simulated fixation (0: off)",
                    form::milliseconds},
                   [this](const Command& c) {
                       tracker_.options.auto_accept_ms = static_cast<std::uint32_t>(c.numbers[0]);
                       return CommandResult{};
                   });
    routes.command(
        {"settle_time", "= MS", "how long a mode change keeps the mode-change flag raised (30)",
         form::milliseconds},
        [this](const Command& c) {
            tracker_.options.settle_ms = static_cast<std::uint32_t>(c.numbers[0]);
            return CommandResult{};
        });

    const Setup& setup = tracker_.setup;
    routes.variable("mode",
                    [this] { return std::to_string(static_cast<int>(tracker_.mode.current())); });
    routes.variable("display_coords", [&setup] {
        return std::to_string(setup.display.left) + " " + std::to_string(setup.display.top) + " " +
               std::to_string(setup.display.right) + " " + std::to_string(setup.display.bottom);
    });
    routes.variable("calibration_points", [this] { return std::to_string(calibration_points_); });
    routes.variable("auto_accept",
                    [this] { return std::to_string(tracker_.options.auto_accept_ms); });
    routes.variable("settle_time", [this] { return std::to_string(tracker_.options.settle_ms); });
    routes.variable("heuristic_filter",
                    [&setup] { return std::string(setup.heuristic_filter ? "ON" : "OFF"); });
    routes.variable("lock_record_exit",
                    [&setup] { return std::string(yes_no(setup.lock_record_exit)); });
    routes.variable("calibrated", [this] { return std::string(yes_no(calibrated_)); });
    routes.variable("validated", [this] { return std::string(yes_no(validated_)); });
}

std::string_view Modes::manual() const {
    return R"(MODES
  1 idle, 2 camera image, 3 setup menu, 4 file transfer, 5-7 user menus 1-3, 9 playback,
  10 recording to the file only, 11 calibration, 12 validation, 13 drift correction,
  14 recording with link data. Every mode change raises the mode-change flag (header byte 3) for
  the settling time and lowers it with a status notice (reply subtype 1) or the first target.

KEY MAP (keys forwarded by the display computer, or typed at the operator console)
  setup menu (3):     C calibrate, V validate, D drift correct at the centre,
                      Enter camera image, Escape leave setup (idle)
  camera image (2):   Enter or Escape back to the setup menu; C, V, D as in the setup menu
  calibration (11), validation (12):
                      Space accept the target, Backspace back one target,
                      Escape abort (result 27) and back to the setup menu
  drift correction (13):
                      Space accept, Escape abort (result 27)
  user menus (5-7):   1 to 9 select (reply 150, value B); 1 also opens the setup menu;
                      Escape idle
  recording (10, 14): Escape operator abort: user menu 1 when lock_record_exit = YES, else idle

TARGETS
  Calibration and validation show 3, 5 or 9 targets (calibration_points) one after another
  (reply 100 with x and y in display coordinates, reply 101 when hidden), the centre first, the
  outer ones at 10 % and 90 % of the display (display_coords, 0 0 1023 767 by default), and end
  with a result (reply 103, code 0 and a text). A target is accepted by accept_target_fixation, a
  forwarded Space, or after the simulated fixation time. Drift correction shows one target at
  drift_correction_targets (the display centre when none was given) and ends the same way.
)";
}

void Modes::header(HeaderState& h) const {
    if (calibrated_) {
        h.word14 |= state_calibrated;
    }
    if (tracker_.setup.heuristic_filter) {
        h.word14 |= state_heuristic_filter;
    }
    if (tracker_.setup.lock_record_exit) {
        h.word14 |= state_lock_record_exit;
    }
}

bool Modes::recording_or_playback() const {
    const Mode mode = tracker_.mode.current();
    return is_recording_mode(mode) || mode == Mode::playback;
}

// ---- Settling and the fixation timer ------------------------------------------------------------

std::optional<std::uint64_t> Modes::next_due_us() const {
    std::optional<std::uint64_t> due;
    if (tracker_.mode.changing()) {
        due = tracker_.mode.settles_at_ms() * 1000;
    }
    if (targets_ && targets_->accept_at) {
        due = std::min(due.value_or(*targets_->accept_at * 1000), *targets_->accept_at * 1000);
    }
    return due;
}

void Modes::run_due() {
    const std::uint64_t now = tracker_.clock.now_ms();
    if (tracker_.mode.changing() && now >= tracker_.mode.settles_at_ms()) {
        tracker_.mode.settle();
        mode_ready();
    }
    if (targets_ && targets_->visible && targets_->accept_at && now >= *targets_->accept_at) {
        targets_->accept_at.reset();
        tracker_.log("simulated fixation: target accepted");
        accept_target();
    }
}

void Modes::mode_ready() {
    // The first target when the new mode shows one, else a status notice.
    if (targets_ && is_target_mode(tracker_.mode.current()) && !targets_->visible) {
        show_target();
    } else {
        tracker_.outbox.status();
    }
}

void Modes::set_auto_accept_ms(std::uint32_t ms) {
    tracker_.options.auto_accept_ms = ms;
    if (target_visible()) {
        targets_->accept_at.reset();
        if (ms != 0) {
            targets_->accept_at = tracker_.clock.now_ms() + ms;
        }
    }
}

// ---- Activities and keys ------------------------------------------------------------------------

bool Modes::stop_activity() {
    if (!targets_) {
        return false;
    }
    abort_targets(false);
    return true;
}

void Modes::disconnected() {
    // The display computer is gone: idle, no target, no recording.
    const bool stopped = tracker_.stop_activity();
    if (stopped || tracker_.mode.current() != Mode::idle) {
        tracker_.mode.enter(Mode::idle);
    }
}

bool Modes::key(std::uint16_t code) {
    const int c = code < 128 ? std::tolower(code) : -1;
    const Mode mode = tracker_.mode.current();
    switch (mode) {
        case Mode::setup_menu:
        case Mode::camera_image:
            if (c == 'c') {
                begin_calibration(TargetKind::calibration, Mode::setup_menu);
            } else if (c == 'v') {
                begin_calibration(TargetKind::validation, Mode::setup_menu);
            } else if (c == 'd') {
                begin_targets(TargetKind::drift_correction,
                              {display_centre(tracker_.setup.display)}, Mode::setup_menu);
            } else if (code == keys::enter) {
                tracker_.mode.enter(mode == Mode::setup_menu ? Mode::camera_image
                                                             : Mode::setup_menu);
            } else if (code == keys::escape) {
                tracker_.mode.enter(mode == Mode::setup_menu ? Mode::idle : Mode::setup_menu);
            } else {
                return false;
            }
            return true;
        case Mode::calibration:
        case Mode::validation:
        case Mode::drift_correction:
            if (code == keys::space) {
                accept_target();
            } else if (code == keys::backspace) {
                previous_target();
            } else if (code == keys::escape && targets_) {
                const Mode back = targets_->return_mode;
                abort_targets(true);
                tracker_.mode.enter(back);
            } else {
                return false;
            }
            return true;
        case Mode::user_menu_1:
        case Mode::user_menu_2:
        case Mode::user_menu_3:
            if (c >= '1' && c <= '9') {
                ReplyOut selection;
                selection.subtype = reply_subtype::menu_selection;
                selection.value_b = static_cast<std::uint16_t>(c - '0');
                tracker_.outbox.to_followers(build_reply(selection));
                // Selection 1 takes the operator to the setup menu; the others stay in the menu
                // until the display computer decides what follows.
                if (c == '1') {
                    tracker_.mode.enter(Mode::setup_menu);
                }
            } else if (code == keys::escape) {
                tracker_.mode.enter(Mode::idle);
            } else {
                return false;
            }
            return true;
        default:
            return false;
    }
}

// ---- Targets ------------------------------------------------------------------------------------

void Modes::begin_calibration(TargetKind kind, Mode return_mode) {
    begin_targets(kind, calibration_targets(tracker_.setup.display, calibration_points_),
                  return_mode);
}

void Modes::begin_targets(TargetKind kind, std::vector<Point> points, Mode return_mode) {
    if (targets_) {
        return_mode = targets_->return_mode;  // a restart goes back where the first one would
        abort_targets(false);
    }
    TargetRun run;
    run.kind = kind;
    run.points = std::move(points);
    run.return_mode = return_mode;
    targets_ = std::move(run);
    tracker_.mode.enter(kind == TargetKind::calibration  ? Mode::calibration
                        : kind == TargetKind::validation ? Mode::validation
                                                         : Mode::drift_correction);
}

void Modes::show_target() {
    TargetRun& run = *targets_;
    const Point p = run.points[run.index];
    run.visible = true;
    if (tracker_.options.auto_accept_ms != 0) {
        run.accept_at = tracker_.clock.now_ms() + tracker_.options.auto_accept_ms;
    }
    ReplyOut shown;
    shown.subtype = reply_subtype::target_shown;
    shown.value_a = static_cast<std::uint16_t>(p.x);
    shown.value_b = static_cast<std::uint16_t>(p.y);
    tracker_.outbox.to_followers(build_reply(shown));
}

void Modes::hide_target() {
    ReplyOut hidden;
    hidden.subtype = reply_subtype::target_hidden;
    tracker_.outbox.to_followers(build_reply(hidden));
}

void Modes::accept_target() {
    if (!target_visible()) {
        return;
    }
    TargetRun& run = *targets_;
    run.visible = false;
    run.accept_at.reset();
    hide_target();
    ++run.index;
    if (run.index < run.points.size()) {
        show_target();
    } else {
        finish_targets();
    }
}

void Modes::previous_target() {
    if (!target_visible() || targets_->index == 0) {
        return;
    }
    targets_->visible = false;
    hide_target();
    --targets_->index;
    show_target();
}

void Modes::finish_targets() {
    const TargetRun run = *targets_;
    targets_.reset();
    const std::uint16_t code = next_result_.value_or(calibration_ok);
    next_result_.reset();
    const bool ok = code == calibration_ok;
    const std::string points = std::to_string(run.points.size()) + " points";
    std::string text;
    switch (run.kind) {
        case TargetKind::calibration:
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
    tracker_.outbox.to_followers(build_reply(result));
    tracker_.log(text);
    keep_result(run.kind, code, text);
    tracker_.mode.enter(run.return_mode);
}

void Modes::abort_targets(bool by_key) {
    const TargetRun run = *targets_;
    targets_.reset();
    if (run.visible) {
        hide_target();
    }
    if (by_key) {
        // Aborted at the keyboard: the display computer learns of it only through a result. A
        // command that ends the targets was sent by the display computer, which knows.
        ReplyOut result;
        result.subtype = reply_subtype::calibration_result;
        result.value_a = calibration_aborted;
        result.text = run.kind == TargetKind::drift_correction ? "drift correction aborted"
                                                               : "calibration aborted";
        tracker_.outbox.to_followers(build_reply(result));
        keep_result(run.kind, calibration_aborted, result.text);
    }
}

void Modes::keep_result(TargetKind kind, std::uint16_t code, const std::string& text) {
    last_result_ = Result{kind, tracker_.clock.time_ms(), code, text};
    tracker_.note(LogKind::event, "result " + std::to_string(code) + ": " + text);
}

// ---- The operator's screen ----------------------------------------------------------------------

bool Modes::operator_accept() {
    if (!target_visible()) {
        return false;
    }
    tracker_.log("the operator accepts the target");
    accept_target();
    return true;
}

void Modes::show(OperatorView& view) const {
    using nlohmann::json;
    auto kind_name = [](TargetKind kind) {
        return kind == TargetKind::calibration  ? "calibration"
               : kind == TargetKind::validation ? "validation"
                                                : "drift correction";
    };
    json targets = nullptr;
    if (targets_) {
        json points = json::array();
        for (const Point& p : targets_->points) {
            points.push_back({{"x", p.x}, {"y", p.y}});
        }
        json shown = nullptr;
        if (targets_->visible) {
            const Point& p = targets_->points[targets_->index];
            shown = {{"x", p.x}, {"y", p.y}};
        }
        targets = {{"kind", kind_name(targets_->kind)},
                   {"index", targets_->index},
                   {"points", std::move(points)},
                   {"shown", std::move(shown)}};
    }
    view.state["targets"] = std::move(targets);
    json result = nullptr;
    if (last_result_) {
        result = {{"kind", kind_name(last_result_->kind)},
                  {"time_ms", last_result_->time_ms},
                  {"code", last_result_->code},
                  {"text", last_result_->text}};
    }
    view.state["calibration"] = {{"calibrated", calibrated_},
                                 {"validated", validated_},
                                 {"points", calibration_points_},
                                 {"auto_accept_ms", tracker_.options.auto_accept_ms},
                                 {"last_result", std::move(result)}};
}

}  // namespace ocutrax_sim
