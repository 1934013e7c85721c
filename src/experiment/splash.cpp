#include "experiment/splash.h"

#include <cstdint>
#include <vector>

#include "entry/load.h"
#include "entry/unload.h"
#include "experiment/splash_picture.h"
#include "experiment/version.h"
#include "input/key_reading.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/messages.h"
#include "platform/picture_windows.h"
#include "platform/windows.h"
#include "timing/clock.h"

namespace ocutrax::experiment {

namespace {

// The splash picture as a bitmap; what the window shows (the picture with the version on it),
// as a 32-bit bitmap with a memory context on it; the window. Used on the thread that loads the
// library only.
struct Splash {
    platform::WindowId window = platform::no_window;
    platform::ObjectId picture = 0;
    platform::ObjectId shown = 0;
    platform::DcId dc = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool painted = false;  // painted and shown
};

Splash& splash() {
    static constinit Splash s;
    return s;
}

// The 16-colour picture as an 8-bit bitmap with a colour table of its 16 colours.
platform::ObjectId load_picture() {
    const SplashPicture& p = splash_picture();
    const auto row_bytes = static_cast<size_t>((p.width + 1) / 2);
    if (p.width <= 0 || p.height <= 0 ||
        p.pixels.size() != row_bytes * static_cast<size_t>(p.height)) {
        return 0;
    }
    platform::BitmapFormat format{p.width, -p.height, 8, {}};
    for (size_t i = 0; i < 16; ++i) {
        format.colours.push_back({p.colours[i * 3], p.colours[i * 3 + 1], p.colours[i * 3 + 2], 0});
    }
    const platform::ObjectId bitmap = platform::create_dib_section(format);
    uint8_t* bits = platform::bitmap_bits(bitmap);
    if (bits == nullptr) {
        platform::delete_object(bitmap);
        return 0;
    }
    const auto stride = static_cast<size_t>(platform::Surface::stride_for(p.width, 8));
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t two =
                p.pixels[static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x / 2)];
            bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
                static_cast<uint8_t>(x % 2 == 0 ? two >> 4 : two & 0x0F);
        }
    }
    return bitmap;
}

// The picture at the window's top-left corner and the version on it, in a 16-pixel Arial of
// weight 600 in black, then shown.
void paint(Splash& s) {
    platform::ObjectId brush = platform::create_solid_brush(0);
    platform::fill_rect(s.dc, {0, 0, s.width, s.height}, brush);
    platform::delete_object(brush);
    const platform::DcId memory = platform::create_memory_dc();
    const platform::ObjectId old = platform::select_object(memory, s.picture);
    platform::BitmapFormat format;
    platform::bitmap_format(s.picture, format);
    platform::bit_blt(s.dc, 0, 0, format.width, format.height < 0 ? -format.height : format.height,
                      memory, 0, 0, platform::gdi::srccopy);
    platform::select_object(memory, old);
    platform::delete_dc(memory);
    const platform::ObjectId font = platform::create_font(-16, 600, "Arial");
    if (font != 0) {
        const platform::ObjectId stock = platform::select_object(s.dc, font);
        platform::set_background_mode(s.dc, platform::gdi::transparent);
        platform::set_text_colour(s.dc, platform::gdi::palette_relative_flag);  // black
        platform::text_out(s.dc, 160, 270, library_version_text);
        platform::select_object(s.dc, stock);
        platform::delete_object(font);
    }
    s.painted = platform::show_picture_window(
        s.window, reinterpret_cast<const uint32_t*>(platform::bitmap_bits(s.shown)), s.width,
        s.height, false);
}

void raise(Splash& s) {
    platform::bring_window_to_top(s.window);
    platform::show_picture_window(s.window,
                                  reinterpret_cast<const uint32_t*>(platform::bitmap_bits(s.shown)),
                                  s.width, s.height, true);
}

intptr_t splash_proc(platform::WindowId window, uint32_t message, uintptr_t wparam, intptr_t) {
    Splash& s = splash();
    switch (message) {
        case platform::msg::paint:
            if (window == s.window) {
                paint(s);
            }
            return 1;
        case platform::msg::key_down:
            // Only while the key is still down: a key-down left over from long ago is no answer.
            if (wparam == platform::vk::escape && input::escape_held() != 0) {
                platform::destroy_window(window);
            }
            return 0;
        case platform::msg::destroy:
            platform::hide_picture_window(window);
            if (window == s.window) {
                s.window = platform::no_window;  // ends the holding
            }
            return 0;
        default:
            return 0;
    }
}

void release(Splash& s) {
    platform::delete_dc(s.dc);
    platform::delete_object(s.shown);
    platform::delete_object(s.picture);
    s = Splash{};
}

[[maybe_unused]] const bool shown_at_load = entry::at_load(show_splash);
[[maybe_unused]] const bool removed_at_unload = entry::at_unload(remove_splash);

}  // namespace

platform::Rect splash_placement(int32_t desktop_width, int32_t desktop_height,
                                int32_t picture_width, int32_t picture_height) {
    // Centred, in signed arithmetic: a desktop smaller than the picture shows its middle.
    auto first = [](int64_t desktop, int64_t picture) {
        const int64_t d = desktop - picture;
        return static_cast<int32_t>(d >= 0 ? d / 2 : -((-d + 1) / 2));
    };
    auto last = [](int64_t desktop, int64_t picture) {
        return static_cast<int32_t>((desktop + picture) / 2 + 1);
    };
    return {first(desktop_width, picture_width), first(desktop_height, picture_height),
            last(desktop_width, picture_width), last(desktop_height, picture_height)};
}

bool create_splash() {
    Splash& s = splash();
    if (s.window != platform::no_window || !platform::can_show_picture_windows()) {
        return false;
    }
    s.painted = false;
    s.picture = load_picture();
    if (s.picture == 0) {
        return false;
    }
    int32_t desktop_width = 0;
    int32_t desktop_height = 0;
    platform::desktop_size(desktop_width, desktop_height);
    const SplashPicture& p = splash_picture();
    const platform::Rect at = splash_placement(desktop_width, desktop_height, p.width, p.height);
    s.width = at.right - at.left;
    s.height = at.bottom - at.top;
    s.shown = platform::create_dib_section({s.width, -s.height, 32, {}});
    s.dc = platform::create_memory_dc();
    if (s.shown == 0 || platform::select_object(s.dc, s.shown) == 0) {
        release(s);
        return false;
    }
    platform::WindowSpec params;
    params.title = splash_title;
    params.rect = at;
    params.proc = splash_proc;
    s.window = platform::create_window(params);
    if (s.window == platform::no_window) {
        release(s);
        return false;
    }
    platform::send_message(s.window, platform::msg::paint, 0, 0);
    if (!s.painted) {  // the backend could not show it
        remove_splash();
        return false;
    }
    return true;
}

void hold_splash(uint32_t start_ms, uint32_t duration_ms) {
    Splash& s = splash();
    // The loop polls without sleeping, as every wait of the library does. (Waiting for the sdl
    // backend's input instead would have SDL wake itself through a second connection to the X
    // server, whose message can reach the server after the window it is for has gone when
    // Escape closes the splash: an X error that ends the program.)
    while (s.window != platform::no_window && timing::milliseconds() - start_ms < duration_ms) {
        platform::Message m;
        while (platform::peek_message(m, {}, true)) {
            platform::translate_message(m);
            platform::dispatch_message(m);
        }
        if (s.window != platform::no_window && platform::top_window() != s.window) {
            raise(s);
        }
    }
}

void remove_splash() {
    Splash& s = splash();
    if (s.window != platform::no_window) {
        platform::destroy_window(s.window);
    }
    release(s);
}

void show_splash() {
    const uint32_t start = timing::milliseconds();
    if (create_splash()) {
        hold_splash(start, splash_duration_ms);
        remove_splash();
    }
}

platform::WindowId splash_window() {
    return splash().window;
}

}  // namespace ocutrax::experiment
