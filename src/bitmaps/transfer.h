// The backdrop's way to the tracker: the announcement and its answer, the bitmap packets paced
// by the tracker's acknowledgements (credits, resend requests, stops), the watchdog, and the
// stop command.
//
// The acknowledgements arrive on the receive thread, whose dispatcher adds each value to the
// link's acknowledgement sum under the link lock; bitmap_ack_count reads and clears the sum
// under the same lock. Everything else runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "bitmaps/backdrop_reply.h"

namespace ocutrax::bitmaps {

constexpr uint16_t max_bitmap_data = 512;
constexpr size_t bitmap_packet_overhead = 25;  // header, number, length and a closing zero
constexpr size_t max_bitmap_packet = max_bitmap_data + bitmap_packet_overhead;

// Acknowledgement sums that end the transfer, without and with the stop command.
constexpr int16_t ack_end = -32000;
constexpr int16_t ack_end_with_stop = -32001;

// A transfer that hears no acknowledgement for this long is stopped.
constexpr uint32_t ack_watchdog_ms = 500;

// The packet: type 6, the library's marker, the number and length, the data and a zero byte.
// Returns its length, length + 25 (length at most 512).
size_t build_bitmap_packet(std::span<uint8_t, max_bitmap_packet> out, const uint8_t* data,
                           uint16_t length, uint16_t number);

// 0 sent (or nothing to do in dummy mode or at quiet level 2 or more), -100 not connected, -1
// more than 512 bytes (or no data), or the send's error.
int16_t bitmap_packet(const uint8_t* data, uint16_t length, uint16_t number);
// The sum of the acknowledgements since the last call, which then starts again from 0.
int16_t bitmap_ack_count();

// Announces a backdrop of width x height at (x, y) of the tracker's display. The answer, or
// nothing when the tracker refused or did not answer in time, or answered what cannot be
// followed (the stop command is then sent).
std::optional<BackdropReply> start_backdrop_transfer(bool grey, int x, int y, int width,
                                                     int height);
// Ends an announced transfer that will not send its data.
void stop_backdrop_transfer();
// Sends length bytes in packets of packet_size, as the tracker's credits allow, and the empty
// packet that ends them: 0 done, -1 stopped or failed, or the final packet's send error.
int send_bitmap_data(const uint8_t* data, size_t length, uint16_t packet_size);

}  // namespace ocutrax::bitmaps
