// The demo's step of a tracker that stops answering: the simulator's operator console makes it
// silent, and the demo sees the connection stay as it was while the silence grows.
#include <unistd.h>

#include <cstdio>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

// Asks the tracker for its time and waits up to the given milliseconds for the answer; the
// answer, or 0 when none came.
uint32_t ask_time(uint32_t wait_ms) {
    if (ocutrax_request_time() != 0) {
        return 0;
    }
    const uint32_t start = current_time();
    uint32_t answer = 0;
    while ((answer = ocutrax_read_time()) == 0 && current_time() - start < wait_ms) {
        usleep(1000);
    }
    return answer;
}

}  // namespace

void show_silent_tracker(int console) {
    if (!type_at_console(console, "silent on")) {
        std::printf("cannot type at the simulator's console\n");
        return;
    }
    // Nothing comes back; the connection and the mode stay what they were.
    const uint32_t answer = ask_time(1500);
    std::printf("tracker made silent: time request answered %s, ocutrax_is_connected() = %d\n",
                answer != 0 ? "(it should not have been)" : "never", ocutrax_is_connected());
    const int32_t silent = ocutrax_tracker_silence_msec();
    if (silent >= 1000) {
        std::printf("tracker silent for %d s\n", silent / 1000);
    }
    type_at_console(console, "silent off");
    const uint32_t again = ask_time(1000);
    std::printf("tracker answering again: its time %u ms, last heard %d ms ago\n", again,
                ocutrax_tracker_silence_msec());
}
