// The state of the real-time data stream beside the data status record: the decoder's time base
// and packet numbering, the newest-sample slot, the current item's description, and the reader's
// playback pacing and eye memory. One process-wide instance; every field is read and written
// with the link lock held, except the enable flags of the record, which are single bytes.
#pragma once

#include <array>
#include <cstdint>

#include "entry/never_destroyed.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::data {

// Kind codes of the current item.
namespace item_kind {
constexpr uint16_t other_event = 8;
constexpr uint16_t block_control = 36;
constexpr uint16_t eye_event = 66;
constexpr uint16_t sample = 200;
constexpr uint16_t message = 250;
}  // namespace item_kind

constexpr uint32_t no_packet_number = 0xFFFFFFFFu;
constexpr size_t newest_slot_capacity = 103;
constexpr size_t current_item_capacity = 268;
constexpr int16_t block_control_size = static_cast<int16_t>(sizeof(data_status_record));

struct StreamState {
    uint32_t previous_sample_time = 0;
    uint32_t last_data_packet_number = no_packet_number;
    uint16_t playback_request_count = 0;

    std::array<uint8_t, newest_slot_capacity> newest{};
    uint16_t newest_length = 0;  // 0: no newest sample stored
    uint8_t newest_flag = 0;     // 1: arrived after the last read

    // The record in the current item: its type, size in bytes and kind code.
    int16_t item_type = 0;
    uint16_t item_size = 0;
    uint16_t item_kind = 0;

    bool playback_active = false;
    int16_t last_eye_available = -1;
};

// Defined here so that the reader's and the decoders' many uses cost no call.
inline StreamState& stream_state() {
    static NeverDestroyed<StreamState> state;
    return *state;
}

// Recomputes the queue fields of the data status record (taking the link lock).
void refresh_data_status();
// The same, for a caller that holds the link lock already.
void refresh_data_status_held();
// The record, refreshed, as the application reads it.
data_status_record* refreshed_data_status();

// The data reset: the stream state and the record's data fields back to their reset values;
// clear also empties the queue.
void reset_data(bool clear);

}  // namespace ocutrax::data
