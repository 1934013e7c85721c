// The SDL backend: the in-memory screen shown in a real window (full screen, or windowed when
// OCUTRAX_SDL_WINDOWED is set), and the window's keyboard and mouse events turned into the
// platform's key presses and mouse messages. A present writes only the changed rows into the
// window's surface and sends only that rectangle to the display server; a window of another
// size than the screen shows it scaled, kept in proportion and centred.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/constants.h"
#include "platform/core/backend.h"
#include "platform/keyboard.h"
#include "platform/library_icon.h"
#include "platform/messages.h"
#include "platform/mouse.h"
#include "platform/sdl/key_map.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace {

struct State {
    SDL_Window* window = nullptr;
    Uint32 window_id = 0;
    SDL_Surface* surface = nullptr;  // the window's surface as last taken
    SDL_Rect shown{};                // where the screen lies in the window
    int32_t width = 0;               // the screen's size
    int32_t height = 0;
};

// Lives for the process, so that the unload step can still close the window.
State& state() {
    static State* s = new State;
    return *s;
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A display is named (an X server, a Wayland compositor), or SDL is told which video driver to
// use (its dummy or offscreen drivers need neither). Nothing is opened to find out.
bool sdl_available() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

void sdl_close() {
    State& s = state();
    if (!s.window) {
        return;
    }
    SDL_DestroyWindow(s.window);
    s = State{};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool sdl_open(int32_t width, int32_t height) {
    State& s = state();
    if (!sdl::init_video()) {
        return false;
    }
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (!set("OCUTRAX_SDL_WINDOWED")) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    s.window = SDL_CreateWindow("Ocutrax", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, flags);
    if (!s.window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl::give_icon(s.window);
    s.window_id = SDL_GetWindowID(s.window);
    s.width = width;
    s.height = height;
    return true;
}

// The window's surface, taken again when the window was resized (the old one is then gone),
// cleared and laid out for the screen; false when the window has none.
bool take_surface(State& s, int32_t width, int32_t height, bool& everything) {
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (!surface) {
        return false;
    }
    if (surface != s.surface || width != s.width || height != s.height) {
        s.surface = surface;
        s.width = width;
        s.height = height;
        const double scale = std::min(static_cast<double>(surface->w) / width,
                                      static_cast<double>(surface->h) / height);
        const int w = std::max(1, static_cast<int>(width * scale));
        const int h = std::max(1, static_cast<int>(height * scale));
        s.shown = SDL_Rect{(surface->w - w) / 2, (surface->h - h) / 2, w, h};
        SDL_FillRect(surface, nullptr, 0);
        everything = true;
    }
    return true;
}

bool direct(const State& s) {
    const Uint32 f = s.surface->format->format;
    return s.shown.x == 0 && s.shown.y == 0 && s.shown.w == s.width && s.shown.h == s.height &&
           (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888);
}

void sdl_present(const Frame& frame, const Rect& changed) {
    State& s = state();
    bool everything = false;
    if (!s.window || !take_surface(s, frame.width, frame.height, everything)) {
        return;
    }
    if (direct(s)) {
        // The window shows the screen pixel for pixel in the frame's own format: the changed
        // rows are copied as they are and only their rectangle goes to the display server.
        const Rect area = everything ? Rect{0, 0, frame.width, frame.height} : changed;
        if (SDL_MUSTLOCK(s.surface)) {
            SDL_LockSurface(s.surface);
        }
        const auto columns = static_cast<size_t>(area.right - area.left);
        auto* pixels = static_cast<uint8_t*>(s.surface->pixels);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(s.surface->pitch) +
                            static_cast<size_t>(area.left) * 4,
                        frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.pitch) +
                            area.left,
                        columns * 4);
        }
        if (SDL_MUSTLOCK(s.surface)) {
            SDL_UnlockSurface(s.surface);
        }
        const SDL_Rect r{area.left, area.top, area.right - area.left, area.bottom - area.top};
        SDL_UpdateWindowSurfaceRects(s.window, &r, 1);
        return;
    }
    // Scaled, or in another pixel format: SDL converts and scales the whole picture.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(frame.pixels), frame.width, frame.height, 32, frame.pitch * 4,
        SDL_PIXELFORMAT_RGB888);
    if (!picture) {
        return;
    }
    SDL_Rect target = s.shown;
    SDL_BlitScaled(picture, nullptr, s.surface, &target);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(s.window);
}

// A point of the window as a point of the screen it shows.
bool screen_point(const State& s, int wx, int wy, int32_t& x, int32_t& y) {
    if (s.shown.w <= 0 || s.shown.h <= 0) {
        return false;
    }
    x = static_cast<int32_t>(static_cast<int64_t>(wx - s.shown.x) * s.width / s.shown.w);
    y = static_cast<int32_t>(static_cast<int64_t>(wy - s.shown.y) * s.height / s.shown.h);
    return true;
}

void mouse_button(const SDL_MouseButtonEvent& e) {
    MouseButton button = e.button == SDL_BUTTON_RIGHT    ? MouseButton::right
                         : e.button == SDL_BUTTON_MIDDLE ? MouseButton::middle
                                                         : MouseButton::left;
    int32_t x = 0;
    int32_t y = 0;
    if (!screen_point(state(), e.x, e.y, x, y)) {
        return;
    }
    if (e.state == SDL_PRESSED) {
        press_mouse_button(button, x, y);
    } else {
        release_mouse_button(button, x, y);
    }
}

void window_event(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            // The surface still holds the picture: show it again without converting anything.
            SDL_UpdateWindowSurface(state().window);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            request_full_present();
            break;
        default:
            break;
    }
}

void sdl_pump_input() {
    State& s = state();
    if (!s.window && !sdl::has_dialogs()) {
        return;  // no window of SDL's is open, so nothing is asked of it
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (sdl::dialog_event(event)) {
            continue;
        }
        switch (event.type) {
            case SDL_KEYDOWN:
                if (uint32_t key = sdl::virtual_key_of(event.key.keysym.sym)) {
                    press_key(key);
                }
                break;
            case SDL_KEYUP:
                if (uint32_t key = sdl::virtual_key_of(event.key.keysym.sym)) {
                    release_key(key);
                }
                break;
            case SDL_MOUSEMOTION: {
                int32_t x = 0;
                int32_t y = 0;
                if (screen_point(s, event.motion.x, event.motion.y, x, y)) {
                    move_mouse(x, y);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                mouse_button(event.button);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.windowID == s.window_id) {
                    window_event(event.window);
                }
                break;
            case SDL_QUIT:
                // Closing the real window asks the window in front to close, as Alt+F4 would.
                if (WindowId front = foreground_window()) {
                    post_message(front, msg::close, 0, 0);
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace

const DisplayBackend* sdl_backend() {
    static const DisplayBackend backend{
        .name = "sdl",
        .available = sdl_available,
        .open = sdl_open,
        .close = sdl_close,
        .present = sdl_present,
        .pump_input = sdl_pump_input,
        .shows_windows = true,
        // No source of the real retrace is read: the retrace is reported as not supported.
        .show_notice = sdl::show_notice,
        .alert_sound = sdl::alert_sound,
        .play_sound = sdl::play_sound,
        .play_sound_file = sdl::play_sound_file,
        .sound_output_devices = sdl::sound_output_devices,
        .show_dialog = sdl::show_dialog,
        .hide_dialog = sdl::hide_dialog,
        .wait_for_input = sdl::wait_for_input,
        .desktop_size = sdl::desktop_size,
    };
    return &backend;
}

namespace sdl {

bool init_video() {
    // A window's surface is the display server's own image (shared memory on X11). Left to
    // itself SDL may put a renderer behind it, which without a graphics card means OpenGL drawn
    // in software and milliseconds for every update, however small (SDL_FRAMEBUFFER_ACCELERATION
    // in the environment still decides).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void give_icon(SDL_Window* window) {
    const LibraryIcon& icon = library_icon();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

bool read_surface_pixels(SDL_Window* window, std::vector<uint32_t>& pixels, int32_t& width,
                         int32_t& height) {
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        return false;
    }
    pixels.assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0);
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_RGB888, pixels.data(),
                          surface->w * 4) != 0) {
        return false;
    }
    for (auto& p : pixels) {
        p &= 0x00FFFFFF;
    }
    width = surface->w;
    height = surface->h;
    return true;
}

bool read_window_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    return read_surface_pixels(state().window, pixels, width, height);
}

}  // namespace sdl

}  // namespace ocutrax::platform
