// The display backend interface: what a backend gives the core. The core keeps windows, queues,
// the screen and every drawing in memory whatever the backend; a backend presents the screen,
// feeds input and plays sounds. A backend is a table filled by name (designated initializers).
// Every service has a default that answers "not supported" in a defined way, so a backend
// names only what it offers and the core never calls through a null pointer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

enum class DialogKind {
    progress,
    edit,
    save,
    question,  // the save-as dialog asking whether to replace an existing file
    picture,   // a window that only shows its picture, borderless and above all others
};

// A dialog as the core has drawn it: what a backend shows (the picture, with the title) and what
// a script needs to answer it (its texts, its bar, and where its buttons are in the picture).
struct DialogView {
    WindowId window = no_window;
    DialogKind kind = DialogKind::progress;
    std::string title;
    std::string message;  // the dialog's text: the progress text, the prompt, a question, an error
    std::string text;     // the edit box's text
    std::string directory;  // the save-as dialog's directory
    int32_t position = 0;   // the bar
    int32_t range = 0;
    std::vector<std::pair<int, Rect>> buttons;  // item number and place, in picture coordinates
    Frame picture;                              // valid during the call only
    // A picture window's place on the desktop (its left and top), and whether it is shown
    // again to be raised above every other window.
    Rect rect;
    bool raise = false;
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
inline bool show_dialog(const DialogView&) {
    return false;  // no dialog is shown
}
inline void hide_dialog(WindowId) {}
inline void wait_for_input(int32_t) {}
inline bool desktop_size(int32_t&, int32_t&) {
    return false;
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
    // Shows a dialog's picture in a window of its own, or brings it up to date after a change;
    // false when the backend shows no dialogs. The input for it arrives through pump_input.
    bool (*show_dialog)(const DialogView& view) = not_supported::show_dialog;
    void (*hide_dialog)(WindowId dialog) = not_supported::hide_dialog;
    // Waits up to the given milliseconds for input to arrive (a modal dialog with nothing to do).
    void (*wait_for_input)(int32_t milliseconds) = not_supported::wait_for_input;
    // The size of the desktop its windows of their own are placed on; false when it has none.
    bool (*desktop_size)(int32_t& width, int32_t& height) = not_supported::desktop_size;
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

// The dialog services of the backend in use, each taken one thread at a time with presenting
// and input.
bool show_dialog(const DialogView& view);
void hide_dialog(WindowId dialog);
void wait_for_input(int32_t milliseconds);

}  // namespace ocutrax::platform
