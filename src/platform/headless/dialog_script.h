// The headless backend's dialog services, which answer each dialog from the tests' script.
#pragma once

#include "platform/core/backend.h"

namespace ocutrax::platform::headless {

bool show_scripted_dialog(const DialogView& view);
void hide_scripted_dialog(WindowId dialog);

}  // namespace ocutrax::platform::headless
