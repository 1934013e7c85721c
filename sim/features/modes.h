// The tracker's modes and setup: the settling of every mode change, the menus the keys drive
// (setup menu, camera image, user menus), the targets of calibration, validation and drift
// correction with their results, and the setup commands (display coordinates, calibration
// points, the heuristic filter, record exit lock, fixation and settling times).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feature.h"
#include "target_gaze.h"
#include "target_results.h"
#include "targets.h"

namespace ocutrax_sim {

class Modes : public Feature {
  public:
    explicit Modes(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;
    void header(HeaderState& header) const override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    bool stop_activity() override;
    bool key(std::uint16_t code) override;
    void disconnected() override;
    std::string_view manual() const override;
    void show(OperatorView& view) const override;

    // The operator accepts the target shown (as accept_target_fixation does); false when none
    // is shown.
    bool operator_accept();
    // The operator chooses selection n (1 to 9) of the user menu shown, as the key n does;
    // false when no user menu is shown or n is outside 1 to 9.
    bool choose_menu_item(int n);
    // The simulated fixation time: non-zero, each target is accepted once the gaze has held
    // still on it that long (a target already shown too); 0, targets wait for an accept.
    void set_auto_accept_ms(std::uint32_t ms);
    // The result code of the next calibration, validation or drift correction that completes.
    void set_next_result(std::uint16_t code) { next_result_ = code; }
    bool target_visible() const { return targets_ && targets_->visible; }

  private:
    enum class TargetKind { calibration, validation, drift_correction };
    struct TargetRun {
        TargetKind kind = TargetKind::calibration;
        std::vector<Point> points;
        std::size_t index = 0;
        bool visible = false;
        // An accept was asked for (a key or the command): it is taken once the gaze is still.
        bool accept_asked = false;
        std::optional<std::uint64_t> check_at_us;  // the next look at the gaze
        Mode return_mode = Mode::setup_menu;
        std::unique_ptr<TargetGaze> gaze;  // the subject's eyes, looking at the targets
        std::vector<TargetError> errors;   // measured at each target accepted, in order
    };
    // The last calibration, validation or drift correction's end, for the operator's screen.
    struct Result {
        TargetKind kind = TargetKind::calibration;
        std::uint32_t time_ms = 0;
        std::uint16_t code = 0;
        std::string text;
    };

    // Whether a recording or playback runs, which most activities must not interrupt.
    bool recording_or_playback() const;
    void begin_targets(TargetKind kind, std::vector<Point> points, Mode return_mode);
    void begin_calibration(TargetKind kind, Mode return_mode);
    void show_target();
    void hide_target();
    // An accept asked for: taken at once when the gaze holds still on the target, else as soon
    // as it does.
    void ask_accept();
    void try_accept();
    void accept_target();
    void previous_target();
    void finish_targets();
    void abort_targets(bool by_key);
    void keep_result(TargetKind kind, std::uint16_t code, const std::string& text);
    // The mode has settled: the fall of the flag reaches the display computer in some packet.
    void mode_ready();
    // How long the gaze must hold still on a target for it to be taken.
    std::uint32_t fixation_window_ms() const;
    void advance_gaze();
    std::string apply_drift_correction(double fraction);

    Tracker& tracker_;
    std::optional<TargetRun> targets_;
    int calibration_points_ = 9;
    std::optional<Point> drift_target_;
    bool calibrated_ = false;
    bool validated_ = false;
    bool drift_ok_ = false;
    bool drift_applied_ = false;
    GazeOffset last_drift_[2];  // each eye's offset measured by the last drift correction
    std::uint32_t runs_ = 0;    // target runs begun, which seed their simulated eyes
    std::optional<std::uint16_t> next_result_;
    std::optional<Result> last_result_;
};

}  // namespace ocutrax_sim
