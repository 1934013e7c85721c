/*
 * Turns simulated eyes, button presses, input changes and messages into timed samples and events
 * for the data file, the live link and a spool kept for playback. start copies the settings into a
 * Run, and run_ being set is what the other methods take as recording. make_due_samples brings the
 * data up to the present; what is meant for the link gathers in live_ until send_live packs and
 * empties it. finish makes the last samples, closes the open eye phase and the blocks, and hands
 * the spool over as last_recording. Changing the mode is left to the callers of finish.
 */
#include "features/recording.h"

#include <algorithm>
#include <cstdlib>

#include "operator_view.h"
#include "settings.h"
#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

// Without link data a recording still makes its samples for the file, but in larger steps.
constexpr std::uint64_t file_only_step_us = 20'000;

const char* yes_no(bool value) {
    return value ? "YES" : "NO";
}

// Returns an empty string when the text fits, else the expected form. For example "break data =
// 1,1,0,1," sets c.flag and leaves 1, 1, 0, 1 in c.numbers, while a flag of 2 passes read_numbers
// and is refused by the loop at the end.
std::string read_recording_flags(Scanner& in, Command& c) {
    const char* expected = "[break] data = f,f,f,f with four flags 0 or 1";
    std::string w = in.word();
    if (same_word(w, "break")) {
        c.flag = true;
        w = in.word();
    }
    // The display computer's library lays its four flags out in a fixed-width text that ends in
    // a comma ("data =  1,1,1,1, "), so one trailing comma is taken.
    if (!same_word(w, "data") || !in.accept('=') || !read_numbers(in, 4, true, &c.numbers) ||
        (in.accept(','), !in.at_end())) {
        return expected;
    }
    for (const long f : c.numbers) {
        if (f != 0 && f != 1) {
            return expected;
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<Feature> make_recording(Tracker& tracker) {
    return std::make_unique<Recording>(tracker, tracker.options.recording);
}

// ---- Commands and reads -------------------------------------------------------------------------

void Recording::routes(Routes& routes) {
    routes.command(
        {"start_recording", "[break] data = a,b,c,d",
         "record; a,b: samples, events to the file; c,d: samples, events over the "
         "link (mode 14, or 10 when c and d are 0)",
         read_recording_flags},
        [this](const Command& c) {
            if (is_target_mode(tracker_.mode.current())) {
                return CommandResult{command_wrong_mode, "finish or abort the targets first"};
            }
            // Must come before start, which replaces run_ outright: a run still in place there
            // would lose its block ends and never become last_recording.
            tracker_.stop_activity();
            start(c.numbers);
            return CommandResult{};
        });
    for (const CommandWord& word : recording_setting_words()) {
        // Used from the next recording on, so none may change while one runs or plays back.
        routes.command(word, [this](const Command& c) {
            if (run_ || tracker_.mode.current() == Mode::playback) {
                return CommandResult{command_wrong_mode, "stop recording or playback first"};
            }
            apply_recording_setting(c, &settings_);
            // The command may have changed active_eye or binocular, from which the tracked eyes in
            // the shared setup are derived.
            publish_tracked_eyes();
            return CommandResult{};
        });
    }
    routes.variable("recording", [this] { return std::string(yes_no(run_.has_value())); });
    routes.variable("sample_rate", [this] { return std::to_string(settings_.sample_rate); });
    routes.variable("binocular_enabled",
                    [this] { return std::string(yes_no(settings_.binocular)); });
    routes.variable("active_eye", [this] { return std::to_string(settings_.active_eye); });
    routes.variable("link_sample_data",
                    [this] { return sample_group_names(settings_.sample_groups); });
    routes.variable("link_event_filter",
                    [this] { return event_class_names(settings_.event_classes); });
    routes.variable("button_schedule", [this] {
        return std::to_string(settings_.button_period_ms) + " " +
               std::to_string(settings_.scheduled_button);
    });
    routes.variable("eye_seed", [this] { return std::to_string(settings_.eye_seed); });
    routes.variable("eye_profile", [this] { return eye_profile_name(settings_.eye_profile); });
}

std::string_view Recording::manual() const {
    return R"(RECORDING
  start_recording [break] data = a,b,c,d records: a samples and b events (with buttons and
  input) to the data file, c samples and d events over the link (mode 14; mode 10 when c and d
  are 0). It ends with set_idle_mode, a new activity, the display computer's disconnect or the
  operator's abort (Escape, or the console's abort). The recording settings (sample_rate and
  the others under COMMANDS) are refused (code 3) while recording or playing back.

  The simulated eyes move as a subject's do in one of four tasks (--eye-profile, eye_profile,
  the console's eye-profile; from the next recording on):
    scene     free viewing of a picture (the default): fixations ~330 ms on average, saccades
              ~4 deg, ~17 blinks a minute
    reading   silent reading of lines of text: fixations ~225-250 ms, saccades ~2 deg to the
              right along the line, a few regressions, return sweeps to the next line, ~4.5
              blinks a minute
    search    visual search through items 2.6 deg apart: fixations ~275 ms, saccades ~3 deg,
              ~10 blinks a minute
    fixation  steady fixation on the display's centre: only microsaccades, drift and blinks
              (~12 a minute) move the eyes
  In every profile fixation durations are right-skewed (ex-Gaussian) with a tail past 600 ms;
  saccade amplitudes right-skewed (gamma, mode 2-4 deg), slightly short of their target and
  corrected by a small saccade when off by 0.5 deg or more; durations follow the main sequence
  (21 ms + 2.2 ms per degree) with 10 % scatter, the velocity peaking before the middle of
  long saccades, and about half end in a glissade. Fixations drift (a random walk), hold
  microsaccades (1-2 a second) and coloured noise (about 0.01 deg sample to sample) whose size
  varies between fixations. Blinks (no gaze, pupil 0) last ~100-400 ms (log-normal around
  150 ms) and often carry a gaze shift. The pupils vary slowly around 1100 area units. Eye 1
  looks 6 pixels right of eye 0. The display (display_coords) spans 40 degrees across. The
  figures and their sources are in the simulator's manual (sim/README.md); the benchmark
  bench_eye_statistics prints them beside what the eyes do. One seed (eye_seed), rate and
  profile always give the same samples and events, whenever the recording starts.

  While samples or events go over the link the tracker sends them in data packets to the
  display computer and the broadcast listeners as soon as they are due (see DATA PACKETS).
  Messages received while recording, button presses and releases and input port changes are
  events among them.

  Event classes (link_event_filter): fixation, update, saccade, blink, message, button, input.
  Sample groups (link_sample_data): raw, ref, gaze, resolution, pupil, status, input, buttons
  (the default), extra, skip.
)";
}

std::string_view Recording::wire_manual() const {
    // The text repeats figures set in code, such as the 3200 pixel limit from start and the
    // whole-pixel gaze on every fourth event from record_eye_event. A change to one needs the same
    // change here.
    return R"(DATA PACKETS
  While samples or events go over the link the tracker sends data packets (type 4) to the
  display computer and the broadcast listeners, as soon as samples are due: one packet a sample
  at 250 to 1000 Hz, two samples a packet at 2000 Hz, several items a packet when it is late, at
  most 580 bytes. A data packet carries its number at offset 4 (one more per data packet,
  across recordings and playbacks), the time it was sent at 8, the item area's length at 20,
  extra header bytes at 22 (6 on every 32nd packet, else 0), the packet's last sample at 26
  (offset in the item area) and 28 (length with its item header; 0 without a sample), the
  position prescaler at 30 (10: gaze and resolution are pixels x 10; 1 on a display reaching
  beyond 3200 pixels), the velocity prescaler 10 at 32 (deg/s x 10), 1 at 34, the eye word at
  36 (bit 15 eye 0, bit 14 eye 1) and the rate at 38; the items from 44 plus the extra bytes.

  Items, in time order:
  - sample block start (15: '!' start, 'A' rate x 6553, '0' and 'Q' the prescalers, 0xB4 the
    sample data flags: eye bits and the groups sent, 'K' mode data) and event block start (17:
    '!', 0xB4 event data flags 0x3F, 'U' event type flags: the classes of link_event_filter, eye
    0 in bit 14, eye 1 in bit 15, 'K', '0', 'Q') first; their ends (16, 18: 'A' end time) last.
    Mode data: bits 8-11 tracking mode 1, bits 4-7 heuristic filter (1 on), bits 0-3 the eyes
    (1 eye 0, 2 eye 1, 3 both).
  - samples, dated in whole ms (at 2000 Hz two share each ms): flags word (bit 0, eye bits 15
    and 14, the groups), a whole 32-bit time (bit 13) for the first and the last (newest)
    sample of a packet and after a step over 255 ms, else an 8-bit step from the sample before
    (in packets of three or more samples: after a late wake, and in playbacks), then the
    groups of link_sample_data: raw (pupil in camera units), ref (angle from the display
    centre, 0.1 deg), gaze (pixels x prescaler), resolution (pixels per degree x prescaler),
    pupil (0 while the eye is closed; gaze, raw and ref are then 0x8000), status (0x0001 eye 0
    missing, 0x0002 eye 1 missing), input, buttons, extra (on every 16th sample: kind byte
    0x13 and three values: the time's low 15 bits, velocity in deg/s x 10, status), skip (skip
    lists on every 12th and 20th sample).
  - eye events per eye (header bit 15 eye 0, bit 14 eye 1): 3/4 blink, 5/6 saccade,
    7/8 fixation, 9 fixation update (every 200 ms of a fixation). All carry '!' start and
    status 0xB4 (a blink's missing-eye bit, else 0); ends and updates 'A' end (and are dated
    by it). Fixation and saccade starts add start gaze, ref ')', pupil '0', velocity '3' and
    resolution '+'; their ends repeat these and add end and average gaze, ref 'I' 'i', pupil
    'Q' 'r', velocity 'S' 's', 0x93 peak velocity and resolution 'K'. Updates carry start, end
    and average gaze, pupil 'r', velocity 's' and 0x93. Gaze goes in whole pixels with '(' 'H'
    'h' on every fourth event, else x 10 with '*' 'J' 'j'; velocities are deg/s x 10.
  - messages received while recording (24: '!' time, '^' count and text), buttons (25: '!',
    'V' the button state word, 'W' the button), input changes (28: '!', 'U' the port).
)";
}

void Recording::header(HeaderState& h) const {
    if (!run_) {
        return;
    }
    h.word14 |= state_recording;
    // Only the third and fourth flags, samples and events over the link, have bits of their own
    // here; a recording to the file alone shows just state_recording.
    if (run_->flags.size() == 4) {
        if (run_->flags[2] != 0) {
            h.word14 |= state_link_samples;
        }
        if (run_->flags[3] != 0) {
            h.word14 |= state_link_events;
        }
    }
}

// Checks the whole set first and changes nothing when it is refused. A run in progress keeps the
// rate, eyes, groups, classes and button schedule that start copied into it, so new values reach
// the data with the next recording.
bool Recording::set_settings(const RecordingSettings& settings) {
    if (!valid_recording_settings(settings)) {
        return false;
    }
    settings_ = settings;
    publish_tracked_eyes();
    return true;
}

void Recording::publish_tracked_eyes() {
    // With binocular off and active_eye 1 this gives false for eye 0 and true for eye 1; with
    // binocular on both are true whatever active_eye holds. start derives the recorded eyes by the
    // same rule.
    tracker_.setup.tracked_eye[0] = settings_.binocular || settings_.active_eye == 0;
    tracker_.setup.tracked_eye[1] = settings_.binocular || settings_.active_eye == 1;
}

// ---- Starting and ending ------------------------------------------------------------------------

void Recording::start(const std::vector<long>& flags) {
    const Clock& clock = tracker_.clock;
    const DisplayRect& display = tracker_.setup.display;
    // Filled apart and moved into run_ only when complete, so that no method testing run_ meets a
    // half-built recording.
    Run r;
    r.start_ms = clock.now_ms();
    // Origin of the sample schedule: sample n is due at start_us + n * period_us. The button
    // schedule and the block start use start_ms instead.
    r.start_us = clock.now_us();
    r.flags = flags;
    // A list of any length but four turns all four outputs off instead of being indexed past its
    // end.
    r.file_samples = flags.size() == 4 && flags[0] != 0;
    r.file_events = flags.size() == 4 && flags[1] != 0;
    r.link_samples = flags.size() == 4 && flags[2] != 0;
    r.link_events = flags.size() == 4 && flags[3] != 0;
    StreamFormat& f = r.format;
    f.rate = settings_.sample_rate;
    f.eye[0] = settings_.binocular || settings_.active_eye == 0;
    f.eye[1] = settings_.binocular || settings_.active_eye == 1;
    f.sample_groups = settings_.sample_groups;
    f.event_classes = settings_.event_classes;
    f.centre = display_centre(display);
    // Gaze goes as pixels times the prescaler in 16 bits: a display too large for tenths of a
    // pixel gets whole pixels.
    const int extent = std::max({std::abs(int{display.left}), std::abs(int{display.right}),
                                 std::abs(int{display.top}), std::abs(int{display.bottom})});
    // The largest absolute edge decides: 1920 gives 19200 and keeps tenths, 3200 gives exactly
    // 32000 and still does, 3840 would give 38400, beyond a signed 16-bit value, and so gets whole
    // pixels.
    f.position_prescaler = extent * 10 <= 32000 ? 10 : 1;
    // Mode data: bits 8 to 11 the tracking mode (1, pupil and corneal reflection), 4 to 7 the
    // heuristic filter, 0 to 3 the eyes (1 eye 0, 2 eye 1, 3 both).
    f.mode_data =
        static_cast<std::uint16_t>(0x0100 | (tracker_.setup.heuristic_filter ? 0x0010 : 0) |
                                   (f.eye[0] ? 1 : 0) | (f.eye[1] ? 2 : 0));
    // Whole microseconds between samples: 4000 at 250 Hz, 1000 at 1000 Hz, 500 at 2000 Hz.
    r.period_us = 1'000'000 / f.rate;
    r.eyes = std::make_unique<EyeModel>(settings_.eye_seed, f.rate, display, f.eye[0], f.eye[1],
                                        settings_.eye_profile);
    // The eye model's own scale is used for the format and the files alike, and shift_to_measured
    // turns degrees into pixels with it, so the shift fits the gaze the model makes.
    f.pixels_per_degree = r.eyes->pixels_per_degree();
    tracker_.files.set_pixels_per_degree(f.pixels_per_degree);
    r.button_period_ms = settings_.button_period_ms;
    r.scheduled_button = settings_.scheduled_button;
    // The first press falls one full period after the start: with a period of 1000 ms and a start
    // at 5000, at 6000. A period of 0 means no schedule, which make_due_samples tests before it
    // looks at this time.
    r.next_button_ms = r.start_ms + r.button_period_ms;
    live_.clear();
    r.items = std::make_shared<ItemSpool>();
    std::string error;
    const auto directory = tracker_.files.directory(&error);
    // Failing here costs only the playback; the recording goes on for the file and the link. The
    // directory is tested first, so open is not tried with an empty path.
    if (directory.empty() || !r.items->open(directory, &error)) {
        tracker_.log("this recording cannot be played back: " + error);
    }
    run_ = std::move(r);
    // The files learn of the start and the format before make_due_samples below hands them a
    // sample.
    tracker_.files.recording_started(static_cast<std::uint32_t>(run_->start_ms), flags);
    tracker_.files.recording_format(f.rate, f.eye[0], f.eye[1]);
    const bool link = run_->link_samples || run_->link_events;
    tracker_.mode.enter(link ? Mode::recording : Mode::recording_file_only);
    // Sample 0 is due at start_us itself, so at least one sample is made here, and send_live then
    // sends the block starts with it when the link is on.
    make_due_samples();
    send_live(false);
}

// Needs run_ to be set, which stop_activity checks. Samples due up to now come first, so that the
// closing events follow the data they end.
void Recording::finish() {
    make_due_samples();
    Run& r = *run_;
    // A button the schedule holds is let go, and the phase the eyes are in ends with the last
    // sample.
    if (r.button_down) {
        // The release happens while run_ is still set, because tracker_event drops whatever
        // reaches it without a run.
        tracker_.change_button(r.scheduled_button, false, tracker_.clock.time_ms());
        r.button_down = false;
    }
    eye_events_.clear();
    r.eyes->finish(&eye_events_);
    // No new sample goes with the closing events, hence no frame to move; the events still need
    // the shift to agree with those recorded earlier.
    shift_to_measured(nullptr, &eye_events_);
    for (const EyeEvent& ev : eye_events_) {
        record_eye_event(ev);
    }
    // Comes after the last events, as it sends what is left in live_ and then the block ends.
    send_live(true);
    FinishedRecording done;
    done.start_ms = r.start_ms;
    done.end_ms = tracker_.clock.now_ms();
    // Data asked for by either destination is offered to playback: flags 1,0,0,1 record samples to
    // the file and events over the link, and both are played back.
    done.samples = r.file_samples || r.link_samples;
    done.events = r.file_events || r.link_events;
    done.format = r.format;
    r.items->finish();
    if (!r.items->error().empty()) {
        tracker_.log("the playback of this recording will stop short: its items " +
                     r.items->error());
    }
    // The spool is moved out only after its finish and the error check, and r is not used after
    // this point since run_ is reset below.
    done.items = std::move(r.items);
    tracker_.files.recording_ended(static_cast<std::uint32_t>(done.end_ms));
    tracker_.last_recording = std::move(done);
    run_.reset();
    tracker_.stream.release_held();
}

// Ends the recording but leaves the mode as it is; the caller enters the next one, as
// operator_abort does. The result tells whether there was a recording to end.
bool Recording::stop_activity() {
    if (!run_) {
        return false;
    }
    finish();
    return true;
}

bool Recording::operator_abort() {
    if (!run_) {
        tracker_.log("operator abort ignored: not recording");
        return false;
    }
    tracker_.log("operator aborts the recording");
    tracker_.stop_activity();
    // With the record exit lock set, the abort leads to user menu 1 instead of idle.
    tracker_.mode.enter(tracker_.setup.lock_record_exit ? Mode::user_menu_1 : Mode::idle);
    return true;
}

bool Recording::key(std::uint16_t code) {
    if (!is_recording_mode(tracker_.mode.current()) || code != keys::escape) {
        return false;
    }
    // Escape in a recording mode counts as handled whatever operator_abort returns.
    operator_abort();
    return true;
}

// ---- The operator's screen ---------------------------------------------------------------------

void Recording::show(OperatorView& view) const {
    using nlohmann::json;
    json& out = view.state["recording"];
    if (!run_) {
        // Without a run the settings for the next recording are shown; the active form below takes
        // rate and eyes from the run's format, since set_settings may have changed settings_
        // meanwhile.
        out = {{"active", false},
               {"sample_rate", settings_.sample_rate},
               {"eyes",
                {settings_.binocular || settings_.active_eye == 0,
                 settings_.binocular || settings_.active_eye == 1}}};
        return;
    }
    const Run& r = *run_;
    json gaze = json::array();
    for (int eye = 0; eye < 2; ++eye) {
        // An eye not recorded, or closed in a blink, has no gaze.
        const EyePoint* p = r.newest ? &r.newest->eye[eye] : nullptr;
        if (p != nullptr && p->valid && r.format.eye[eye]) {
            gaze.push_back({{"x", p->x}, {"y", p->y}, {"pupil", p->pupil}});
        } else {
            // The null holds the eye's place, so that an index into the array stays the eye's
            // number: with only eye 1 recorded the array is null, then its gaze.
            gaze.push_back(nullptr);
        }
    }
    out = {{"active", true},
           {"sample_rate", r.format.rate},
           {"eyes", {r.format.eye[0], r.format.eye[1]}},
           {"since_ms", static_cast<std::uint32_t>(r.start_ms)},
           {"file_samples", r.file_samples},
           {"file_events", r.file_events},
           {"link_samples", r.link_samples},
           {"link_events", r.link_events},
           {"gaze_time_ms", r.newest_ms},
           {"gaze", std::move(gaze)}};
}

// ---- Making the data ----------------------------------------------------------------------------

void Recording::catch_up() {
    // Makes samples without sending them; those for the link wait in live_ for the next send_live.
    // A sample takes the input port and buttons as they stand when it is made, so calling this
    // before either changes gives samples already due the earlier state.
    make_due_samples();
}

void Recording::make_due_samples() {
    if (!run_) {
        return;
    }
    Run& r = *run_;
    const std::uint64_t now = tracker_.clock.now_us();
    EyeFrame frame;
    // Due times are computed from the sample number, so a late wake shifts none of them: at 1000
    // Hz a wake 5 ms late makes the missed samples in one go, each with its own time.
    while (r.start_us + r.next_sample * r.period_us <= now) {
        // At 2000 Hz with start_us at 5000000, samples 0 and 1 fall at 5000000 and 5000500 and
        // both are dated 5000 ms.
        const std::uint64_t sample_ms = (r.start_us + r.next_sample * r.period_us) / 1000;
        // Items carry the 32-bit tracker time; the schedule keeps counting past its wrap.
        const auto time_ms = static_cast<std::uint32_t>(sample_ms);
        // Scheduled button presses and releases that fall before this sample.
        while (r.button_period_ms != 0 && r.next_button_ms <= sample_ms) {
            // The button is down for half the period and up for the rest: 501 ms gives 250 down
            // and 251 up, so presses stay 501 ms apart. The floor of 1 ms keeps press and release
            // at different times even with a period of 1.
            const std::uint32_t hold = std::max<std::uint32_t>(1, r.button_period_ms / 2);
            const bool press = !r.button_down;
            // Dated by the schedule and not by the sample, so a button time does not depend on the
            // sample rate or on how late the wake was.
            tracker_.change_button(r.scheduled_button, press,
                                   static_cast<std::uint32_t>(r.next_button_ms));
            r.button_down = press;
            r.next_button_ms +=
                press ? hold : std::max<std::uint32_t>(1, r.button_period_ms - hold);
        }
        eye_events_.clear();
        r.eyes->next(time_ms, &frame, &eye_events_);
        // Shifted before the frame is kept, so the operator's screen, the link, the file and the
        // spool show the same measured gaze.
        shift_to_measured(&frame, &eye_events_);
        r.newest = frame;
        r.newest_ms = time_ms;
        // Events that this step yields go in ahead of its sample.
        for (const EyeEvent& ev : eye_events_) {
            record_eye_event(ev);
        }
        // Built after the button loop, so a scheduled press dated at this sample's millisecond has
        // already been made when the buttons are read.
        const SentSample sample =
            make_sample(r.format, time_ms, frame, tracker_.input, tracker_.buttons);
        if (r.link_samples) {
            live_.add_sample(sample, r.next_sample);
        }
        // The spool takes each sample whatever the flags say; finish decides with done.samples
        // whether playback offers them.
        r.items->add_sample(sample, r.next_sample);
        if (r.file_samples) {
            tracker_.files.sample(sample, r.format.eye[0], r.format.eye[1],
                                  r.format.position_prescaler);
        }
        ++r.next_sample;
    }
}

void Recording::shift_to_measured(EyeFrame* frame, std::vector<EyeEvent>* events) const {
    // What the tracker measures lies off where the eyes look by the headset's slip, less the
    // drift corrections applied: the same for every point of the eye, so velocities keep.
    const double ppd = run_->format.pixels_per_degree;
    GazeOffset shift[2];
    for (int e = 0; e < 2; ++e) {
        const GazeOffset deg = measured_shift(tracker_.setup, e);
        // Degrees become pixels: an offset of 0.5 degrees at 40 pixels per degree moves the gaze
        // by 20 pixels.
        shift[e] = {deg.x * ppd, deg.y * ppd};
    }
    if (shift[0].x == 0 && shift[0].y == 0 && shift[1].x == 0 && shift[1].y == 0) {
        return;
    }
    // A point without valid gaze, as in a blink, stays untouched, since there is no position to
    // move.
    auto move = [](EyePoint& p, const GazeOffset& by) {
        if (p.valid) {
            p.x += by.x;
            p.y += by.y;
        }
    };
    // A null frame skips this loop, which is how finish shifts events alone.
    for (int e = 0; e < 2 && frame != nullptr; ++e) {
        move(frame->eye[e], shift[e]);
    }
    for (EyeEvent& ev : *events) {
        const GazeOffset& by = shift[ev.eye == 0 ? 0 : 1];
        move(ev.start, by);
        move(ev.end, by);
        move(ev.average, by);
    }
}

void Recording::record_eye_event(const EyeEvent& ev) {
    SentEvent sent;
    // Now and then the gaze goes in whole pixels, so that both tag forms are seen.
    const bool pixels = eye_events_made_++ % 4 == 3;
    encode_eye_event(run_->format, ev, pixels, scratch_, &sent);
    // Each encoded event is recorded at once, because the next encode call is given the same
    // scratch_.
    record_item(class_of_eye_event(ev.type), scratch_, sent);
    // The file gets the event itself and not its encoded form, and event_classes, which filters
    // the link, has no say here.
    if (run_->file_events) {
        tracker_.files.eye_event(ev);
    }
}

void Recording::tracker_event(const TrackerEvent& e) {
    // Outside a recording these events are dropped; nothing is kept for a later start.
    if (!run_) {
        return;
    }
    SentEvent sent;
    switch (e.kind) {
        case TrackerEvent::Kind::message:
            encode_message(e.time_ms, e.text, scratch_, &sent);
            // From here a message goes to the spool and the link only, while buttons and input
            // changes are also passed to the files.
            record_item(event_class::message, scratch_, sent);
            return;
        case TrackerEvent::Kind::button:
            encode_button(e.time_ms, e.button, e.value, scratch_, &sent);
            record_item(event_class::button, scratch_, sent);
            if (run_->file_events) {
                tracker_.files.button(e.time_ms, e.button, e.pressed, e.value);
            }
            return;
        case TrackerEvent::Kind::input:
            encode_input(e.time_ms, e.value, scratch_, &sent);
            record_item(event_class::input, scratch_, sent);
            if (run_->file_events) {
                tracker_.files.input(e.time_ms, e.value);
            }
            return;
    }
}

void Recording::record_item(std::uint16_t cls, const std::vector<std::uint8_t>& content,
                            const SentEvent& sent) {
    Run& r = *run_;
    // The link takes an event only when its flag is on and its class bit is set in event_classes.
    // The spool below gets the event regardless, so leaving a class out of the link does not
    // remove it from the stored items.
    if (r.link_events && (r.format.event_classes & cls) != 0) {
        live_.add_event(cls, content, sent);
    }
    r.items->add_event(cls, content, sent);
}

// ---- Sending ------------------------------------------------------------------------------------

std::optional<std::uint64_t> Recording::next_due_us() const {
    if (!run_) {
        return std::nullopt;
    }
    const Run& r = *run_;
    // With nothing on the link no one waits for single samples, so the wake is put at least 20 ms
    // ahead: at 1000 Hz about 20 samples are then made together.
    if (!r.link_samples && !r.link_events) {
        return std::max(r.start_us + r.next_sample * r.period_us,
                        tracker_.clock.now_us() + file_only_step_us);
    }
    // At 2000 Hz two samples go in each packet, one packet every millisecond.
    const std::uint64_t group = std::max<std::uint64_t>(1, 1000 / r.period_us);
    // The last sample of the group that next_sample is in: with a group of 2, both 6 and 7 give 7,
    // so the wake comes 3500 us after the start and finds the pair complete.
    const std::uint64_t last = r.next_sample + group - 1 - (r.next_sample % group);
    return r.start_us + last * r.period_us;
}

void Recording::run_due() {
    if (run_) {
        make_due_samples();
        send_live(false);
    }
}

void Recording::send_live(bool final) {
    if (!run_) {
        return;
    }
    Run& r = *run_;
    if (!r.link_samples && !r.link_events) {
        live_.clear();
        return;
    }
    // With nothing waiting there is no packet to send, except on the first call, which must send
    // the block starts, and on the final one, which must send the block ends.
    if (live_.entries.empty() && !final && r.blocks_started) {
        return;
    }
    DataStream& stream = tracker_.stream;
    unsigned packets = 0;
    if (!r.blocks_started) {
        r.blocks_started = true;
        stream.begin_blocks(r.format, static_cast<std::uint32_t>(r.start_ms), r.link_samples,
                            r.link_events, false, &packets);
    }
    // Samples and events are both let through, since live_ holds only what the link flags admitted
    // when it was filled. The log is cleared right after, so nothing is carried over to a later
    // call.
    stream.pack(r.format, live_, 0, true, true, false, 0, &packets);
    live_.clear();
    if (final) {
        stream.end_blocks(r.format, tracker_.clock.time_ms(), r.link_samples, r.link_events, false,
                          &packets);
    }
    // Sends the packet still open, so that samples do not wait for the next wake to fill it up.
    stream.flush(false, &packets);
}

}  // namespace ocutrax_sim
