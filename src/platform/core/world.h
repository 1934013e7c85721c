// The headless world's shared tables: windows and per-thread message queues, behind one mutex.
// Only the platform's own files include this; everyone else goes through windows.h and
// messages.h. The mutex is never held while a window procedure runs.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/types.h"
#include "platform/windows.h"

namespace ocutrax::platform::detail {

struct WindowRecord {
    WindowSpec params;
    ThreadKey thread = 0;
};

struct World {
    std::recursive_mutex mutex;
    std::map<WindowId, WindowRecord> windows;
    std::vector<WindowId> z_order;  // front first
    WindowId foreground = no_window;
    WindowId next_window = 1;
    std::map<ThreadKey, std::deque<Message>> queues;
};

World& world();
uint32_t message_time();
// Posts to a thread's queue; the caller holds the mutex.
void post_locked(World& w, ThreadKey thread, const Message& message);

}  // namespace ocutrax::platform::detail
