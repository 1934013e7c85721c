/*
 * Keeps the table of windows in the shared world and answers questions about it by looking a
 * window up under the world's mutex. Three things must agree: the record map, the z-order list and
 * the foreground window, so creating, destroying, hiding and raising update them together. Window
 * procedures are called with the lock released, on the calling thread, so they can call back into
 * these functions. Nothing is painted or queued here: the create and destroy messages go straight
 * to the procedure.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/constants.h"
#include "platform/core/world.h"
#include "platform/windows.h"

namespace ocutrax::platform {

using detail::World;
using detail::world;

ThreadKey current_thread() {
    return static_cast<ThreadKey>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

namespace {

// The pointer leads into the map, so it holds only while the mutex is held and the record is not
// erased. Inserting other windows does not move it.
detail::WindowRecord* find(World& w, WindowId window) {
    auto it = w.windows.find(window);
    return it == w.windows.end() ? nullptr : &it->second;
}

// The frontmost visible window, which takes the foreground when the old one goes away.
WindowId front_visible(World& w) {
    // Indexing the map would add an empty record for an unknown id, so every id in the z-order
    // must have a record.
    for (WindowId id : w.z_order) {
        if (w.windows[id].params.visible) {
            return id;
        }
    }
    return no_window;
}

// To the top of the z-order, with the windows it owns above it, as on the system's desktop.
void raise(World& w, WindowId window) {
    std::erase(w.z_order, window);
    w.z_order.insert(w.z_order.begin(), window);
    for (auto& [id, r] : w.windows) {
        if (r.params.owner == window) {
            raise(w, id);
        }
    }
}

}  // namespace

WindowId create_window(const WindowSpec& params) {
    World& w = world();
    WindowId id;
    {
        std::lock_guard lock(w.mutex);
        if (params.owner != no_window && !find(w, params.owner)) {
            return no_window;
        }
        id = w.next_window++;
        w.windows[id] = detail::WindowRecord{params, current_thread()};
        raise(w, id);
        if (params.visible) {
            w.foreground = id;
        }
    }
    // The record is already in place, so the procedure can query or move its window while handling
    // this message.
    if (params.proc) {
        params.proc(id, msg::create, 0, 0);
    }
    return id;
}

bool destroy_window(WindowId window) {
    World& w = world();
    std::vector<WindowId> owned;
    WindowProc proc = nullptr;
    {
        std::lock_guard lock(w.mutex);
        auto* rec = find(w, window);
        if (!rec) {
            return false;
        }
        proc = rec->params.proc;
        for (auto& [id, r] : w.windows) {
            if (r.params.owner == window) {
                owned.push_back(id);
            }
        }
    }
    // The ids were copied out first because each call erases from the map. Owned windows go before
    // their owner hears of its own end, and the owner's record still answers queries during its
    // destroy message.
    for (WindowId id : owned) {
        destroy_window(id);
    }
    if (proc) {
        proc(window, msg::destroy, 0, 0);
    }
    std::lock_guard lock(w.mutex);
    w.windows.erase(window);
    std::erase(w.z_order, window);
    // Runs after both erasures, so the window being destroyed cannot be picked as its own
    // successor.
    if (w.foreground == window) {
        w.foreground = front_visible(w);
    }
    return true;
}

bool is_window(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return find(w, window) != nullptr;
}

bool window_rect(WindowId window, Rect& rect) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    if (!rec) {
        return false;
    }
    rect = rec->params.rect;
    return true;
}

bool screen_to_client(WindowId window, int32_t& x, int32_t& y) {
    Rect r;
    if (!window_rect(window, r)) {
        return false;
    }
    // Widened and clamped: a point far off a window far off the origin stays a 32-bit value.
    auto client = [](int32_t point, int32_t origin) {
        // With a point of -2000000000 and an origin of 2000000000 the difference is -4000000000,
        // which is clamped to -2147483648.
        const int64_t v = int64_t{point} - origin;
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    };
    x = client(x, r.left);
    y = client(y, r.top);
    return true;
}

bool move_window(WindowId window, const Rect& rect) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    if (!rec) {
        return false;
    }
    rec->params.rect = rect;
    return true;
}

bool is_visible(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec && rec->params.visible;
}

// Returns the earlier visibility, so false means either hidden before or unknown. Showing takes
// the foreground only when no window has it, and leaves the z-order alone.
bool show_window(WindowId window, bool show) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    if (!rec) {
        return false;
    }
    bool was = rec->params.visible;
    rec->params.visible = show;
    if (show && w.foreground == no_window) {
        w.foreground = window;
    }
    // The visible flag is cleared by now, so the search passes over this window.
    if (!show && w.foreground == window) {
        w.foreground = front_visible(w);
    }
    return was;
}

bool is_enabled(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec && rec->params.enabled;
}

// Returns whether the window was disabled before, the opposite sense to show_window's result:
// enabling an enabled window gives false.
bool enable_window(WindowId window, bool enable) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    if (!rec) {
        return false;
    }
    bool was_disabled = !rec->params.enabled;
    rec->params.enabled = enable;
    return was_disabled;
}

WindowId window_owner(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec ? rec->params.owner : no_window;
}

bool is_dialog_window(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec && rec->params.dialog;
}

WindowProc window_proc(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec ? rec->params.proc : nullptr;
}

ThreadKey window_thread(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec ? rec->thread : 0;
}

std::string window_title(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    return rec ? rec->params.title : std::string{};
}

WindowId foreground_window() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return w.foreground;
}

// Hidden windows keep their place in the z-order, so this can differ from the foreground window.
WindowId top_window() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    return w.z_order.empty() ? no_window : w.z_order.front();
}

bool bring_window_to_top(WindowId window) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto* rec = find(w, window);
    if (!rec) {
        return false;
    }
    raise(w, window);
    // The record pointer is still good after raise, which touches only the z-order. A hidden
    // window moves to the top without taking the foreground.
    if (rec->params.visible) {
        w.foreground = window;
    }
    return true;
}

bool set_foreground_window(WindowId window) {
    return bring_window_to_top(window);
}

intptr_t send_message(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The procedure is copied out under the lock and called after its release. An unknown window
    // and one without a procedure both give 0.
    WindowProc proc = window_proc(window);
    return proc ? proc(window, message, wparam, lparam) : 0;
}

// Drops everything without sending destroy messages. The id counter is not rewound, so an id kept
// from before does not come to name a new window.
void reset_windows() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.windows.clear();
    w.z_order.clear();
    w.foreground = no_window;
    w.queues.clear();
}

}  // namespace ocutrax::platform
