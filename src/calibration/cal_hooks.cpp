#include "calibration/cal_hooks.h"

namespace ocutrax::calibration {

HookTable& hooks() {
    // Empty slots are atomics holding null: built as constants, nothing to destroy.
    static constinit HookTable table;
    return table;
}

}  // namespace ocutrax::calibration
