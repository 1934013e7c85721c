// The wire format of the link's own packets: packet types and subtypes, the common header, and
// the builders of request, message, connection-control and node-data packets with the sequence
// numbers they carry. The builders are pure (bytes into a buffer); the senders number, build and
// send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

using PacketBuffer = std::span<uint8_t, 580>;

namespace packet {
// Packet types, byte 0.
constexpr uint8_t request = 1;
constexpr uint8_t key_button = 2;
constexpr uint8_t reply = 3;
constexpr uint8_t data = 4;
constexpr uint8_t message = 5;
constexpr uint8_t image = 6;  // camera image from the tracker, bitmap data to it
constexpr uint8_t file_block = 7;
constexpr uint8_t control = 99;
constexpr uint8_t node_data = 255;

// Byte 1 of the key, bitmap and connection-control packets that the library sends.
constexpr uint8_t library_marker = 20;

// Common header offsets.
constexpr size_t off_type = 0;
constexpr size_t off_mode = 2;
constexpr size_t off_mode_change = 3;
constexpr size_t off_number = 4;
constexpr size_t off_time = 8;
constexpr size_t off_status_14 = 14;
constexpr size_t off_status_16 = 16;
constexpr size_t off_status_flags = 18;
constexpr size_t off_status_19 = 19;
constexpr size_t header_size = 20;

// Request subtypes (byte 25 of a request).
constexpr uint8_t request_read = 21;
constexpr uint8_t request_command = 22;
constexpr uint8_t request_time = 40;
constexpr uint8_t request_image_ack = 50;
constexpr uint8_t request_file_block = 60;
constexpr uint8_t request_playback_data = 61;

// Reply subtypes (16-bit at offset 20 of a reply).
constexpr uint16_t reply_message = 20;
constexpr uint16_t reply_read = 21;
constexpr uint16_t reply_command = 22;
constexpr uint16_t reply_time = 40;
constexpr uint16_t reply_bitmap_ack = 50;
constexpr uint16_t reply_target_shown = 100;
constexpr uint16_t reply_target_hidden = 101;
constexpr uint16_t reply_cal_result = 103;
constexpr uint16_t reply_menu_selection = 150;
constexpr size_t off_reply_subtype = 20;
constexpr size_t off_reply_a = 22;
constexpr size_t off_reply_b = 24;
constexpr size_t off_reply_text_length = 30;
constexpr size_t off_reply_text = 32;

// Connection-control subtypes (byte 20) and layout.
constexpr uint8_t control_connect_unless_busy = 1;
constexpr uint8_t control_connect = 2;
constexpr uint8_t control_connect_broadcast = 3;
constexpr uint8_t control_disconnect = 16;
constexpr uint8_t control_poll_trackers = 17;
constexpr uint8_t control_poll_remotes = 18;
constexpr uint8_t control_accepted = 129;
constexpr uint8_t control_refused = 130;
constexpr uint8_t control_ended = 144;
constexpr uint8_t control_tracker_answer = 145;
constexpr uint8_t control_remote_answer = 146;
constexpr size_t control_size = 136;
constexpr size_t off_control_subtype = 20;
constexpr size_t off_control_version = 21;
constexpr size_t off_control_tracker_name = 26;
constexpr size_t off_control_remote_name = 66;
constexpr size_t off_control_identification = 106;
constexpr size_t off_control_version_text = 118;
constexpr size_t off_control_generation = 126;
constexpr uint8_t protocol_version = 3;
constexpr char identification[] = "QV LABWORKS OCUTRAX";  // 19 characters
constexpr size_t identification_length = 19;

// Node data.
constexpr size_t off_node_data_length = 2;
constexpr size_t off_node_data = 4;
}  // namespace packet

// Builders. Each returns the packet's length; a packet that would not fit in the buffer still
// reports its full length (so that the send refuses it) but nothing is written past the buffer.
size_t build_request(PacketBuffer out, uint32_t number, uint8_t subtype, uint32_t argument,
                     const char* text, uint16_t textless_length);
size_t build_message(PacketBuffer out, uint32_t number, const char* text);
size_t build_control(PacketBuffer out, uint8_t subtype, const char* tracker_name,
                     const char* remote_name);
size_t build_node_data(PacketBuffer out, const uint8_t* data, uint16_t length);

// The request counter: 1 at load; seeded from this node's address each time the link starts.
void seed_request_counter(const uint8_t own_address[4]);
uint32_t next_request_number_for_testing();

// Senders: number, build and send in one step. Results are those of link_send. In dummy mode the
// request sender sends nothing and returns 0. A caller that wants the request's number holds the
// link lock around the call and the recording of the number (so that an answer arriving at once
// is matched); the others send without it.
int16_t send_request(uint8_t subtype, uint32_t argument, const char* text, uint16_t textless_length,
                     const node_address& destination, uint32_t* number = nullptr);
int16_t send_message(const char* text, const node_address& destination);
int16_t send_control(uint8_t subtype, const node_address& destination);
int16_t send_node_data(const node_address& destination, const uint8_t* data, uint16_t length);

}  // namespace ocutrax::link
