// Dialogs under SDL: each dialog's picture, drawn by the core, in a window of its own that stays
// above the screen's window; picture windows (the splash) the same way, without a frame. Their
// input comes through the backend's event pump, which hands the events of these windows here.
#include <SDL.h>

#include <map>

#include "platform/constants.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/mouse.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/windows.h"

namespace ocutrax::platform::sdl {

namespace {

// The dialogs' windows, by the core's window. Used under the display's lock only.
std::map<WindowId, SDL_Window*>& windows() {
    // Allocated and never deleted, so the map stays usable while static objects are being
    // destroyed at exit.
    static auto* w = new std::map<WindowId, SDL_Window*>;
    return *w;
}

// Searches the map backwards, from SDL's window id to the core's window. The result no_window
// tells dialog_event that the event belongs to some other window.
WindowId dialog_of(Uint32 sdl_window_id) {
    for (const auto& [dialog, window] : windows()) {
        if (SDL_GetWindowID(window) == sdl_window_id) {
            return dialog;
        }
    }
    return no_window;
}

// The window's surface is fetched anew for each copy, because SDL invalidates it when the window
// is resized. Nothing is clipped: the window gets the size of its first picture and is not resized
// here, so later pictures must not be larger.
void copy_picture(SDL_Window* window, const Frame& picture) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        return;
    }
    // The frame's pitch counts 32-bit pixels while SDL wants bytes: a pitch of 640 becomes 2560.
    SDL_ConvertPixels(picture.width, picture.height, SDL_PIXELFORMAT_RGB888, picture.pixels,
                      picture.pitch * 4, surface->format->format, surface->pixels, surface->pitch);
    SDL_UpdateWindowSurface(window);
}

// Any button other than right and middle, the extra side buttons included, counts as the left one.
MouseButton button_of(Uint8 b) {
    return b == SDL_BUTTON_RIGHT    ? MouseButton::right
           : b == SDL_BUTTON_MIDDLE ? MouseButton::middle
                                    : MouseButton::left;
}

}  // namespace

// Creates the window on the first call for a view and only refreshes title and picture on later
// ones. The result tells whether the window exists; a picture that could not be copied still gives
// true.
bool show_dialog(const DialogView& view) {
    auto& all = windows();
    auto it = all.find(view.window);
    // A picture window (the splash) has no frame and its own place; a dialog is centred.
    const bool picture = view.kind == DialogKind::picture;
    if (it == all.end()) {
        // Each window in the map keeps the video subsystem in use. This call is matched by
        // SDL_QuitSubSystem below if the window cannot be created, otherwise in hide_dialog.
        if (!init_video()) {
            return false;
        }
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP;
        if (picture) {
            flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        }
        SDL_Window* window =
            SDL_CreateWindow(view.title.c_str(), picture ? view.rect.left : SDL_WINDOWPOS_CENTERED,
                             picture ? view.rect.top : SDL_WINDOWPOS_CENTERED, view.picture.width,
                             view.picture.height, flags);
        if (!window) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        give_icon(window);
        it = all.emplace(view.window, window).first;
        SDL_RaiseWindow(window);
    } else if (view.raise) {
        SDL_RaiseWindow(it->second);
    }
    SDL_SetWindowTitle(it->second, view.title.c_str());
    copy_picture(it->second, view.picture);
    return true;
}

// Starts video just for the question and releases it again, so it also works with no window open.
// It asks about display 0; on failure width and height keep their old values.
bool desktop_size(int32_t& width, int32_t& height) {
    if (!init_video()) {
        return false;
    }
    SDL_DisplayMode mode;
    const bool known = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (known) {
        width = mode.w;
        height = mode.h;
    }
    return known;
}

// Does nothing for an unknown window, so a second call cannot release the video subsystem twice.
// The window is destroyed before the subsystem that owns it is let go.
void hide_dialog(WindowId dialog) {
    auto& all = windows();
    auto it = all.find(dialog);
    if (it == all.end()) {
        return;
    }
    SDL_DestroyWindow(it->second);
    all.erase(it);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void wait_for_input(int32_t milliseconds) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // With a null event pointer SDL leaves the event in its queue, where the event pump then
        // finds it. Without video there is no wait at all: the function returns at once.
        SDL_WaitEventTimeout(nullptr, milliseconds);
    }
}

bool has_dialogs() {
    return !windows().empty();
}

// True means the event was for a dialog and is used up, even if nothing was done with it, such as
// a key without a virtual key. False leaves it to the caller; that includes late events of a
// window already hidden.
bool dialog_event(const SDL_Event& event) {
    Uint32 id = 0;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            id = event.key.windowID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            id = event.button.windowID;
            break;
        case SDL_MOUSEMOTION:
            id = event.motion.windowID;
            break;
        case SDL_WINDOWEVENT:
            id = event.window.windowID;
            break;
        default:
            return false;
    }
    const WindowId dialog = dialog_of(id);
    if (dialog == no_window) {
        return false;
    }
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Typed into the dialog's window: the dialog is where keys go.
            if (uint32_t key = virtual_key_of(event.key.keysym.sym)) {
                // The foreground moves first, so that the key is pressed with this dialog already
                // in front.
                set_foreground_window(dialog);
                event.type == SDL_KEYDOWN ? press_key(key) : release_key(key);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            press_mouse_button_in(dialog, button_of(event.button.button), event.button.x,
                                  event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            release_mouse_button_in(dialog, button_of(event.button.button), event.button.x,
                                    event.button.y);
            break;
        case SDL_MOUSEMOTION:
            move_mouse_in(dialog, event.motion.x, event.motion.y);
            break;
        case SDL_WINDOWEVENT:
            // The close button only posts a message; the SDL window stays until hide_dialog is
            // called.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                post_message(dialog, msg::close, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // Shows the pixels of the last copy again without a new picture from the core. The
                // index cannot add an empty entry, since dialog_of has just found this dialog in
                // the map.
                SDL_UpdateWindowSurface(windows()[dialog]);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                set_foreground_window(dialog);
            }
            break;
        default:
            break;
    }
    return true;
}

// 0 stands for no window; SDL does not give that id to a real one.
Uint32 dialog_window_id(WindowId dialog) {
    auto it = windows().find(dialog);
    return it == windows().end() ? 0 : SDL_GetWindowID(it->second);
}

bool read_dialog_pixels(WindowId dialog, std::vector<uint32_t>& pixels, int32_t& width,
                        int32_t& height) {
    auto it = windows().find(dialog);
    return it != windows().end() && read_surface_pixels(it->second, pixels, width, height);
}

}  // namespace ocutrax::platform::sdl
