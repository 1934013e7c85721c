// The display backend: what shows the in-memory screen to a person and brings a person's input
// in. The platform keeps windows, queues, the screen and every drawing in memory whatever the
// backend; a backend only presents the screen and feeds key events. `headless` presents nothing;
// `sdl` (when built) shows the screen in a real window. The backend is chosen once, at first use,
// from OCUTRAX_DISPLAY = headless | sdl | auto (auto, the default: sdl when a display can be
// reached, else headless).
#pragma once

#include <cstdint>
#include <string_view>

namespace ocutrax::platform {

struct Surface;

struct DisplayBackend {
    const char* name;
    bool (*available)();  // can this backend run here?
    bool (*open)(int32_t width, int32_t height);
    void (*close)();
    void (*present)(const Surface& screen);  // show the screen as it is now
    void (*pump_input)();                    // turn pending input into key presses and releases
    bool shows_windows;                      // a person can see the windows (splash, dialogs)
    bool has_retrace;                        // the backend can report the vertical retrace
    // A blocking notice with no owner window: the user's answer (1 OK), 0 if none was shown.
    int32_t (*show_notice)(const char* text, const char* caption, uint32_t style);
    void (*alert_sound)(uint32_t kind);  // starts the sound and returns at once
};

// The backend in use, chosen and opened on first call.
const DisplayBackend& display_backend();
// The backend that OCUTRAX_DISPLAY asks for, resolved against what is available; for tests.
const DisplayBackend& choose_backend(std::string_view setting);

// The backend that shows notices and plays alerts: the one OCUTRAX_DISPLAY asks for, without
// opening its screen, since a notice needs no screen window (it may come before any).
const DisplayBackend& notice_backend();

// Shows the screen through the backend (what GdiFlush leads to).
void present_screen();
// Lets the backend deliver its input; peek_message calls it.
void pump_backend_input();

const DisplayBackend& headless_backend();
// The SDL backend, or nullptr when the library was built without SDL.
const DisplayBackend* sdl_backend();

}  // namespace ocutrax::platform
