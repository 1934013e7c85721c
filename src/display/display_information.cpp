/*
 * Fills one shared description of the display from the screen's device context and works out the
 * refresh rate by timing retraces. A refresh hands the single measurement to the rule that repeats
 * it and chooses between the measured and the system's rate. That rule also sets the retrace flag,
 * which the wait inside each measurement reads in turn, so a display judged unusable makes later
 * waits return at once.
 */
#include "display/display_information.h"

#include <atomic>

#include "display/retrace.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/posix/time_source.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace ocutrax::display {

namespace {

// These values stand until the first refresh: a 640 by 480 screen, whose right and bottom edges
// are inclusive and therefore 639 and 479.
display_information info{0, 0, 639, 479, 640, 480, 8, 256, 20, 1, 60.0f, 0};
std::atomic<bool> retrace_ok{true};

}  // namespace

const display_information& current_display_information() {
    return info;
}

bool retrace_available() {
    return retrace_ok.load();
}
void set_retrace_available(bool available) {
    retrace_ok.store(available);
}

// Systems outside the NT family give 0 and NT versions before 5 give 1. From there the minor
// number decides: 5.0 gives 2 and 5.1 gives 3.
int32_t windows_version_of(bool nt_family, int major, int minor) {
    if (!nt_family) {
        return 0;
    }
    return major < 5 ? 1 : minor + 2;
}

float measure_refresh_once() {
    int64_t frequency = 0;
    if (!platform::performance_frequency(&frequency) || frequency <= 0) {
        return 0.0f;
    }
    // The first wait only lines the start up with a retrace, so that the five timed waits cover
    // whole periods.
    wait_for_refresh();
    int64_t t1 = platform::performance_counter();
    for (int i = 0; i < 5; ++i) {
        wait_for_refresh();
    }
    int64_t t2 = platform::performance_counter();
    // The average period in whole microseconds. At 60 Hz five periods take about 83333, which
    // gives 16666 and a rate of about 60.002. Waits that return at once can give 0, which must not
    // reach the division below.
    int64_t period = ((t2 - t1) * 1000000 / frequency) / 5;
    if (period == 0) {
        return 0.0f;
    }
    return static_cast<float>(1000000.0 / static_cast<double>(period));
}

float measure_refresh(const std::function<float()>& measure, int system_refresh) {
    // The flag must be set before measuring: after an earlier failure it would still be false, and
    // the waits would return without waiting.
    set_retrace_available(true);
    float best = 0.0f;
    int good = 0;
    for (int n = 0; n < 51 && good < 5; ++n) {
        float r = measure();
        if (r > best) {
            best = r;
        }
        if (r >= 50.0f) {
            ++good;
        }
    }
    if (best < 50.0f) {
        set_retrace_available(false);
        return static_cast<float>(system_refresh);
    }
    return best;
}

void refresh_display_information(display_information* out) {
    platform::DcId dc = platform::get_dc(platform::no_window);
    platform::SystemVersion v = platform::system_version();
    info.windows_version = windows_version_of(v.nt_family, v.major, v.minor);
    info.bits_per_pixel = platform::device_caps(dc, platform::gdi::bitspixel);
    info.width = platform::device_caps(dc, platform::gdi::horzres);
    info.height = platform::device_caps(dc, platform::gdi::vertres);
    info.left = 0;
    info.top = 0;
    info.right = info.width - 1;
    info.bottom = info.height - 1;
    int system_refresh = platform::device_caps(dc, platform::gdi::vrefresh);
    if (platform::retrace_supported()) {
        info.refresh_rate = measure_refresh(measure_refresh_once, system_refresh);
    } else {
        // Nothing reports the retrace here (a real window without a vblank source): the
        // measurement could only time out, so the system's figure stands at once.
        set_retrace_available(false);
        info.refresh_rate = static_cast<float>(system_refresh);
    }
    // A negative colour count is how the system reports more than 8 bits per pixel, where there
    // are no palette figures to give.
    if (platform::device_caps(dc, platform::gdi::numcolors) < 0) {
        info.palette_size = 0;
        info.palette_reserved = 0;
    } else {
        info.palette_size = platform::device_caps(dc, platform::gdi::sizepalette);
        info.palette_reserved = platform::device_caps(dc, platform::gdi::numreserved);
    }
    info.reserved_one = 1;
    platform::release_dc(platform::no_window, dc);
    if (out) {
        *out = info;
    }
}

}  // namespace ocutrax::display
