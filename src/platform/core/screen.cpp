// The in-memory screen: its mode, its simulated retrace and pictures of it.
#include <png.h>
#include <chrono>
#include <cstdio>

#include "platform/core/backend.h"
#include "platform/core/gdi_state.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::platform {

using namespace detail;

ScreenMode screen_mode() {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return g.mode;
}

// Checks the rate and builds the new surface before taking the lock or touching shared state, so a
// refused mode leaves the old screen and its picture as they were. On success the old contents are
// gone: the new screen starts with every byte zero.
bool set_screen_mode(const ScreenMode& mode) {
    // The test is written as a negated range so that a NaN rate, which fails every comparison, is
    // refused too.
    if (!(mode.refresh_hz > 0.0 && mode.refresh_hz <= 1000.0)) {
        return false;
    }
    Surface fresh;
    if (!fresh.allocate(mode.width, mode.height, mode.bits, false)) {
        return false;
    }
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    g.mode = mode;
    g.screen = std::move(fresh);
    // data is a raw pointer into storage, so it is set again from the vector that g.screen now
    // owns.
    g.screen.data = g.screen.storage.data();
    g.palette_use = 1;
    reset_system_palette(g);
    return true;
}

bool is_palette_device() {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    return g.screen.bits == 8;
}

bool in_vertical_retrace_at(int64_t nanoseconds) {
    Gdi& g = gdi_tables();
    double hz;
    {
        std::lock_guard lock(g.mutex);
        hz = g.mode.refresh_hz;
    }
    // At 60 Hz the period is 16,666,666 ns and the retrace is its first twentieth, 833,333 ns. The
    // 1000 Hz ceiling in set_screen_mode keeps the period of a mode set there at 1,000,000 ns or
    // more, so the remainder has no zero divisor.
    auto period = static_cast<int64_t>(1e9 / hz);
    return nanoseconds % period < period / 20;
}

// Copies the epoch under the lock and lets go before in_vertical_retrace_at takes the same mutex
// for the rate.
bool simulated_retrace() {
    Gdi& g = gdi_tables();
    int64_t epoch;
    {
        std::lock_guard lock(g.mutex);
        epoch = g.retrace_epoch_ns;
    }
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    return in_vertical_retrace_at(now - epoch);
}

bool retrace_in_progress() {
    return active_backend().vertical_retrace() == Retrace::in_retrace;
}

bool retrace_supported() {
    return active_backend().vertical_retrace() != Retrace::not_supported;
}

Colour screen_pixel(int32_t x, int32_t y) {
    Gdi& g = gdi_tables();
    std::lock_guard lock(g.mutex);
    if (!g.screen.contains(x, y)) {
        return invalid_colour;
    }
    return g.screen.colour_at(x, y);
}

// Copies the pixels under the lock and encodes them after its release, so drawing does not wait
// for the file. With no_window the whole screen is taken.
bool save_png(WindowId window, const std::string& path) {
    Rect area;
    std::vector<uint8_t> rgb_rows;
    {
        Gdi& g = gdi_tables();
        std::lock_guard lock(g.mutex);
        Rect whole{0, 0, g.screen.width, g.screen.height};
        area = whole;
        if (window != no_window) {
            Rect r;
            if (!window_rect(window, r)) {
                return false;
            }
            // A window partly off the screen is cropped, not padded: one spanning -10 to 90 across
            // gives a picture 90 pixels wide. One wholly outside leaves an empty area, and the
            // call fails without writing a file.
            area = intersect(r, whole);
        }
        if (area.empty()) {
            return false;
        }
        rgb_rows.reserve(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()) *
                         3);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                Colour c = g.screen.colour_at(x, y);
                rgb_rows.push_back(red_of(c));
                rgb_rows.push_back(green_of(c));
                rgb_rows.push_back(blue_of(c));
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(area.width());
    image.height = static_cast<png_uint_32>(area.height());
    image.format = PNG_FORMAT_RGB;
    // Written beside the target and renamed into place, so a failed write leaves no half file.
    std::string temporary = path + ".partial";
    // The row stride of 0 tells libpng that rows are packed with no padding, which is how the loop
    // above filled rgb_rows.
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, rgb_rows.data(), 0, nullptr)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace ocutrax::platform
