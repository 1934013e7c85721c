/*
 * Posts messages to per-thread queues and takes them out again. A message for a window lands in
 * the queue of the thread recorded for that window, and one without a window in the caller's own.
 * The usual loop peeks, translates key-downs into characters and dispatches to the window, all on
 * one thread, because peeking and translating use the caller's queue. The queues and the window
 * table live in one World and are touched under its mutex.
 */
#include <chrono>

#include "entry/never_destroyed.h"
#include "platform/constants.h"
#include "platform/core/world.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace detail {

World& world() {
    static NeverDestroyed<World> instance;
    return *instance;
}

// Milliseconds cut to 32 bits, so the value wraps about every 49.7 days; compare two times by
// unsigned subtraction, not by order.
uint32_t message_time() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The caller must hold the world's mutex. A thread without a queue gets one here.
void post_locked(World& w, ThreadKey thread, const Message& message) {
    w.queues[thread].push_back(message);
}

}  // namespace detail

using detail::World;
using detail::world;

namespace {

bool passes(const Message& m, const PeekFilter& f) {
    if (f.window != no_window && m.window != f.window) {
        return false;
    }
    // Zero for both ends means any message number, though the window test above has already
    // applied. Otherwise both ends count: 5 to 9 passes 5 and 9 but not 10.
    if (f.first == 0 && f.last == 0) {
        return true;
    }
    return m.message >= f.first && m.message <= f.last;
}

}  // namespace

bool post_message(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    World& w = world();
    std::lock_guard lock(w.mutex);
    ThreadKey thread = current_thread();
    if (window != no_window) {
        auto it = w.windows.find(window);
        if (it == w.windows.end()) {
            return false;
        }
        thread = it->second.thread;
    }
    detail::post_locked(
        w, thread,
        Message{window, message, wparam, lparam, detail::message_time(), held_modifiers()});
    return true;
}

// With no window given, the quit message reaches only the calling thread's queue.
void post_quit_message(int exit_code) {
    post_message(no_window, msg::quit, static_cast<uintptr_t>(exit_code), 0);
}

bool peek_message(Message& out, const PeekFilter& filter, bool remove) {
    // Comes before the lock is taken, so input that it posts can take the mutex and be found by
    // the search below.
    pump_backend_input();
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto it = w.queues.find(current_thread());
    if (it == w.queues.end()) {
        return false;
    }
    auto& queue = it->second;
    // The oldest match wins and the messages skipped keep their order. Without remove it stays
    // queued, so the same peek finds it again.
    for (auto m = queue.begin(); m != queue.end(); ++m) {
        if (passes(*m, filter)) {
            out = *m;
            if (remove) {
                queue.erase(m);
            }
            return true;
        }
    }
    return false;
}

bool translate_message(const Message& message) {
    if (message.message != msg::key_down) {
        return false;
    }
    uint8_t ch = key_character(static_cast<uint32_t>(message.wparam),
                               (message.modifiers & modifier::shift) != 0,
                               (message.modifiers & modifier::control) != 0);
    // Keys that give no character, and keys pressed with Alt, queue nothing.
    if (ch == 0 || (message.modifiers & modifier::alt) != 0) {
        return false;
    }
    World& w = world();
    std::lock_guard lock(w.mutex);
    // The character comes next, ahead of anything posted after the key-down.
    w.queues[current_thread()].push_front(Message{message.window, msg::character, ch,
                                                  message.lparam, message.time, message.modifiers});
    return true;
}

intptr_t dispatch_message(const Message& message) {
    if (message.window == no_window) {
        return 0;
    }
    return send_message(message.window, message.message, message.wparam, message.lparam);
}

// True means the message has been delivered here, so the caller should not translate or dispatch
// it as well.
bool is_dialog_message(WindowId dialog, const Message& message) {
    if (dialog == no_window || !is_window(dialog)) {
        return false;
    }
    // The message belongs to the dialog when its window is the dialog or is owned by it.
    WindowId target = message.window;
    while (target != no_window && target != dialog) {
        target = window_owner(target);
    }
    if (target != dialog) {
        return false;
    }
    send_message(dialog, message.message, message.wparam, message.lparam);
    return true;
}

size_t queued_message_count() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    auto it = w.queues.find(current_thread());
    return it == w.queues.end() ? 0 : it->second.size();
}

}  // namespace ocutrax::platform
