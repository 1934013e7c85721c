// Chooses the display backend once, from OCUTRAX_DISPLAY, and routes presenting and input to it.
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/gdi_state.h"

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

const DisplayBackend& display_backend() {
    static const DisplayBackend* chosen = [] {
        const char* setting = std::getenv("OCUTRAX_DISPLAY");
        const DisplayBackend* b = &choose_backend(setting ? setting : "auto");
        detail::Gdi& g = detail::gdi_tables();
        std::lock_guard lock(g.mutex);
        if (!b->open(g.screen.width, g.screen.height)) {
            b = &headless_backend();
        }
        return b;
    }();
    return *chosen;
}

const DisplayBackend& notice_backend() {
    static const DisplayBackend* chosen = [] {
        const char* setting = std::getenv("OCUTRAX_DISPLAY");
        return &choose_backend(setting ? setting : "auto");
    }();
    return *chosen;
}

void present_screen() {
    const DisplayBackend& b = display_backend();
    detail::Gdi& g = detail::gdi_tables();
    std::lock_guard lock(g.mutex);
    b.present(g.screen);
}

void pump_backend_input() {
    display_backend().pump_input();
}

}  // namespace ocutrax::platform
