// The display: which backend is open, and presenting. A present copies only the region drawn
// since the last one, holds the drawing lock only for that copy (a row copy for a 32-bit screen,
// raw rows for the other depths), turns the rows into the backend's form outside the lock, and
// hands the backend the picture with the changed rectangle.
#include "platform/display.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "entry/unload.h"
#include "platform/core/backend.h"
#include "platform/core/gdi_state.h"

namespace ocutrax::platform {

using namespace detail;

// A 32-bit screen pixel is stored blue, green, red, 0: on this little-endian host that is the
// 0x00RRGGBB of a frame, so the rows of such a screen are copied as they are.
static_assert(std::endian::native == std::endian::little);

namespace {

struct Display {
    // One thread at a time works the backend: opening, closing, presenting, taking its input.
    // Never taken while the drawing lock is held (a present takes the drawing lock inside it).
    std::mutex mutex;
    std::atomic<const DisplayBackend*> open{nullptr};
    std::vector<uint32_t> frame;  // the picture last handed to the backend
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> staging;         // changed rows of an 8-, 16- or 24-bit screen
    std::array<uint32_t, 256> colours{};  // an 8-bit screen's system palette, as frame pixels
    PresentRecord record;
};

// Lives for the process: the unload step below closes the backend whatever has been destroyed.
Display& display() {
    static Display* d = new Display;
    return *d;
}

// Under the drawing lock: the changed rows, straight into the frame for a 32-bit screen, else
// as they are stored into the staging rows (with the system palette of an 8-bit screen).
void copy_changed(Display& d, const Surface& s, const Rect& r) {
    const auto columns = static_cast<size_t>(r.right - r.left);
    if (s.bits == 32) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            std::memcpy(&d.frame[static_cast<size_t>(y) * static_cast<size_t>(d.width) +
                                 static_cast<size_t>(r.left)],
                        s.row(y) + static_cast<size_t>(r.left) * 4, columns * 4);
        }
        return;
    }
    const auto bytes = static_cast<size_t>(s.bits / 8);
    d.staging.resize(columns * bytes * static_cast<size_t>(r.bottom - r.top));
    uint8_t* out = d.staging.data();
    for (int32_t y = r.top; y < r.bottom; ++y, out += columns * bytes) {
        std::memcpy(out, s.row(y) + static_cast<size_t>(r.left) * bytes, columns * bytes);
    }
    if (s.bits == 8) {
        for (size_t i = 0; i < 256; ++i) {
            const PaletteEntry& e = s.colours[i];
            d.colours[i] = (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
        }
    }
}

// Outside the lock: the staging rows of an 8-, 16- or 24-bit screen into frame pixels.
void convert_staging(Display& d, int bits, const Rect& r) {
    const auto columns = static_cast<size_t>(r.right - r.left);
    const uint8_t* in = d.staging.data();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* out = &d.frame[static_cast<size_t>(y) * static_cast<size_t>(d.width) +
                                 static_cast<size_t>(r.left)];
        switch (bits) {
            case 8:
                for (size_t x = 0; x < columns; ++x) {
                    out[x] = d.colours[in[x]];
                }
                in += columns;
                break;
            case 16:
                // 5-5-5: each five bits widen to eight by repeating their top bits.
                for (size_t x = 0; x < columns; ++x, in += 2) {
                    const uint32_t v = uint32_t{in[0]} | (uint32_t{in[1]} << 8);
                    const uint32_t r5 = (v >> 10) & 31;
                    const uint32_t g5 = (v >> 5) & 31;
                    const uint32_t b5 = v & 31;
                    out[x] = (((r5 << 3) | (r5 >> 2)) << 16) | (((g5 << 3) | (g5 >> 2)) << 8) |
                             ((b5 << 3) | (b5 >> 2));
                }
                break;
            default:
                for (size_t x = 0; x < columns; ++x, in += 3) {
                    out[x] = uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16);
                }
                break;
        }
    }
}

// At unload the backend's window goes, whatever the program left open.
[[maybe_unused]] const bool closes_at_unload = entry::at_unload([] { close_display(); });

}  // namespace

const DisplayBackend& active_backend() {
    const DisplayBackend* open = display().open.load();
    return open ? *open : chosen_backend();
}

bool open_display_on(const DisplayBackend& backend) {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    const DisplayBackend* current = d.open.load();
    if (current == &backend) {
        return true;
    }
    if (current) {
        current->close();
        d.open.store(nullptr);
    }
    int32_t width = 0;
    int32_t height = 0;
    {
        Gdi& g = gdi_tables();
        std::lock_guard drawing(g.mutex);
        width = g.screen.width;
        height = g.screen.height;
        mark_screen_changed(g);  // a new window shows all of the screen
    }
    if (!backend.open(width, height)) {
        return false;
    }
    d.open.store(&backend);
    return true;
}

bool open_display() {
    return display_is_open() || open_display_on(chosen_backend()) ||
           open_display_on(headless_backend());
}

void close_display() {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    if (const DisplayBackend* open = d.open.exchange(nullptr)) {
        open->close();
    }
}

bool display_is_open() {
    return display().open.load() != nullptr;
}

const char* display_name() {
    return active_backend().name;
}

void request_full_present() {
    Gdi& g = gdi_tables();
    std::lock_guard drawing(g.mutex);
    mark_screen_changed(g);
}

void present_screen() {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    const DisplayBackend* backend = d.open.load();
    if (!backend) {
        return;  // what is drawn meanwhile waits, as the changed region, for the display to open
    }
    Rect changed;
    int bits = 32;
    {
        Gdi& g = gdi_tables();
        std::lock_guard drawing(g.mutex);
        const Surface& s = g.screen;
        if (s.width != d.width || s.height != d.height) {
            d.width = s.width;
            d.height = s.height;
            d.frame.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
            mark_screen_changed(g);
        }
        changed = std::exchange(g.changed, Rect{});
        if (changed.empty()) {
            return;
        }
        bits = s.bits;
        copy_changed(d, s, changed);
    }
    if (bits != 32) {
        convert_staging(d, bits, changed);
    }
    backend->present(Frame{d.frame.data(), d.width, d.height, d.width}, changed);
    d.record.presents += 1;
    d.record.changed = changed;
}

void pump_backend_input() {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    active_backend().pump_input();
}

bool show_dialog(const DialogView& view) {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    return active_backend().show_dialog(view);
}

void hide_dialog(WindowId dialog) {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    active_backend().hide_dialog(dialog);
}

void wait_for_input(int32_t milliseconds) {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    active_backend().wait_for_input(milliseconds);
}

PresentRecord last_present() {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    return d.record;
}

Colour presented_pixel(int32_t x, int32_t y) {
    Display& d = display();
    std::lock_guard lock(d.mutex);
    if (d.record.presents == 0 || x < 0 || y < 0 || x >= d.width || y >= d.height) {
        return invalid_colour;
    }
    const uint32_t p =
        d.frame[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)];
    // The frame is 0x00RRGGBB; a colour value keeps red in its low byte.
    return rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
               static_cast<uint8_t>(p));
}

}  // namespace ocutrax::platform
