// What the features of the simulated tracker share: its options, clock and outbox, its mode, its
// setup, its buttons and input port, its data files, its data stream and the last recording,
// and the calls that reach every feature at once. The engine owns it; its lock guards all of it.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "data_file.h"
#include "data_stream.h"
#include "item_log.h"
#include "mode_state.h"
#include "operator_log.h"
#include "outbox.h"
#include "packets.h"
#include "targets.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

class Feature;
struct TrackerEvent;

// How the subject display and the tracker are set up (the modes and setup feature sets it; a
// recording reads it when it starts).
struct Setup {
    DisplayRect display;
    bool heuristic_filter = false;
    bool lock_record_exit = false;
    // The eyes the tracker follows (the recording feature keeps it as its settings say), which
    // calibrations and validations measure too.
    bool tracked_eye[2] = {true, true};
    // The simulated headset slip since the calibration, and what the drift corrections applied
    // since then take off each eye (degrees): the measured gaze is the eyes' own shifted by the
    // offset less the eye's correction.
    GazeOffset gaze_offset;
    GazeOffset drift_correction[2];
};

// How far the measured gaze of the eye lies from where it looks (degrees).
GazeOffset measured_shift(const Setup& setup, int eye);

class Tracker {
  public:
    explicit Tracker(Options options);
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    Options options;  // as the public calls and commands change them
    Clock clock;
    Outbox outbox;
    ModeState mode;
    Setup setup;
    std::uint16_t buttons = 0;  // bit n-1 set while button n is held
    std::uint16_t input = 0;    // the input port
    DataFiles files;
    DataStream stream;
    std::optional<FinishedRecording> last_recording;  // what a playback plays
    std::optional<HeaderState> status_override;       // status words set from outside
    OperatorLog operator_log;                         // what the operator's screen scrolls

    void log(const std::string& line) const;
    // An entry of the operator's log, at the tracker's time.
    void note(LogKind kind, std::string text);
    // The common header as a packet leaving now carries it.
    HeaderState header() const;
    // A response button changes: the key-button packet to the followers, and the event.
    void change_button(std::uint8_t number, bool pressed, std::uint32_t time_ms);

    // ---- Calls on every feature, in the order of the registration list ----------------------
    void set_features(std::vector<Feature*> features) { features_ = std::move(features); }
    // Ends whatever activity runs; true when one did.
    bool stop_activity();
    void catch_up();
    // A key at the tracker; true when a feature acted on it.
    bool key(std::uint16_t code);
    void announce(const TrackerEvent& event);
    void connected(const sockaddr_in& display);
    void disconnected();

  private:
    std::vector<Feature*> features_;
};

}  // namespace ocutrax_sim
