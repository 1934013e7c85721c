/*
 * Checks and unpacks data packets: a stale number ends the work at once; otherwise the status
 * fields are stored, the newest sample is copied aside, and the items are split and queued without
 * being decoded. Block-control items that the queue drops are decoded at that moment instead. The
 * owner registration ties the packet type to the receive call, and the stream's opening and
 * closing to the link steps. The last packet number and the newest sample live in the shared
 * stream state.
 */
#include "data/packet_receiver.h"

#include <algorithm>

#include "data/data_control.h"
#include "data/data_queue.h"
#include "data/item_decoder.h"
#include "data/published.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/wire.h"

namespace ocutrax::data {

namespace {

// Offsets of the data packet's payload fields.
constexpr size_t off_packet_number = 4;
constexpr size_t off_packet_time = 8;
constexpr size_t off_item_area_length = 20;
constexpr size_t off_extra_header = 22;
constexpr size_t off_newest_offset = 26;
constexpr size_t off_newest_length = 28;
constexpr size_t off_position_prescaler = 30;
constexpr size_t off_velocity_prescaler = 32;
constexpr size_t off_aux_value = 34;
constexpr size_t off_eye_word = 36;
constexpr size_t off_rate_value = 38;
constexpr size_t item_area_base = 44;

constexpr uint16_t item_last = 0x8000;
constexpr uint16_t item_is_event = 0x4000;
// A header of 0xC006 thus means an event, the last item in the packet, with 6 bytes of content.
constexpr uint16_t item_length_mask = 0x3FFF;

// Reported in the stream when packets went missing: event type 63, no fields, the end tag.
constexpr uint8_t data_lost_item[3] = {0x3F, 0x00, 0x00};

// False when the packet repeats or precedes the last one accepted.
bool accept_number(uint32_t number) {
    StreamState& state = stream_state();
    if (state.last_data_packet_number != no_packet_number) {
        if (number <= state.last_data_packet_number) {
            return false;
        }
        // After number 7, a 10 queues a single lost-data item for the whole gap. It goes in before
        // this packet's own items, so it marks the place of the gap in the stream.
        if (number - state.last_data_packet_number > 1) {
            data_queue_put(data_lost_item, entry_kind::event);
        }
    }
    state.last_data_packet_number = number;
    return true;
}

void keep_newest_sample(wire::Reader& r, size_t area) {
    const uint16_t named = r.u16(off_newest_length);
    // The named length includes the two-byte item header: 7 gives 5 bytes of content, the least
    // accepted.
    if (named == 0 || named - 2 < 5 || named - 2 > static_cast<int>(newest_slot_capacity)) {
        return;
    }
    const size_t length = named - 2u;
    const std::span<const uint8_t> bytes = r.bytes(area + r.u16(off_newest_offset) + 2, length);
    if (bytes.empty()) {
        return;  // it would reach past the receive buffer
    }
    StreamState& state = stream_state();
    std::copy(bytes.begin(), bytes.end(), state.newest.begin());
    state.newest_length = static_cast<uint16_t>(length);
    state.newest_flag = 1;
}

void queue_items(wire::Reader& r, size_t area, int remaining) {
    const data_status_record& record = link::data_status();
    size_t position = area;
    while (remaining > 0) {
        remaining -= 2;
        if (!r.has(position, 2)) {
            return;
        }
        const uint16_t header = r.u16(position);
        const size_t length = header & item_length_mask;
        // An item must fit both the length the packet declares and the receive buffer; the first
        // that does not ends the walk, with earlier items already queued.
        if (remaining < static_cast<int>(length) || !r.has(position + 2, length)) {
            return;
        }
        const std::span<const uint8_t> content = r.bytes(position + 2, length);
        if ((header & item_is_event) != 0) {
            // Queued even with samples and events switched off, because the block state depends on
            // these items.
            if (is_block_control_type(event_type_of(content))) {
                data_queue_put(content, entry_kind::block_control);
            } else if (record.events_enabled != 0) {
                data_queue_put(content, entry_kind::event);
            }
        } else if (record.samples_enabled != 0) {
            data_queue_put(content, entry_kind::sample);
        }
        position += 2 + length;
        remaining -= static_cast<int>(length);
        if ((header & item_last) != 0) {
            return;
        }
    }
}

// Decoding applies the entry's change to the block state, so a start or end dropped from a full
// queue still takes effect.
void replay_dropped_block_control(std::span<const uint8_t> content) {
    decode_event_item(content);
}

// The data stream owns the tracker's data packets, and opens and closes with the link system.
[[maybe_unused]] const bool registered =
    link::register_owner({.packet_type = link::packet::data,
                          .receive = receive_data_packet,
                          .steps = {.link_opened = open_stream, .link_closing = close_stream}});

}  // namespace

void install_queue_drop_handler() {
    data_queue_set_drop_handler(replay_dropped_block_control);
}

void receive_data_packet(std::span<const uint8_t, 580> packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    wire::Reader r(packet);
    // Cleared before the number check, so a repeated packet resets it as well.
    stream_state().playback_request_count = 0;
    if (!accept_number(r.u32(off_packet_number))) {
        return;
    }
    data_status_record& record = link::data_status();
    record.packet_time = r.u32(off_packet_time);
    record.eye_word = r.u16(off_eye_word);
    record.position_prescaler = r.u16(off_position_prescaler);
    record.velocity_prescaler = r.u16(off_velocity_prescaler);
    record.aux_value_1 = r.u16(off_aux_value);
    // The mode data call reads the rate without the lock.
    publish(record.rate_value, r.u16(off_rate_value));

    // An extra header of 4 bytes moves the start of the items from offset 44 to 48.
    const size_t area = item_area_base + r.u8(off_extra_header);
    keep_newest_sample(r, area);

    const uint16_t length = r.u16(off_item_area_length);
    // Nothing is queued from so short an area, but the status fields and newest sample have
    // already been taken.
    if (length <= 5) {
        return;
    }
    queue_items(r, area, length);
    refresh_data_status_held();
}

}  // namespace ocutrax::data
