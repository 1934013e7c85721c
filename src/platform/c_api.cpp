// The exported calls of the platform layer: each checks its arguments once (handles that cannot
// be ours, missing pointers) and calls one function of the platform's own.
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/program_windows.h"
#include "platform/screen.h"
#include "platform/windows.h"

using namespace ocutrax;
using namespace ocutrax::platform;

// Message and key numbers cross this boundary unconverted, so the names on both sides must have
// equal values; a mismatch stops the build.
static_assert(WM_KEYDOWN == msg::key_down && WM_CHAR == msg::character && WM_QUIT == msg::quit);
static_assert(VK_ESCAPE == vk::escape && VK_F1 == vk::f1 && VK_PRIOR == vk::prior);

namespace {

// Callers test fits(m.window) before this runs, because window_of is applied unconditionally. The
// public message supplies five values; the sixth is set to 0.
Message from_program(const ocutrax_message& m) {
    return Message{window_of(m.window), m.message, m.wparam, m.lparam, m.time, 0};
}

// Turns success into 0 and failure into -1, the same -1 that these calls give guarded as its first
// argument, so a caller sees one failure value.
int16_t status(bool ok) {
    return static_cast<int16_t>(ok ? 0 : -1);
}

}  // namespace

extern "C" {

ocutrax_window platform_create_window(const char* title, int32_t left, int32_t top, int32_t width,
                                      int32_t height, ocutrax_window_proc proc) {
    return guarded<ocutrax_window>(nullptr, [&] {
        // A null title becomes an empty one, so create_program_window gets a valid string either
        // way. The window procedure is passed on as given.
        return handle_of_window(
            create_program_window(title ? title : "", left, top, width, height, proc));
    });
}

int16_t platform_destroy_window(ocutrax_window window) {
    return guarded<int16_t>(
        -1, [&] { return status(fits(window) && destroy_window(window_of(window))); });
}

int16_t platform_post_message(ocutrax_window window, uint32_t message, uintptr_t wparam,
                              intptr_t lparam) {
    return guarded<int16_t>(-1, [&] {
        return status(fits(window) && post_message(window_of(window), message, wparam, lparam));
    });
}

int16_t platform_peek_message(ocutrax_message* message, uint32_t first, uint32_t last,
                              int16_t remove) {
    return guarded<int16_t>(0, [&] {
        Message m;
        // The null test comes before the peek, so a message is not taken from the queue when there
        // is nowhere to store it. On a 0 return the caller's structure is left untouched.
        if (!message || !peek_program_message(m, PeekFilter{no_window, first, last}, remove != 0)) {
            return int16_t{0};
        }
        *message =
            ocutrax_message{handle_of_window(m.window), m.message, m.wparam, m.lparam, m.time};
        return int16_t{1};
    });
}

// Answers 1 or 0, not the 0 or -1 of status: 0 covers a null message, a window handle that does
// not fit and a message that was not translated.
int16_t platform_translate_message(const ocutrax_message* message) {
    return guarded<int16_t>(0, [&] {
        return static_cast<int16_t>(message && fits(message->window) &&
                                            translate_program_message(from_program(*message))
                                        ? 1
                                        : 0);
    });
}

// Passes on the result of dispatch_message. A null message or a handle that does not fit also
// gives 0, so 0 alone does not tell a caller that dispatch was refused.
intptr_t platform_dispatch_message(const ocutrax_message* message) {
    return guarded<intptr_t>(0, [&] {
        return message && fits(message->window) ? dispatch_message(from_program(*message)) : 0;
    });
}

void platform_press_key(uint32_t virtual_key) {
    guarded_void([&] { press_key(virtual_key); });
}

void platform_release_key(uint32_t virtual_key) {
    guarded_void([&] { release_key(virtual_key); });
}

void platform_hold_key(uint32_t virtual_key, int16_t down) {
    // Any nonzero value counts as down, not just 1.
    guarded_void([&] { set_key_held(virtual_key, down != 0); });
}

int16_t platform_set_screen_mode(int32_t width, int32_t height, int16_t bits, double refresh_hz) {
    return guarded<int16_t>(-1, [&] {
        return status(set_screen_mode({width, height, bits, refresh_hz}));
    });
}

ocutrax_dc platform_get_dc(ocutrax_window window) {
    return guarded<ocutrax_dc>(
        nullptr, [&] { return fits(window) ? handle_of_dc(get_dc(window_of(window))) : nullptr; });
}

int16_t platform_release_dc(ocutrax_window window, ocutrax_dc dc) {
    return guarded<int16_t>(-1, [&] {
        // Both handles must fit before either is converted; one bad handle gives -1 and release_dc
        // is not called.
        return status(fits(window) && fits(dc) && release_dc(window_of(window), dc_of(dc)));
    });
}

int16_t platform_fill_rect(ocutrax_dc dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           uint32_t colour) {
    return guarded<int16_t>(-1, [&] {
        return status(fits(dc) &&
                      fill_rect_with_colour(dc_of(dc), Rect{left, top, right, bottom}, colour));
    });
}

uint32_t platform_get_pixel(ocutrax_dc dc, int32_t x, int32_t y) {
    // A bad handle yields invalid_colour, not 0, because 0 is the value of black.
    return guarded<uint32_t>(
        invalid_colour, [&] { return fits(dc) ? get_pixel(dc_of(dc), x, y) : invalid_colour; });
}

// A height of zero or less returns null before create_dib_section is reached; in a BitmapFormat a
// negative height stands for rows stored from the top. The colour table is passed empty at every
// depth, 8 bits included.
ocutrax_bitmap platform_create_bitmap(int32_t width, int32_t height, int16_t bits) {
    return guarded<ocutrax_bitmap>(nullptr, [&] {
        // A positive height makes the bitmap bottom-up, as the header promises.
        return height > 0
                   ? handle_of_bitmap(create_dib_section(BitmapFormat{width, height, bits, {}}))
                   : nullptr;
    });
}

void* platform_bitmap_bits(ocutrax_bitmap bitmap) {
    return guarded<void*>(nullptr, [&] {
        return fits(bitmap) ? static_cast<void*>(bitmap_bits(bitmap_of(bitmap))) : nullptr;
    });
}

// The context made here is ended with platform_delete_bitmap_dc, not with platform_release_dc,
// which also needs a window.
ocutrax_dc platform_bitmap_dc(ocutrax_bitmap bitmap) {
    return guarded<ocutrax_dc>(nullptr, [&] {
        return fits(bitmap) ? handle_of_dc(create_bitmap_dc(bitmap_of(bitmap))) : nullptr;
    });
}

int16_t platform_delete_bitmap_dc(ocutrax_dc dc) {
    return guarded<int16_t>(-1, [&] { return status(fits(dc) && delete_dc(dc_of(dc))); });
}

int16_t platform_delete_bitmap(ocutrax_bitmap bitmap) {
    return guarded<int16_t>(
        -1, [&] { return status(fits(bitmap) && delete_bitmap(bitmap_of(bitmap))); });
}

// Draws at the bitmap's own size, with x and y placing its top-left corner. draw_bitmap ignores
// how many rows were drawn, so a bitmap that falls wholly outside the clip still returns 0; -1
// means that a handle, its object or the drawing surface was not found.
int16_t platform_draw_bitmap(ocutrax_dc dc, int32_t x, int32_t y, ocutrax_bitmap bitmap) {
    return guarded<int16_t>(-1, [&] {
        return status(fits(dc) && fits(bitmap) && draw_bitmap(dc_of(dc), x, y, bitmap_of(bitmap)));
    });
}

int16_t platform_save_picture(ocutrax_window window, const char* png_path) {
    return guarded<int16_t>(-1, [&] {
        // The pointer is tested before its first character is read, so a null path and an empty
        // one both give -1 without calling save_png.
        return status(fits(window) && png_path && *png_path &&
                      save_png(window_of(window), png_path));
    });
}

}  // extern "C"
