/*
 * Enters a mode by setting the state first and telling the log, the operator and the outbox
 * afterwards.
 */
#include "mode_state.h"

#include <string>

#include "operator_view.h"
#include "tracker.h"

namespace ocutrax_sim {

void ModeState::enter(Mode mode) {
    mode_ = mode;
    changing_ = true;
    const std::uint32_t settle_ms = tracker_.options.settle_ms;
    // At clock 5000 with 20 ms to settle this is 5020; entering again restarts the wait.
    settle_deadline_ = tracker_.clock.now_ms() + settle_ms;
    tracker_.log("mode " + std::to_string(static_cast<int>(mode)) + ", settling for " +
                 std::to_string(settle_ms) + " ms");
    tracker_.note(LogKind::event, "mode " + std::to_string(static_cast<int>(mode)) + ", " +
                                      std::string(mode_name(mode)));
    tracker_.outbox.status();
}

}  // namespace ocutrax_sim
