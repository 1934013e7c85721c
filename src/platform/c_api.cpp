// The exported calls of the platform layer: thin checks over the platform's own functions.
#include <map>
#include <mutex>
#include <string>

#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/windows.h"

using namespace ocutrax;
using namespace ocutrax::platform;

static_assert(WM_KEYDOWN == msg::key_down && WM_CHAR == msg::character && WM_QUIT == msg::quit);
static_assert(VK_ESCAPE == vk::escape && VK_F1 == vk::f1 && VK_PRIOR == vk::prior);

namespace {

Message to_message(const ocutrax_message& m) {
    Message out;
    out.window = window_of(m.window);
    out.message = m.message;
    out.wparam = m.wparam;
    out.lparam = m.lparam;
    out.time = m.time;
    if (m.message == msg::key_down) {
        // A key-down handed back by the application types with the shift state of now.
        out.modifiers = static_cast<uint8_t>((key_is_down(vk::shift) ? modifier::shift : 0) |
                                             (key_is_down(vk::control) ? modifier::control : 0));
    }
    return out;
}

// Messages taken from the queue keep the modifiers of their moment for translation.
thread_local Message last_peeked;

// The application's window procedures, called through one procedure of the platform's own type
// (calling a function through a pointer of another type would be undefined).
std::mutex procs_mutex;
std::map<WindowId, ocutrax_window_proc> procs;
thread_local ocutrax_window_proc proc_being_created = nullptr;

intptr_t application_proc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ocutrax_window_proc proc = nullptr;
    {
        std::lock_guard lock(procs_mutex);
        auto it = procs.find(window);
        if (it == procs.end() && proc_being_created) {
            // The creation message arrives before create_window has returned the handle.
            it = procs.emplace(window, proc_being_created).first;
        }
        if (it != procs.end()) {
            proc = it->second;
        }
        if (message == msg::destroy) {
            procs.erase(window);
        }
    }
    return proc ? proc(handle_of_window(window), message, wparam, lparam) : 0;
}

}  // namespace

extern "C" {

ocutrax_window platform_create_window(const char* title, int32_t left, int32_t top, int32_t width,
                                      int32_t height, ocutrax_window_proc proc) {
    return guarded<ocutrax_window>(nullptr, [&] {
        if (width <= 0 || height <= 0) {
            return static_cast<ocutrax_window>(nullptr);
        }
        WindowSpec params;
        params.title = title ? title : "";
        params.rect = Rect{left, top, left + width, top + height};
        params.proc = proc ? application_proc : nullptr;
        proc_being_created = proc;
        WindowId id = create_window(params);
        proc_being_created = nullptr;
        return handle_of_window(id);
    });
}

int16_t platform_destroy_window(ocutrax_window window) {
    return guarded<int16_t>(-1, [&] {
        return static_cast<int16_t>(fits(window) && destroy_window(window_of(window)) ? 0 : -1);
    });
}

int16_t platform_post_message(ocutrax_window window, uint32_t message, uintptr_t wparam,
                              intptr_t lparam) {
    return guarded<int16_t>(-1, [&] {
        return static_cast<int16_t>(
            fits(window) && post_message(window_of(window), message, wparam, lparam) ? 0 : -1);
    });
}

int16_t platform_peek_message(ocutrax_message* message, uint32_t first, uint32_t last,
                              int16_t remove) {
    return guarded<int16_t>(0, [&] {
        if (!message) {
            return int16_t{0};
        }
        Message m;
        if (!peek_message(m, PeekFilter{no_window, first, last}, remove != 0)) {
            return int16_t{0};
        }
        last_peeked = m;
        *message =
            ocutrax_message{handle_of_window(m.window), m.message, m.wparam, m.lparam, m.time};
        return int16_t{1};
    });
}

int16_t platform_translate_message(const ocutrax_message* message) {
    return guarded<int16_t>(0, [&] {
        if (!message) {
            return int16_t{0};
        }
        Message m = to_message(*message);
        if (last_peeked.message == m.message && last_peeked.window == m.window &&
            last_peeked.wparam == m.wparam && last_peeked.lparam == m.lparam &&
            last_peeked.time == m.time) {
            m.modifiers = last_peeked.modifiers;
        }
        return static_cast<int16_t>(translate_message(m) ? 1 : 0);
    });
}

intptr_t platform_dispatch_message(const ocutrax_message* message) {
    return guarded<intptr_t>(0,
                             [&] { return message ? dispatch_message(to_message(*message)) : 0; });
}

void platform_press_key(uint32_t virtual_key) {
    guarded_void([&] { press_key(virtual_key); });
}

void platform_release_key(uint32_t virtual_key) {
    guarded_void([&] { release_key(virtual_key); });
}

void platform_hold_key(uint32_t virtual_key, int16_t down) {
    guarded_void([&] { set_key_held(virtual_key, down != 0); });
}

int16_t platform_set_screen_mode(int32_t width, int32_t height, int16_t bits, double refresh_hz) {
    return guarded<int16_t>(-1, [&] {
        return static_cast<int16_t>(set_screen_mode({width, height, bits, refresh_hz}) ? 0 : -1);
    });
}

ocutrax_dc platform_get_dc(ocutrax_window window) {
    return guarded<ocutrax_dc>(
        nullptr, [&] { return fits(window) ? handle_of_dc(get_dc(window_of(window))) : nullptr; });
}

int16_t platform_release_dc(ocutrax_window window, ocutrax_dc dc) {
    return guarded<int16_t>(-1, [&] {
        return static_cast<int16_t>(
            fits(window) && fits(dc) && release_dc(window_of(window), dc_of(dc)) ? 0 : -1);
    });
}

int16_t platform_fill_rect(ocutrax_dc dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           uint32_t colour) {
    return guarded<int16_t>(-1, [&] {
        if (!fits(dc) || !is_dc(dc_of(dc))) {
            return int16_t{-1};
        }
        ObjectId brush = create_solid_brush(colour);
        bool ok = fill_rect(dc_of(dc), Rect{left, top, right, bottom}, brush);
        delete_object(brush);
        return static_cast<int16_t>(ok ? 0 : -1);
    });
}

uint32_t platform_get_pixel(ocutrax_dc dc, int32_t x, int32_t y) {
    return guarded<uint32_t>(
        invalid_colour, [&] { return fits(dc) ? get_pixel(dc_of(dc), x, y) : invalid_colour; });
}

ocutrax_bitmap platform_create_bitmap(int32_t width, int32_t height, int16_t bits) {
    return guarded<ocutrax_bitmap>(nullptr, [&] {
        if (height <= 0) {
            return static_cast<ocutrax_bitmap>(nullptr);
        }
        return handle_of_bitmap(create_dib_section(BitmapFormat{width, height, bits, {}}));
    });
}

void* platform_bitmap_bits(ocutrax_bitmap bitmap) {
    return guarded<void*>(nullptr, [&] {
        return fits(bitmap) ? static_cast<void*>(bitmap_bits(bitmap_of(bitmap))) : nullptr;
    });
}

ocutrax_dc platform_bitmap_dc(ocutrax_bitmap bitmap) {
    return guarded<ocutrax_dc>(nullptr, [&] {
        if (!fits(bitmap) || !bitmap_bits(bitmap_of(bitmap))) {
            return static_cast<ocutrax_dc>(nullptr);
        }
        DcId dc = create_memory_dc();
        if (select_object(dc, bitmap_of(bitmap)) == 0) {
            delete_dc(dc);
            return static_cast<ocutrax_dc>(nullptr);
        }
        return handle_of_dc(dc);
    });
}

int16_t platform_delete_bitmap_dc(ocutrax_dc dc) {
    return guarded<int16_t>(
        -1, [&] { return static_cast<int16_t>(fits(dc) && delete_dc(dc_of(dc)) ? 0 : -1); });
}

int16_t platform_delete_bitmap(ocutrax_bitmap bitmap) {
    return guarded<int16_t>(-1, [&] {
        return static_cast<int16_t>(fits(bitmap) && bitmap_bits(bitmap_of(bitmap)) &&
                                            delete_object(bitmap_of(bitmap))
                                        ? 0
                                        : -1);
    });
}

int16_t platform_draw_bitmap(ocutrax_dc dc, int32_t x, int32_t y, ocutrax_bitmap bitmap) {
    return guarded<int16_t>(-1, [&] {
        BitmapFormat format;
        if (!fits(dc) || !fits(bitmap) || !bitmap_format(bitmap_of(bitmap), format)) {
            return int16_t{-1};
        }
        DibSource source;
        source.bits = bitmap_bits(bitmap_of(bitmap));
        source.format = format;
        int32_t h = format.height < 0 ? -format.height : format.height;
        int rows = stretch_dibits(dc_of(dc), x, y, format.width, h, 0, 0, format.width, h, source,
                                  gdi::dib_rgb_colors, gdi::srccopy);
        return static_cast<int16_t>(rows >= 0 && is_dc(dc_of(dc)) ? 0 : -1);
    });
}

int16_t platform_save_picture(ocutrax_window window, const char* png_path) {
    return guarded<int16_t>(-1, [&] {
        if (!fits(window) || !png_path || !*png_path) {
            return int16_t{-1};
        }
        return static_cast<int16_t>(save_png(window_of(window), png_path) ? 0 : -1);
    });
}

}  // extern "C"
