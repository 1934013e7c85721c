// Rules of the tracker's modes and packets that several features share.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tracker_sim.h"

namespace ocutrax_sim {

// Bits of header word 14, the tracker's state.
inline constexpr std::uint16_t state_data_file_open = 0x0001;
inline constexpr std::uint16_t state_recording = 0x0002;
inline constexpr std::uint16_t state_link_samples = 0x0004;
inline constexpr std::uint16_t state_link_events = 0x0008;
inline constexpr std::uint16_t state_calibrated = 0x0010;
inline constexpr std::uint16_t state_heuristic_filter = 0x0020;
inline constexpr std::uint16_t state_lock_record_exit = 0x0040;
// Bit of header byte 18: playing back.
inline constexpr std::uint8_t flag_playback = 0x02;

// Event states of key and button packets.
inline constexpr std::int8_t key_pressed = 10;
inline constexpr std::int8_t key_repeated = 1;
inline constexpr std::int8_t key_released = -1;

inline bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

inline bool is_target_mode(Mode m) {
    return m == Mode::calibration || m == Mode::validation || m == Mode::drift_correction;
}

inline bool is_recording_mode(Mode m) {
    return m == Mode::recording || m == Mode::recording_file_only;
}

inline bool is_setup_mode(Mode m) {
    return m == Mode::setup_menu || m == Mode::camera_image;
}

// Text without its leading and trailing blanks.
inline std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace ocutrax_sim
