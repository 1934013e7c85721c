#include "calibration/cal_hooks.h"

#include "entry/load.h"

namespace ocutrax::calibration {

namespace {

// Every slot unset, as a program finds them when the library is loaded.
void clear_hooks() {
    HookTable& h = hooks();
    h.setup.set(nullptr);
    h.clear.set(nullptr);
    h.erase.set(nullptr);
    h.draw.set(nullptr);
    h.exit.set(nullptr);
    h.sound.set(nullptr);
    h.record_abort_hide.set(nullptr);
}

[[maybe_unused]] const bool cleared_at_load = entry::at_load(clear_hooks);

}  // namespace

HookTable& hooks() {
    // Empty slots are atomics holding null: built as constants, nothing to destroy.
    static constinit HookTable table;
    return table;
}

}  // namespace ocutrax::calibration
