/*
 * Moves the tracker between its modes and runs the target sequences of calibration, validation and
 * drift correction. Commands and keys that start a run end in begin_targets, which stores it in
 * targets_ and enters the target mode; once that mode settles, run_due calls mode_ready, which
 * shows the first target. From then on try_accept polls the simulated gaze through check_at_us,
 * accept_target measures the error and moves on, and finish_targets grades the run, sends the
 * result and enters the return mode. An aborted run leaves through abort_targets instead.
 */
#include "features/modes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "operator_view.h"
#include "settings.h"
#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

const char* yes_no(bool value) {
    return value ? "YES" : "NO";
}

// ---- Argument forms -----------------------------------------------------------------------------

std::string read_drift_correction(Scanner& in, Command& c) {
    // The data may be left out, but once begun it has to parse to its end. The chain stops at the
    // first part that fails, since each test reads on from where the last one stopped.
    if (!in.at_end() && (!same_word(in.word(), "data") || !in.accept('=') ||
                         !read_numbers(in, 4, true, &c.numbers) || !in.at_end())) {
        return "data=a,b,c,d with four whole numbers";
    }
    return {};
}

// The fraction goes into numbers in thousandths; none given is the whole correction.
std::string read_fraction(Scanner& in, Command& c) {
    if (in.at_end()) {
        c.numbers = {1000};
        return {};
    }
    const std::string w = in.word();
    char* end = nullptr;
    const double fraction = std::strtod(w.c_str(), &end);
    // The range test is written as a negation so that nan, which strtod accepts and which fails
    // both comparisons, is refused too. The test on end refuses trailing letters, as in 0.5x. A
    // fraction of 0.25 is stored as 250.
    if (w.empty() || *end != '\0' || !(fraction >= 0.0 && fraction <= 1.0) || !in.at_end()) {
        return "a fraction from 0 to 1";
    }
    c.numbers = {std::lround(fraction * 1000.0)};
    return {};
}

std::string read_point(Scanner& in, Command& c) {
    // read_numbers has to succeed before the numbers are looked at. The range keeps each within
    // the signed 16 bits that the handler casts to.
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
    // Strict inequalities refuse a display without width or height. The loop then holds each edge
    // to 16 bits, so that 0 0 1023 767 passes and 0 0 40000 767 does not.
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
        !target_layout_of(static_cast<int>(c.numbers[0]))) {
        return "= 3, 5, 9 or 13";
    }
    return {};
}

std::string read_layout(Scanner& in, Command& c) {
    // Without the equals sign no word is read and the layout stays empty, which ends in the same
    // refusal as an unknown name. What is kept is the layout's point count, so this command and
    // calibration_points set one and the same value.
    const std::optional<TargetLayout> layout =
        in.accept('=') ? target_layout_named(in.word()) : std::nullopt;
    if (!layout || !in.at_end()) {
        return "= H3, HV5, HV9 or HV13";
    }
    c.numbers = {layout->points};
    return {};
}

std::string read_offset(Scanner& in, Command& c) {
    GazeOffset offset;
    if (!in.accept('=') || !read_gaze_offset(in.rest(), &offset)) {
        return "= DX DY, degrees from -10 to 10";
    }
    // In thousandths of a degree, as the numbers carry whole values.
    c.numbers = {std::lround(offset.x * 1000.0), std::lround(offset.y * 1000.0)};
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
        // Stopping comes before the new mode, so that a target on show is hidden and its run
        // dropped first. The mode is held by value, because the handler outlives the call that
        // made it.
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
            // The keys need no such test, as they start a run only from the setup menu or the
            // camera image.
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
            // Success here means only that the accept was noted; the target goes once the gaze has
            // held still on it.
            if (!target_visible()) {
                return CommandResult{command_wrong_mode, "no target is shown"};
            }
            ask_accept();
            return CommandResult{};
        });
    routes.command({"drift_correction_targets", "= X Y",
                    "where the next drift correction shows its target", read_point},
                   [this](const Command& c) {
                       // Stays set for later drift corrections as well, until another point
                       // replaces it.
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
                   [this](const Command& c) {
                       // A correction can be applied once. A new successful drift correction opens
                       // this again, and a successful calibration closes it by clearing drift_ok_.
                       if (!drift_ok_ || drift_applied_) {
                           return CommandResult{command_wrong_mode, "no drift correction to apply"};
                       }
                       return CommandResult{
                           command_ok,
                           apply_drift_correction(static_cast<double>(c.numbers[0]) / 1000.0)};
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
                       // Menu 1 is mode 5 and menu 3 is mode 7; read_menu has held the number to 1
                       // to 3, so the cast lands on a user menu.
                       tracker_.mode.enter(static_cast<Mode>(4 + c.numbers[0]));
                       return CommandResult{};
                   });
    auto set_display = [this](const Command& c) {
        // A run under way keeps the points it was started with, since begin_calibration lays them
        // out once; the new display counts for targets from the next run on.
        tracker_.setup.display = {
            static_cast<std::int16_t>(c.numbers[0]), static_cast<std::int16_t>(c.numbers[1]),
            static_cast<std::int16_t>(c.numbers[2]), static_cast<std::int16_t>(c.numbers[3])};
        return CommandResult{};
    };
    routes.command({"display_coords", "= L T R B",
                    "the subject display's coordinates (0 0 1023 767)", read_display},
                   set_display);
    routes.command({"screen_pixel_coords", "= L T R B", "the same as display_coords", read_display},
                   set_display);
    auto set_points = [this](const Command& c) {
        // Both commands pass only a count that has a layout, which lets the calibration_type read
        // dereference its lookup without a test.
        calibration_points_ = static_cast<int>(c.numbers[0]);
        return CommandResult{};
    };
    routes.command({"calibration_points", "= 3|5|9|13", "targets per calibration or validation (9)",
                    read_point_count},
                   set_points);
    routes.command({"calibration_type", "= H3|HV5|HV9|HV13",
                    "the target layout: 3, 5, 9 or 13 points (HV9)", read_layout},
                   set_points);
    routes.command(
        {"gaze_offset", "= DX DY",
         "simulated headset slip: the measured gaze lies DX DY degrees off (0 0)", read_offset},
        [this](const Command& c) {
            tracker_.setup.gaze_offset = {static_cast<double>(c.numbers[0]) / 1000.0,
                                          static_cast<double>(c.numbers[1]) / 1000.0};
            return CommandResult{};
        });
    routes.command(
        {"auto_accept", "= MS", "accept each target once the gaze held still on it MS (0: off)",
         form::milliseconds},
        [this](const Command& c) {
            // Goes through the method, not straight into the options, so that a target already on
            // show is looked at again with the new time.
            set_auto_accept_ms(static_cast<std::uint32_t>(c.numbers[0]));
            return CommandResult{};
        });
    routes.command(
        {"settle_time", "= MS", "how long a mode change keeps the mode-change flag raised (30)",
         form::milliseconds},
        [this](const Command& c) {
            tracker_.options.settle_ms = static_cast<std::uint32_t>(c.numbers[0]);
            return CommandResult{};
        });

    // The reads capture this reference, which stands for the tracker's own setup and not for a
    // copy, so they give the settings of the moment, also after this function has returned.
    const Setup& setup = tracker_.setup;
    routes.variable("mode",
                    [this] { return std::to_string(static_cast<int>(tracker_.mode.current())); });
    auto display = [&setup] {
        return std::to_string(setup.display.left) + " " + std::to_string(setup.display.top) + " " +
               std::to_string(setup.display.right) + " " + std::to_string(setup.display.bottom);
    };
    routes.variable("display_coords", display);
    routes.variable("screen_pixel_coords", display);
    routes.variable("calibration_points", [this] { return std::to_string(calibration_points_); });
    routes.variable("calibration_type",
                    [this] { return std::string(target_layout_of(calibration_points_)->name); });
    routes.variable("gaze_offset", [&setup] { return degrees_text(setup.gaze_offset); });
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

USER MENUS AND THE ABORTED TRIAL
  The display computer's start_recording locks the record exit, so an operator's abort (Escape,
  the console's abort) shows user menu 1 and the display computer's record-abort menu takes
  over: it hides its subject display, forwards its keys to the tracker and waits for a
  selection (reply 150). Selections 2 and 3 (a key at either keyboard, or the console's
  menu N) end it with its codes 1 and 2, selection 4 with 3 and the tracker idle; selection 1
  opens the setup menu for a new calibration (the display computer shows its targets and the
  camera image meanwhile), and once setup is left (idle) the display computer shows user
  menu 1 again (display_user_menu 1).

TARGETS
  Calibration and validation show their targets one after another (reply 100 with x and y in
  display coordinates, reply 101 when hidden), the centre first, laid over the display
  coordinates (display_coords or screen_pixel_coords, 0 0 1023 767 by default) by the layout
  (calibration_type, or calibration_points with its count): H3 the centre and the horizontal
  ends; HV5 a cross; HV9 a 3 x 3 grid (the default); HV13 the grid and four points between
  the centre and the corners. The outer points sit at 10 % and 90 % of the display, the four
  extra ones at 30 % and 70 %. Drift correction shows one target at drift_correction_targets
  (the display centre when none was given).

  The simulated subject looks at each target as it appears: a saccade after a latency of
  about 200 ms, often a small corrective one, then a steady fixation with drift,
  microsaccades, noise and now and then a blink (the fixation eye profile, sampled at 500 Hz,
  both eyes or the one the recording settings follow). A target is accepted once the gaze has
  held still on it: for the auto_accept time (--auto-accept-ms) on its own, or, when that is
  0, for 100 ms after an accept (a forwarded Space, the operator's Space, or
  accept_target_fixation), which waits until then. Backspace measures the previous target
  again.

  Each run ends with a result (reply 103) whose text gives each eye's error at the targets
  in degrees, from the fixations the tracker measured, and a grade:
    calibration H3|HV5|HV9|HV13 GRADE: eye 0 avg A max W, eye 1 avg A max W deg
    validation H3|HV5|HV9|HV13 GRADE: eye 0 avg A max W, eye 1 avg A max W deg
    drift correction GRADE: eye 0 offset DX DY, eye 1 offset DX DY deg
  A calibration's errors are what its mapping leaves once it has taken in each eye's mean
  error; a validation's and a drift correction's are as measured. GOOD: average below 0.5 and
  worst below 1.0 degree; FAIR: average below 1.0 and worst below 1.5; POOR otherwise. A drift
  correction is GOOD below 1.0 degree of offset, FAIR below 2.0, else POOR. GOOD and FAIR give
  code 0, POOR code 2 (calibrated, validated and the drift correction to apply stay unset).
  Escape aborts with code 27.

  Headset slip: gaze_offset = DX DY (--gaze-offset, the console's gaze-offset) makes the
  measured gaze lie DX DY degrees off where the eyes look, in targets, samples and events. A
  drift correction measures it; apply_last_drift_correction [F] takes F (1 by default) of
  the offset it measured off each eye's samples from then on; a successful calibration takes
  the slip into its new mapping, so offset and corrections are 0 again.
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
    // The earlier of two times, in microseconds: the end of a settling mode change and the next
    // look at the gaze. With settling at 1030 ms and a check at 1005000, the answer is 1005000;
    // with only the check pending, value_or makes min compare it with itself.
    std::optional<std::uint64_t> due;
    if (tracker_.mode.changing()) {
        due = tracker_.mode.settles_at_ms() * 1000;
    }
    if (targets_ && targets_->check_at_us) {
        due = std::min(due.value_or(*targets_->check_at_us), *targets_->check_at_us);
    }
    return due;
}

void Modes::run_due() {
    const std::uint64_t now = tracker_.clock.now_ms();
    // Settling comes first, as it may show a target whose first check is due at once and can then
    // run in this same pass.
    if (tracker_.mode.changing() && now >= tracker_.mode.settles_at_ms()) {
        tracker_.mode.settle();
        mode_ready();
    }
    if (targets_ && targets_->visible && targets_->check_at_us &&
        tracker_.clock.now_us() >= *targets_->check_at_us) {
        // Cleared before the attempt, not after, because try_accept may set the time of the next
        // look, for this target or the one that follows.
        targets_->check_at_us.reset();
        try_accept();
    }
}

// A run has no visible target until its mode change has settled; accepts asked for in that time
// have no effect, since they test target_visible() first.
void Modes::mode_ready() {
    // The first target when the new mode shows one, else a status notice.
    if (targets_ && is_target_mode(tracker_.mode.current()) && !targets_->visible) {
        show_target();
    } else {
        tracker_.outbox.status();
    }
}

std::uint32_t Modes::fixation_window_ms() const {
    // An operator's accept takes a tenth of a second of still gaze.
    return tracker_.options.auto_accept_ms != 0 ? tracker_.options.auto_accept_ms : 100;
}

// The time also changes what a pending accept waits for: set to 0 with an accept asked, polling
// goes on with the 100 ms window; set to 0 without one, it ends until an accept comes.
void Modes::set_auto_accept_ms(std::uint32_t ms) {
    tracker_.options.auto_accept_ms = ms;
    if (target_visible()) {
        // Looked at again with the new time (or, when off, only once an accept is asked for).
        targets_->check_at_us.reset();
        if (ms != 0 || targets_->accept_asked) {
            targets_->check_at_us = tracker_.clock.now_us();
        }
    }
}

// ---- Activities and keys ------------------------------------------------------------------------

bool Modes::stop_activity() {
    if (!targets_) {
        return false;
    }
    // No result goes out for a run ended this way, and the mode is left to the caller.
    abort_targets(false);
    return true;
}

void Modes::disconnected() {
    // The display computer is gone: idle, no target, no recording.
    const bool stopped = tracker_.stop_activity();
    // An idle tracker with nothing to stop is left as it is, which spares it a mode change with
    // its flag and notice.
    if (stopped || tracker_.mode.current() != Mode::idle) {
        tracker_.mode.enter(Mode::idle);
    }
}

// True means that the key belongs to the mode's map, not that it changed something: Space with no
// target on show still counts as taken.
bool Modes::key(std::uint16_t code) {
    // Letters match in either case. Codes from 128 up become -1, which matches no character below
    // and keeps them out of tolower, whose argument has to fit an unsigned char or be EOF.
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
                ask_accept();
            } else if (code == keys::backspace) {
                previous_target();
            } else if (code == keys::escape && targets_) {
                // Copied first, because abort_targets empties targets_.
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
            // The character '3' gives selection 3. The returned flag needs no test, since the
            // digit and the mode already meet what choose_menu_item asks for.
            if (c >= '1' && c <= '9') {
                choose_menu_item(c - '0');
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

// Only prepares the run and enters its mode; no target is shown yet. The points must not be empty,
// as show_target takes the first one without a test.
void Modes::begin_targets(TargetKind kind, std::vector<Point> points, Mode return_mode) {
    // A validation started by command during a calibration that came from idle is handed the setup
    // menu as its return mode, because the current mode is no longer idle. The old run's value
    // takes its place, so the validation ends in idle too.
    if (targets_) {
        return_mode = targets_->return_mode;  // a restart goes back where the first one would
        abort_targets(false);
    }
    TargetRun run;
    run.kind = kind;
    run.points = std::move(points);
    run.return_mode = return_mode;
    // Each run's eyes follow their own seed, made from the recordings' one, so that a session
    // repeats run for run.
    ++runs_;
    // The count was raised just before, so a run with runs_ at 1 adds 7919 to the seed and the
    // next one adds 15838. A restarted run counts as a new one and gets its own seed.
    run.gaze = std::make_unique<TargetGaze>(tracker_.options.recording.eye_seed + 7919u * runs_,
                                            tracker_.setup.display, tracker_.setup.tracked_eye,
                                            tracker_.clock.now_us());
    // Stored before the mode changes, so that mode_ready finds the run when the mode has settled.
    targets_ = std::move(run);
    tracker_.mode.enter(kind == TargetKind::calibration  ? Mode::calibration
                        : kind == TargetKind::validation ? Mode::validation
                                                         : Mode::drift_correction);
}

// Brings the simulated eyes up to the present, so it comes before a new target or a test for
// stillness. The shift is taken from the setup at each call, which lets a setting changed during a
// run count from the next call on.
void Modes::advance_gaze() {
    const GazeOffset shift[2] = {measured_shift(tracker_.setup, 0),
                                 measured_shift(tracker_.setup, 1)};
    targets_->gaze->advance_to(tracker_.clock.now_us(), shift);
}

void Modes::show_target() {
    TargetRun& run = *targets_;
    const Point p = run.points[run.index];
    // The eyes are brought up to date while they still look at the old place; only then are they
    // given the new target.
    advance_gaze();
    run.gaze->show(p);
    run.visible = true;
    run.accept_asked = false;
    run.check_at_us.reset();
    // With auto accept the first look is due at once and try_accept then keeps itself going;
    // without it nothing is scheduled until an accept is asked for.
    if (tracker_.options.auto_accept_ms != 0) {
        run.check_at_us = tracker_.clock.now_us();
    }
    ReplyOut shown;
    shown.subtype = reply_subtype::target_shown;
    // The reply's fields are unsigned, so a negative coordinate travels as its 16-bit two's
    // complement: -5 goes out as 65531.
    shown.value_a = static_cast<std::uint16_t>(p.x);
    shown.value_b = static_cast<std::uint16_t>(p.y);
    tracker_.outbox.to_followers(build_reply(shown));
}

// Only tells the followers. Clearing the visible flag is the caller's part, which accept_target
// and previous_target do before the call.
void Modes::hide_target() {
    ReplyOut hidden;
    hidden.subtype = reply_subtype::target_hidden;
    tracker_.outbox.to_followers(build_reply(hidden));
}

void Modes::ask_accept() {
    if (!target_visible()) {
        return;
    }
    // The flag stays up until another target is shown or the run ends, so one accept is enough
    // even when the eyes are still moving.
    targets_->accept_asked = true;
    try_accept();
}

// Needs a run with a visible target. When the gaze is not yet still, the next look is set 10 ms
// ahead and run_due calls back here, so a blink delays the accept but does not cancel it.
void Modes::try_accept() {
    TargetRun& run = *targets_;
    advance_gaze();
    if (run.gaze->stable(fixation_window_ms())) {
        if (!run.accept_asked) {
            tracker_.log("simulated fixation: target accepted");
        }
        accept_target();
        return;
    }
    // Looked at again a little later: the eyes are still on their way, or blinking.
    run.check_at_us = tracker_.clock.now_us() + 10'000;
}

void Modes::accept_target() {
    if (!target_visible()) {
        return;
    }
    TargetRun& run = *targets_;
    // Measured over the same window that was just found still, and before the next target draws
    // the eyes away. Each accept adds one entry, so errors holds as many entries as index counts
    // finished targets.
    run.errors.push_back(run.gaze->error(fixation_window_ms()));
    run.visible = false;
    run.check_at_us.reset();
    hide_target();
    // With nine points, index 8 is the last target: it becomes 9, which is no longer below the
    // size, and the run finishes. Before that, the next target follows at once, with no mode
    // change to settle.
    ++run.index;
    if (run.index < run.points.size()) {
        show_target();
    } else {
        finish_targets();
    }
}

void Modes::previous_target() {
    // From the first target there is nothing to go back to. From index 3 with three errors kept,
    // the run returns to index 2 with two, which keeps the errors in step with the index.
    if (!target_visible() || targets_->index == 0) {
        return;
    }
    targets_->visible = false;
    hide_target();
    --targets_->index;
    targets_->errors.pop_back();  // that target is measured again
    show_target();
}

void Modes::finish_targets() {
    // The run is taken out and targets_ then emptied explicitly, since moving from an optional's
    // value leaves it engaged. The mode entered at the end finds no run.
    const TargetRun run = std::move(*targets_);
    targets_.reset();
    const RunKind kind = run.kind == TargetKind::calibration  ? RunKind::calibration
                         : run.kind == TargetKind::validation ? RunKind::validation
                                                              : RunKind::drift_correction;
    // A drift correction has one point, which is no layout's count, so it takes the empty name.
    const std::string_view layout =
        target_layout_of(static_cast<int>(run.points.size())).value_or(TargetLayout{"", 0}).name;
    const RunResult result = summarise_run(kind, layout, run.errors);
    std::uint16_t code = result.grade == Grade::poor ? calibration_poor : calibration_ok;
    // A result asked for in advance replaces the code once, and the calibrated, validated and
    // drift flags follow it. The text still gives the measured errors and grade.
    if (next_result_) {
        tracker_.log("result " + std::to_string(code) + " replaced by the one asked for, " +
                     std::to_string(*next_result_));
        code = *next_result_;
        next_result_.reset();
    }
    const bool ok = code == calibration_ok;
    Setup& setup = tracker_.setup;
    switch (run.kind) {
        case TargetKind::calibration:
            // A failed calibration also takes back an earlier success, but leaves the offset and
            // the corrections in force.
            calibrated_ = ok;
            if (ok) {
                // The new mapping takes the headset as it sits now: nothing is off any more.
                setup.gaze_offset = {};
                setup.drift_correction[0] = setup.drift_correction[1] = {};
                drift_ok_ = false;
            }
            break;
        case TargetKind::validation:
            validated_ = ok;
            break;
        case TargetKind::drift_correction:
            // The measured offsets are stored even when the run fails; drift_ok_ is what keeps
            // them from being applied. An untracked eye gets zero.
            drift_ok_ = ok;
            drift_applied_ = false;
            for (int e = 0; e < 2; ++e) {
                last_drift_[e] = result.eye[e].tracked ? result.eye[e].mean : GazeOffset{};
            }
            break;
    }
    ReplyOut reply;
    reply.subtype = reply_subtype::calibration_result;
    reply.value_a = code;
    reply.text = result.text;
    tracker_.outbox.to_followers(build_reply(reply));
    tracker_.log(result.text);
    keep_result(run.kind, code, result.text);
    // Comes last, so the result is sent ahead of the status notice that ends the mode change.
    tracker_.mode.enter(run.return_mode);
}

std::string Modes::apply_drift_correction(double fraction) {
    Setup& setup = tracker_.setup;
    std::string applied;
    for (int e = 0; e < 2; ++e) {
        if (!setup.tracked_eye[e]) {
            continue;
        }
        // Added to what earlier corrections left, not put in its place. With a measured 2.0
        // degrees and a fraction of 0.25, half a degree is added; the remaining 1.5 cannot be
        // applied by a second command, because drift_applied_ refuses it.
        const GazeOffset taken{last_drift_[e].x * fraction, last_drift_[e].y * fraction};
        setup.drift_correction[e].x += taken.x;
        setup.drift_correction[e].y += taken.y;
        applied += (applied.empty() ? "" : ", ") + std::string("eye ") + std::to_string(e) + " " +
                   degrees_text(taken);
    }
    drift_applied_ = true;
    const std::string text = "drift correction applied: " + applied + " deg";
    tracker_.log(text);
    return text;
}

// Needs a run in targets_, which is empty afterwards. The mode is left to the caller, who has to
// read return_mode beforehand if it is wanted.
void Modes::abort_targets(bool by_key) {
    const TargetRun run = std::move(*targets_);
    targets_.reset();
    // A run aborted while its mode is still settling has shown nothing yet, so nothing is reported
    // hidden.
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

bool Modes::choose_menu_item(int n) {
    const Mode mode = tracker_.mode.current();
    if (n < 1 || n > 9 ||
        (mode != Mode::user_menu_1 && mode != Mode::user_menu_2 && mode != Mode::user_menu_3)) {
        return false;
    }
    tracker_.log("the operator chooses selection " + std::to_string(n) + " of the user menu");
    ReplyOut selection;
    selection.subtype = reply_subtype::menu_selection;
    selection.value_b = static_cast<std::uint16_t>(n);
    tracker_.outbox.to_followers(build_reply(selection));
    // Selection 1 takes the operator to the setup menu; the others stay in the menu until the
    // display computer decides what follows.
    if (n == 1) {
        tracker_.mode.enter(Mode::setup_menu);
    }
    return true;
}

// True means that a target was on show, not that it has been accepted already.
bool Modes::operator_accept() {
    if (!target_visible()) {
        return false;
    }
    // As the accept key: taken once the gaze holds still on the target.
    tracker_.log("the operator accepts the target");
    ask_accept();
    return true;
}

void Modes::show(OperatorView& view) const {
    using nlohmann::json;
    auto kind_name = [](TargetKind kind) {
        return kind == TargetKind::calibration  ? "calibration"
               : kind == TargetKind::validation ? "validation"
                                                : "drift correction";
    };
    // Stays JSON null without a run, as the last result does when there is none, so the view has
    // the same keys either way.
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
