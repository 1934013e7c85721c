// Chooses the display backend once, from OCUTRAX_DISPLAY. Choosing opens nothing: a backend's
// availability is a cheap look at the environment.
#include "platform/core/backend.h"

#include <cstdlib>

namespace ocutrax::platform {

#ifndef OCUTRAX_HAVE_SDL
const DisplayBackend* sdl_backend() {
    return nullptr;
}
#endif

const DisplayBackend& choose_backend(std::string_view setting) {
    const DisplayBackend* sdl = sdl_backend();
    if (setting == "headless") {
        return headless_backend();
    }
    // "sdl" asks for SDL but still runs headless where SDL cannot; "auto" (and anything
    // unrecognised) takes SDL only when a display can be reached.
    if (sdl && sdl->available()) {
        return *sdl;
    }
    return headless_backend();
}

const DisplayBackend& chosen_backend() {
    static const DisplayBackend* chosen = [] {
        const char* setting = std::getenv("OCUTRAX_DISPLAY");
        return &choose_backend(setting ? setting : "auto");
    }();
    return *chosen;
}

}  // namespace ocutrax::platform
