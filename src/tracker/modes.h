// The tracker's mode as the library's loops test it: the mode word, bit by bit, and the wait
// for a commanded mode change to complete.
#pragma once

#include <cstdint>

namespace ocutrax::tracker {

namespace mode_bit {
constexpr uint16_t idle = 0x0001;
constexpr uint16_t in_setup = 0x0002;
constexpr uint16_t recording = 0x0004;
constexpr uint16_t target = 0x0008;
constexpr uint16_t drift_correction = 0x0010;
constexpr uint16_t camera_image = 0x0020;
constexpr uint16_t user_menu = 0x0040;
constexpr uint16_t playback = 0x0100;
constexpr uint16_t not_connected = 0x4000;
}  // namespace mode_bit

// The mode word of a tracker mode and the header's status flags (whose bit 1 is playback).
uint16_t mode_word(int tracker_mode, uint8_t status_flags);

// The mode word of the link now: 0x4000 when neither connected nor in dummy mode.
uint16_t current_mode();
// The tracker's mode number from the last header (0 with the link system closed).
int16_t tracker_mode();
// The setup bit of the mode word (0 with the link system closed).
int16_t in_setup_mode();

// 1 ready, 0 timed out, -1 connection lost, -100 not connected, or the negative result of the
// command that should have changed the mode.
int16_t wait_for_mode_ready(uint32_t max_wait_ms);

}  // namespace ocutrax::tracker
