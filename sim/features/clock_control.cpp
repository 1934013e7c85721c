/*
 * Applies drift and jumps to the clock in the shared Tracker; the class itself keeps only a
 * reference to it. The constructor takes the starting rate from the options, so those must be
 * filled in before it runs. Both setters check first, then change the clock, then log, so a
 * request refused here leaves no log line.
 */
#include "features/clock_control.h"

#include <cstdlib>

#include "settings.h"
#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

// 24 x 3600 s x 1,000,000 us. A jump of exactly this length passes the limit, forward or back,
// since only a larger one is refused.
constexpr std::int64_t longest_jump_us = 86'400'000'000;  // a day

}  // namespace

std::unique_ptr<Feature> make_clock_control(Tracker& tracker) {
    return std::make_unique<ClockControl>(tracker);
}

ClockControl::ClockControl(Tracker& tracker) : tracker_(tracker) {
    // The option's rate holds from the start (the engine restarts the clock, keeping its rate).
    tracker_.clock.set_rate_ppm(tracker_.options.clock_drift_ppm);
}

std::string_view ClockControl::manual() const {
    return R"(CLOCK
  The tracker's clock runs at this computer's steady clock's rate unless --clock-drift-ppm (or
  the console's clock-drift) makes it run fast (positive) or slow by that many parts per
  million, as a tracker's crystal does: at 50 it gains 3 ms a minute. The console's clock-jump
  sets it forward or back at once by whole milliseconds; every time the tracker sends from then
  on (headers, time replies, samples, events, the data file) follows. A jump is refused while
  the tracker records or plays back, since its data would have a burst or a gap; a jump back
  also holds back by as much whatever waits on the clock (a delayed answer, a mode change
  settling). Both rehearse a display computer's clock alignment, which tests check against the
  simulator's own reading of its clock (Simulator::clock_truth).
)";
}

bool ClockControl::set_drift_ppm(double ppm) {
    if (!valid_clock_drift(ppm)) {
        return false;
    }
    tracker_.clock.set_rate_ppm(ppm);
    tracker_.log("clock runs " + std::to_string(ppm) + " ppm against the host's");
    return true;
}

bool ClockControl::jump_us(std::int64_t us) {
    const Mode mode = tracker_.mode.current();
    if (is_recording_mode(mode) || mode == Mode::playback || std::llabs(us) > longest_jump_us) {
        return false;
    }
    // The clock can refuse too, so the log line waits for its answer; otherwise it would report a
    // jump that never happened.
    if (!tracker_.clock.jump_us(us)) {
        return false;
    }
    tracker_.log("clock set " + std::to_string(us) + " us");
    return true;
}

}  // namespace ocutrax_sim
