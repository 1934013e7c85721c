// The SDL backend: the in-memory screen shown in a real window (full screen, or windowed when
// OCUTRAX_SDL_WINDOWED is set), brought up to date on every flush, and the window's keyboard
// events turned into key presses and releases of the platform's keyboard.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/core/backend.h"
#include "platform/constants.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/sdl/key_map.h"
#include "platform/surface.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace {

struct State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> frame;  // the last presented screen, 0x00RRGGBB
};

State& state() {
    static State s;
    return s;
}

bool sdl_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        return false;
    }
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool make_texture(State& s, int32_t width, int32_t height) {
    if (s.texture) {
        SDL_DestroyTexture(s.texture);
    }
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    s.width = width;
    s.height = height;
    return s.texture != nullptr;
}

void sdl_close() {
    State& s = state();
    if (s.texture) {
        SDL_DestroyTexture(s.texture);
    }
    if (s.renderer) {
        SDL_DestroyRenderer(s.renderer);
    }
    if (s.window) {
        SDL_DestroyWindow(s.window);
    }
    s = State{};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool sdl_open(int32_t width, int32_t height) {
    State& s = state();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    Uint32 flags = SDL_WINDOW_SHOWN;
    const char* windowed = std::getenv("OCUTRAX_SDL_WINDOWED");
    if (!windowed || !*windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    s.window = SDL_CreateWindow("Ocutrax", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, flags);
    if (s.window) {
        // The software renderer works everywhere, a virtual X server included, and keeps the
        // shown pixels exactly those of the screen.
        s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!s.renderer || !make_texture(s, width, height)) {
        sdl_close();
        return false;
    }
    SDL_RenderSetLogicalSize(s.renderer, width, height);
    return true;
}

void sdl_present(const Surface& screen) {
    State& s = state();
    if (!s.renderer) {
        return;
    }
    if ((screen.width != s.width || screen.height != s.height) &&
        !make_texture(s, screen.width, screen.height)) {
        return;
    }
    s.frame.resize(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height));
    for (int32_t y = 0; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
            Colour c = screen.colour_at(x, y);
            s.frame[static_cast<size_t>(y) * static_cast<size_t>(screen.width) +
                    static_cast<size_t>(x)] =
                (uint32_t{red_of(c)} << 16) | (uint32_t{green_of(c)} << 8) | blue_of(c);
        }
    }
    SDL_UpdateTexture(s.texture, nullptr, s.frame.data(), screen.width * 4);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
}

void sdl_pump_input() {
    if (!state().window) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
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
        "sdl",          sdl_available, sdl_open, sdl_close,        sdl_present,
        sdl_pump_input, true,          false,    sdl::show_notice, sdl::alert_sound};
    return &backend;
}

namespace sdl {

bool read_window_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    State& s = state();
    if (!s.renderer) {
        return false;
    }
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(s.renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        return false;
    }
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) !=
        0) {
        return false;
    }
    for (auto& p : pixels) {
        p &= 0x00FFFFFF;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace sdl

}  // namespace ocutrax::platform
