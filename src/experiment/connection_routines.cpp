#include "experiment/connection_routines.h"

#include "experiment/alert.h"
#include "experiment/connection_state.h"
#include "input/pumps.h"
#include "link/connection.h"
#include "ocutrax/ocutrax.h"
#include "timing/priority.h"
#include "tracker/commands.h"
#include "tracker/setup_control.h"

namespace ocutrax::experiment {

namespace {

constexpr int32_t thread_above_normal = 1;
constexpr int32_t thread_normal = 0;

}  // namespace

const char* connection_error_text(int16_t result) {
    switch (result) {
        case OCUTRAX_CONNECT_TIMEOUT:
            return "Connection timed out";
        case OCUTRAX_WRONG_VERSION:
            return "Version mismatch between OCUTRAX.DLL and OCUTRAX tracker software";
        case OCUTRAX_LINK_NOT_OPEN:
            return "Cannot initialize link";
        default:
            return "Connection failed";
    }
}

int16_t open_connection(int16_t mode) {
    timing::set_calling_thread_priority(thread_above_normal);
    if (link::open_system(standard_queue_bytes, nullptr) != OCUTRAX_OPEN_SUCCESS) {
        show_error("Cannot initialize link: Check network and TCP/IP setup");
        return -1;
    }
    set_connection_opened(true);

    int16_t result = 0;
    if (mode == 0) {
        result = link::open_default_tracker();
    } else if (mode > 0) {
        result = link::dummy_open();
    }
    if (mode != 0) {
        set_dummy_tracker();
    }
    if (result != 0) {
        show_error(connection_error_text(result));
        return -1;
    }
    if (mode <= 0) {
        // Without a connection this is the link's text, empty if it never connected.
        refresh_tracker_version();
    }
    return 0;
}

void close_connection() {
    if (!connection_opened()) {
        return;
    }
    // Only a tracker this display computer controls is taken offline and told to close its
    // data file; a listener or dummy mode goes straight to closing the link system.
    if (link::is_connected() == 1) {
        tracker::go_offline();
        tracker::timed_command(tracker::formatted_command_timeout_ms, "close_data_file");
        input::pumped_delay(close_pause_ms);
        link::close_connection(true);
    }
    link::close_system();
    set_connection_opened(false);
    timing::set_calling_thread_priority(thread_normal);
}

}  // namespace ocutrax::experiment
