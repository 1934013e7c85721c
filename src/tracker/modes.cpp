#include "tracker/modes.h"

#include <array>

#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_waits.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "tracker/commands.h"

namespace ocutrax::tracker {

namespace {

constexpr uint8_t playback_flag = 0x02;

using namespace mode_bit;

// Tracker modes 1 to 14 (index 0 unused).
constexpr std::array<uint16_t, 15> mode_words = {
    0,                                     // -
    idle,                                  // 1 idle
    in_setup | camera_image,               // 2 camera image
    in_setup,                              // 3 setup menu
    0,                                     // 4 file transfer
    user_menu,                             // 5 user menu 1
    user_menu,                             // 6 user menu 2
    user_menu,                             // 7 user menu 3
    in_setup,                              // 8 setup
    0,                                     // 9 playback
    recording,                             // 10 recording to the file only
    in_setup | target,                     // 11 calibration
    in_setup | target,                     // 12 validation
    in_setup | target | drift_correction,  // 13 drift correction
    recording,                             // 14 recording over the link
};

// Modes that show the subject something live never carry the playback bit.
bool playback_applies(int tracker_mode) {
    switch (tracker_mode) {
        case 2:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            return false;
        default:
            return true;
    }
}

}  // namespace

uint16_t mode_word(int tracker_mode, uint8_t status_flags) {
    uint16_t word = 0;
    if (tracker_mode >= 1 && tracker_mode <= 14) {
        word = mode_words[static_cast<size_t>(tracker_mode)];
    }
    if ((status_flags & playback_flag) != 0 && playback_applies(tracker_mode)) {
        word = static_cast<uint16_t>(word | playback);
    }
    return word;
}

uint16_t current_mode() {
    const link::LinkState& s = link::link_state();
    if (s.dummy_mode.load() == 0 && s.connection_state.load() == 0) {
        return not_connected;
    }
    uint8_t flags = 0;
    {
        OCUTRAX_LINK_GUARD();
        flags = link::data_status().status_flags;
    }
    return mode_word(s.tracker_mode.load(), flags);
}

int16_t tracker_mode() {
    const link::LinkState& s = link::link_state();
    return s.link_open.load() == 0 ? int16_t{0} : s.tracker_mode.load();
}

int16_t in_setup_mode() {
    if (link::link_state().link_open.load() == 0) {
        return 0;
    }
    return static_cast<int16_t>(current_mode() & mode_bit::in_setup);
}

int16_t wait_for_mode_ready(uint32_t max_wait_ms) {
    // The mode change arrives through the receive thread, which needs the lock to deliver it.
    OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD();
    link::LinkState& s = link::link_state();
    if (const auto r = link::check_frame(
            link::Frame{}.dummy(1).closed(OCUTRAX_NOT_CONNECTED).needs_connection())) {
        return *r;
    }
    if (max_wait_ms == 0) {
        return s.mode_ready.load();
    }
    // Elapsed time as an unsigned difference: the wait keeps its full length across the
    // clock's wrap-around.
    const uint32_t start = timing::milliseconds();
    link::LinkPause pause;
    for (;;) {
        if (s.connection_state.load() == 0) {
            return OCUTRAX_NOT_CONNECTED;
        }
        const int16_t result = command_result();
        if (result != OCUTRAX_NO_RESULT && result != 0) {
            return result;
        }
        if (result == 0) {
            // The command was accepted: only now does a completed mode change belong to it.
            OCUTRAX_LINK_GUARD();
            if (s.mode_ready.exchange(0) != 0) {
                return 1;
            }
            if (s.connection_state.load() == 0) {
                return -1;
            }
        }
        if (timing::milliseconds() - start >= max_wait_ms) {
            return 0;
        }
        pause.until_change(link::microseconds_until(start, max_wait_ms));
    }
}

}  // namespace ocutrax::tracker
