#include "experiment/connection_state.h"

#include <atomic>
#include <mutex>

#include "entry/never_destroyed.h"
#include "link/nodes.h"

namespace ocutrax::experiment {

namespace {

// The flags are atomics and the text sits behind a lock of its own: the connection routines run
// on the application's thread, the camera display may refresh them from the window's.
struct ConnectionState {
    std::atomic<bool> opened{false};
    std::atomic<bool> tracker_is_v2{false};
    std::mutex text_mutex;
    std::string version_text;
};

ConnectionState& state() {
    static NeverDestroyed<ConnectionState> s;
    return *s;
}

}  // namespace

bool connection_opened() {
    return state().opened.load();
}

void set_connection_opened(bool opened) {
    state().opened.store(opened);
}

std::string connection_version_text() {
    ConnectionState& s = state();
    std::lock_guard lock(s.text_mutex);
    return s.version_text;
}

void set_connection_version_text(const std::string& text) {
    ConnectionState& s = state();
    std::lock_guard lock(s.text_mutex);
    s.version_text = text.substr(0, version_text_size - 1);
}

bool connection_tracker_is_v2() {
    return state().tracker_is_v2.load();
}

void set_connection_tracker_is_v2(bool is_v2) {
    state().tracker_is_v2.store(is_v2);
}

void set_dummy_tracker() {
    set_connection_version_text(dummy_version_text);
    set_connection_tracker_is_v2(true);
}

void refresh_tracker_version() {
    char text[version_text_size] = {};
    const int16_t generation = link::tracker_version(text);
    // The link keeps the text NUL-terminated; the last byte is forced all the same.
    text[version_text_size - 1] = '\0';
    set_connection_version_text(text);
    set_connection_tracker_is_v2(generation == 2);
}

}  // namespace ocutrax::experiment
