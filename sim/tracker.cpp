/*
 * Holds the state the features share and passes calls on to them in registration order. A key goes
 * to one feature after another until one takes it, while stops, events and connection changes
 * reach the whole list. A packet header is put together from the mode and clock, then the
 * features, then any override set from outside. Before set_features the list is empty, so the
 * passed-on calls do nothing.
 */
#include "tracker.h"

#include <cstdio>
#include <ostream>

#include "feature.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

// The later initialisers read the member options, since o has been moved from by then. This relies
// on options being declared ahead of them in the class.
Tracker::Tracker(Options o)
    : options(std::move(o)),
      clock(options.clock_start_ms),
      outbox(*this),
      mode(*this),
      files(options.data_dir),
      stream(*this, options.data_fault, options.data_fault_percent, options.data_fault_seed) {
    setup.gaze_offset = options.gaze_offset;
    setup.tracked_eye[0] = options.recording.binocular || options.recording.active_eye == 0;
    setup.tracked_eye[1] = options.recording.binocular || options.recording.active_eye == 1;
}

GazeOffset measured_shift(const Setup& setup, int eye) {
    const GazeOffset& c = setup.drift_correction[eye == 0 ? 0 : 1];
    return {setup.gaze_offset.x - c.x, setup.gaze_offset.y - c.y};
}

void Tracker::log(const std::string& line) const {
    if (options.log == nullptr) {
        return;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9llu ms] ",
                  static_cast<unsigned long long>(clock.now_ms()));
    *options.log << stamp << line << std::endl;
}

void Tracker::note(LogKind kind, std::string text) {
    operator_log.add(clock.time_ms(), kind, std::move(text));
}

HeaderState Tracker::header() const {
    HeaderState h;
    h.mode = static_cast<std::uint8_t>(mode.current());
    h.mode_changing = mode.changing() ? 1 : 0;
    h.time_ms = clock.time_ms();
    for (const Feature* f : features_) {
        f->header(h);
    }
    // Applied after the features, or their status bits would replace the words set from outside.
    if (status_override) {
        h.word14 = status_override->word14;
        h.word16 = status_override->word16;
        h.byte19 = status_override->byte19;
    }
    return h;
}

void Tracker::change_button(std::uint8_t number, bool pressed, std::uint32_t time_ms) {
    if (number >= 1 && number <= 15) {
        // Button 3 gives bit 2, 0x0004. A number outside 1 to 15 leaves the word alone, though the
        // packet and the event still go out.
        const auto bit = static_cast<std::uint16_t>(1u << (number - 1));
        buttons = static_cast<std::uint16_t>(pressed ? (buttons | bit) : (buttons & ~bit));
    }
    outbox.to_followers(build_key(0, 0, pressed ? key_pressed : key_released, number, time_ms));
    TrackerEvent event;
    event.kind = TrackerEvent::Kind::button;
    event.time_ms = time_ms;
    event.button = number;
    event.pressed = pressed;
    event.value = buttons;
    announce(event);
}

bool Tracker::stop_activity() {
    bool stopped = false;
    for (Feature* f : features_) {
        // The call stands left of the ||; the other way round, the first true would keep the later
        // features from being stopped.
        stopped = f->stop_activity() || stopped;
    }
    return stopped;
}

void Tracker::catch_up() {
    for (Feature* f : features_) {
        f->catch_up();
    }
}

bool Tracker::key(std::uint16_t code) {
    for (Feature* f : features_) {
        if (f->key(code)) {
            return true;
        }
    }
    return false;
}

void Tracker::announce(const TrackerEvent& event) {
    for (Feature* f : features_) {
        f->tracker_event(event);
    }
}

void Tracker::connected(const sockaddr_in& display) {
    for (Feature* f : features_) {
        f->connected(display);
    }
}

void Tracker::disconnected() {
    for (Feature* f : features_) {
        f->disconnected();
    }
}

}  // namespace ocutrax_sim
