// The seven hooks through which an experiment program takes over single steps of the
// calibration display: its setup, clearing, drawing and erasing of the target, its end, the
// feedback sounds, and the hiding of the display when the operator aborts a recording. Each
// slot is empty when the library is loaded (they start that way, and a load step clears them:
// entry/load.h) and holds whatever its setter last gave. A hook runs on the thread that runs its
// step; a result other than 0 means the hook has done the step and the library skips its own.
#pragma once

#include <atomic>

#include "ocutrax/ocutrax.h"

namespace ocutrax::calibration {

template <typename Hook>
class HookSlot {
  public:
    constexpr HookSlot() = default;
    void set(Hook hook) { hook_.store(hook); }
    Hook get() const { return hook_.load(); }

  private:
    // Atomic: a program may set a hook from another thread than the one that draws.
    std::atomic<Hook> hook_{nullptr};
};

struct HookTable {
    HookSlot<ocutrax_cal_hook> setup;
    HookSlot<ocutrax_cal_dc_hook> clear;
    HookSlot<ocutrax_cal_dc_hook> erase;
    HookSlot<ocutrax_draw_target_hook> draw;
    HookSlot<ocutrax_cal_hook> exit;
    HookSlot<ocutrax_cal_sound_hook> sound;
    HookSlot<ocutrax_cal_hook> record_abort_hide;
};

HookTable& hooks();

}  // namespace ocutrax::calibration
