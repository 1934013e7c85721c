// Recording and the live data stream: start_recording and the recording settings, the samples
// and events made from the simulated eyes as their times come due (with messages, buttons and
// input changes among them), written to the data file, kept for the playback and sent over the
// link in data packets; the button schedule, and the operator's abort.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data_items.h"
#include "eye_model.h"
#include "feature.h"
#include "item_log.h"
#include "item_spool.h"

namespace ocutrax_sim {

class Recording : public Feature {
  public:
    Recording(Tracker& tracker, const RecordingSettings& settings)
        : tracker_(tracker), settings_(settings) {}

    void routes(Routes& routes) override;
    void header(HeaderState& header) const override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    void catch_up() override;
    bool stop_activity() override;
    bool key(std::uint16_t code) override;
    void tracker_event(const TrackerEvent& event) override;
    std::string_view manual() const override;
    std::string_view wire_manual() const override;
    void show(OperatorView& view) const override;

    // False (and nothing changed) for settings the tracker does not have.
    bool set_settings(const RecordingSettings& settings);
    const RecordingSettings& settings() const { return settings_; }
    // From the next recording on; unlike the command, also while one runs.
    void set_eye_profile(EyeProfile profile) { settings_.eye_profile = profile; }
    // The operator interrupts the recording: user menu 1 while record exit is locked, else idle.
    // False when not recording.
    bool operator_abort();

  private:
    struct Run {
        std::uint64_t start_ms = 0;
        std::vector<long> flags;
        bool file_samples = false, file_events = false, link_samples = false, link_events = false;
        StreamFormat format;
        std::uint64_t start_us = 0;
        std::uint64_t period_us = 1000;
        std::uint64_t next_sample = 0;  // index of the next sample to make
        std::unique_ptr<EyeModel> eyes;
        std::shared_ptr<ItemSpool> items;  // kept for the playback, on disk
        bool blocks_started = false;
        std::uint32_t button_period_ms = 0;
        std::uint8_t scheduled_button = 1;
        std::uint64_t next_button_ms = 0;
        bool button_down = false;
        // The newest sample's eyes, for the operator's screen.
        std::optional<EyeFrame> newest;
        std::uint32_t newest_ms = 0;
    };

    void start(const std::vector<long>& flags);
    void finish();
    void make_due_samples();  // every sample due by now, with the events around them
    // From where the eyes look to what the tracker measures (the headset's slip, corrected); the
    // frame may be null.
    void shift_to_measured(EyeFrame* frame, std::vector<EyeEvent>* events) const;
    // The eyes the settings follow, for the calibrations to measure.
    void publish_tracked_eyes();
    void record_eye_event(const EyeEvent& event);
    // An event item of the recording: over the link when its class goes, and kept for playback.
    void record_item(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                     const SentEvent& sent);
    void send_live(bool final);

    Tracker& tracker_;
    RecordingSettings settings_;
    std::optional<Run> run_;
    ItemLog live_;  // items made and not yet sent over the link
    std::vector<std::uint8_t> scratch_;
    std::vector<EyeEvent> eye_events_;
    std::uint64_t eye_events_made_ = 0;
};

}  // namespace ocutrax_sim
