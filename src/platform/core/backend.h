// The display backend interface: what a backend gives the core. The core keeps windows, queues,
// the screen and every drawing in memory whatever the backend; a backend presents the screen,
// feeds input and plays sounds. A backend is a table filled by name (designated initializers).
// Every service has a default that answers "not supported" in a defined way, so a backend
// names only what it offers and the core never calls through a null pointer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sound.h"
#include "platform/types.h"

namespace ocutrax::platform {

// A picture in the form backends show it: 0x00RRGGBB pixels, rows from the top, `pitch` pixels
// from the start of one row to the next.
struct Frame {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

enum class Retrace {
    not_supported,  // the backend has no source for the vertical retrace
    in_retrace,
    between,  // between two retraces
};

// The "not supported" answers.
namespace not_supported {
inline bool available() {
    return false;
}
inline bool open(int32_t, int32_t) {
    return false;
}
inline void close() {}
inline void present(const Frame&, const Rect&) {}
inline void pump_input() {}
inline Retrace vertical_retrace() {
    return Retrace::not_supported;
}
inline int32_t show_notice(const char*, const char*, uint32_t) {
    return 0;  // no notice was shown
}
inline void alert_sound(uint32_t) {}
inline SoundResult play_sound(const Sound&) {
    return SoundResult::not_supported;
}
inline SoundResult play_sound_file(const char*) {
    return SoundResult::not_supported;
}
inline uint32_t sound_output_devices() {
    return 0;
}
}  // namespace not_supported

struct DisplayBackend {
    const char* name = "";
    // Can this backend run here? Cheap and without side effects: asked when the backend is
    // chosen, long before any window is made.
    bool (*available)() = not_supported::available;
    // Makes the window that shows a screen of this size; false when none can be made.
    bool (*open)(int32_t width, int32_t height) = not_supported::open;
    void (*close)() = not_supported::close;
    // Shows the frame; only the changed rectangle differs from the frame shown before.
    void (*present)(const Frame& frame, const Rect& changed) = not_supported::present;
    // Turns pending input into key presses, mouse events and dialog answers.
    void (*pump_input)() = not_supported::pump_input;
    // A person can see the backend's windows (splash, dialogs).
    bool shows_windows = false;
    Retrace (*vertical_retrace)() = not_supported::vertical_retrace;
    // A blocking notice with no owner window: the user's answer (1 OK), 0 if none was shown.
    int32_t (*show_notice)(const char* text, const char* caption,
                           uint32_t style) = not_supported::show_notice;
    void (*alert_sound)(uint32_t kind) = not_supported::alert_sound;  // returns at once
    // Play to the end; the core has checked the sound (samples present, rate in range).
    SoundResult (*play_sound)(const Sound& sound) = not_supported::play_sound;
    SoundResult (*play_sound_file)(const char* path) = not_supported::play_sound_file;
    uint32_t (*sound_output_devices)() = not_supported::sound_output_devices;
};

const DisplayBackend& headless_backend();
// The SDL backend, or nullptr when the library was built without SDL.
const DisplayBackend* sdl_backend();

// The backend that OCUTRAX_DISPLAY asks for, resolved against what is available.
const DisplayBackend& choose_backend(std::string_view setting);
// The backend chosen for this process (once, on first use), whether or not it is open.
const DisplayBackend& chosen_backend();
// The backend in use: the open one, else the chosen one. Notices, sounds, the retrace and
// dialogs need no screen window, so they go to it whether or not the display is open.
const DisplayBackend& active_backend();

// Opens the display on a given backend (closing another that is open); for tests that compare
// the backends within one process. False, with nothing open, when the backend cannot open.
bool open_display_on(const DisplayBackend& backend);
// Asks for the whole screen on the next present (the backend's window was uncovered or resized).
void request_full_present();

}  // namespace ocutrax::platform
