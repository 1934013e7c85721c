#include "gaze_window/gaze_window.h"

#include <cstdint>

#include "display/window_drawing.h"
#include "gaze_window/gc_geometry.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::gaze_window {

namespace {

struct State {
    Settings settings;
    Axis x;
    Axis y;
    // The window as last drawn; right after initialize, the full rectangle.
    Box previous;
    int drawn = 0;
};

State& state() {
    // Nothing to destroy: built as a constant, changed only on the drawing thread.
    static constinit State s;
    return s;
}

// Where drawing can show: the target window's client area that lies on the screen, in the
// window's coordinates (the screen's own without a window), within 32-bit coordinates.
Box drawing_area(platform::WindowId target) {
    const platform::ScreenMode m = platform::screen_mode();
    const Box screen{0, 0, int64_t{m.width} - 1, int64_t{m.height} - 1};
    platform::Rect r;
    if (!platform::window_rect(target, r)) {
        return screen;
    }
    const Box client{0, 0, r.width() - 1, r.height() - 1};
    const Box screen_in_client{-int64_t{r.left}, -int64_t{r.top}, screen.right - r.left,
                               screen.bottom - r.top};
    const Box coordinates{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    return intersection(intersection(client, screen_in_client), coordinates);
}

// Copies boxes from the two pictures to the target window at the same coordinates. The window's
// context and a memory context for each picture are made on first use and released at the end
// of the update, so one update takes each only once. A missing window or picture, or a picture
// that cannot be selected (not a bitmap, or selected into a context elsewhere), copies nothing.
class Copier {
  public:
    explicit Copier(platform::WindowId target) : target_(target) {}
    ~Copier() {
        for (Source& s : sources_) {
            if (s.dc != 0) {
                platform::select_object(s.dc, s.old);
                platform::delete_dc(s.dc);
            }
        }
        if (window_dc_ != 0) {
            platform::release_dc(target_, window_dc_);
        }
    }
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    void copy(platform::ObjectId bitmap, const Box& box) {
        if (box.empty() || target_ == platform::no_window || bitmap == 0) {
            return;
        }
        if (window_dc_ == 0 && (window_dc_ = platform::get_dc(target_)) == 0) {
            return;
        }
        const platform::DcId source = source_of(bitmap);
        if (source == 0) {
            return;
        }
        // The box lies within the drawing area, so every figure fits in 32 bits.
        const auto left = static_cast<int32_t>(box.left);
        const auto top = static_cast<int32_t>(box.top);
        platform::bit_blt(window_dc_, left, top, static_cast<int32_t>(box.right - box.left + 1),
                          static_cast<int32_t>(box.bottom - box.top + 1), source, left, top,
                          platform::gdi::srccopy);
    }

  private:
    struct Source {
        platform::ObjectId bitmap = 0;
        platform::DcId dc = 0;
        platform::ObjectId old = 0;
        bool tried = false;
    };

    platform::DcId source_of(platform::ObjectId bitmap) {
        for (Source& s : sources_) {
            if (s.tried && s.bitmap == bitmap) {
                return s.dc;
            }
        }
        for (Source& s : sources_) {
            if (!s.tried) {
                s = Source{bitmap, platform::create_memory_dc(), 0, true};
                s.old = platform::select_object(s.dc, bitmap);
                if (s.old == 0) {
                    platform::delete_dc(s.dc);
                    s.dc = 0;
                }
                return s.dc;
            }
        }
        return 0;
    }

    platform::WindowId target_;
    platform::DcId window_dc_ = 0;
    Source sources_[2];
};

// The window picture over what the new box covers: right after initialize only what the full
// rectangle (taken to show the window picture already) leaves out, else all of it.
void draw_window(Copier& copier, const State& s, const Box& next, const Box& previous) {
    if (s.drawn == -1) {
        for (const Box& b : uncovered(next, previous)) {
            copier.copy(s.settings.window_bitmap, b);
        }
    } else {
        copier.copy(s.settings.window_bitmap, next);
    }
}

// The background over what the old box covers and the new one does not.
void erase_window(Copier& copier, const State& s, const Box& previous, const Box& next) {
    for (const Box& b : uncovered(previous, next)) {
        copier.copy(s.settings.background_bitmap, b);
    }
}

}  // namespace

void initialize(const Settings& settings) {
    State& s = state();
    s.settings = settings;
    if (s.settings.dead_band < 0) {
        s.settings.dead_band = 0;
    }
    s.x = Axis{};
    s.y = Axis{};
    s.previous = Box{settings.left, settings.top, settings.right, settings.bottom};
    s.drawn = -1;
}

void redraw(int32_t x, int32_t y) {
    State& s = state();
    const Settings& c = s.settings;
    const bool hide = x == hidden || y == hidden;
    const Box area = drawing_area(c.target);
    const Box previous = intersection(s.previous, area);
    // The centres change only when the window moves: a hidden window keeps its own, so that the
    // dead band starts from it when the gaze comes back.
    Axis x_axis = s.x;
    Axis y_axis = s.y;
    Box next;  // none for a hide, so that the whole old window is erased
    if (!hide) {
        Box box;
        span(follow(x_axis, x, c.dead_band), c.width, c.left, c.right, box.left, box.right);
        span(follow(y_axis, y, c.dead_band), c.height, c.top, c.bottom, box.top, box.bottom);
        next = intersection(box, area);
    }
    // The copies of one update go to the screen together; wait_for_drawing sends them.
    platform::set_batch_limit(50);
    {
        Copier copier(c.target);
        if (c.erase_first || hide) {
            if (s.drawn != 0) {
                erase_window(copier, s, previous, next);
            }
            if (!hide) {
                draw_window(copier, s, next, previous);
            }
        } else {
            draw_window(copier, s, next, previous);
            if (s.drawn != 0) {
                erase_window(copier, s, previous, next);
            }
        }
    }
    display::flush_drawing(platform::no_window);
    platform::set_batch_limit(1);
    if (hide) {
        s.drawn = 0;
        return;
    }
    s.x = x_axis;
    s.y = y_axis;
    s.previous = next;
    s.drawn = 1;
}

}  // namespace ocutrax::gaze_window
