#include "calibration/camera_step.h"

#include <atomic>

namespace ocutrax::calibration {

namespace {

// Constant-initialised, so a registration made while the library loads finds it ready whatever
// the order of the modules' initialisation.
constinit std::atomic<ImageModeDisplay> registered_display{nullptr};

}  // namespace

bool set_image_mode_display(ImageModeDisplay display) {
    registered_display.store(display);
    return true;
}

int16_t show_image_mode() {
    const ImageModeDisplay display = registered_display.load();
    return display != nullptr ? display() : int16_t{0};
}

}  // namespace ocutrax::calibration
