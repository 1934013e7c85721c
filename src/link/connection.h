// The link system and the connection to a tracker: opening and closing the link system, the
// connection handshake, dummy and quiet mode.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

constexpr uint32_t handshake_seconds = 2;

// All 16 bits set on success, 0 when the transport cannot start. Opening an open link system
// only resets the connection.
int16_t open_system(uint16_t buffer_size, const char* options);
// Disconnects without a message, lets the owners release their state, stops the transport.
void close_system();
// Connects to the default tracker address, or to the node (asking a busy tracker to refuse when
// busy is set): 0, -200 with the link system closed, or an error of the handshake.
int16_t open_default_tracker();
int16_t open_node(const node_address& node, bool busy);
int16_t broadcast_open();
int16_t dummy_open();
int16_t close_connection(bool send);
int16_t is_connected();
int16_t quiet_mode(int16_t level);

// The common reset of every open and connect call.
void reset_connection_state();
// Sends a connection request and waits for the acceptance: 0, -201, -202, -203, or the send's
// error.
int16_t connect_handshake(const node_address& target, uint8_t subtype, uint32_t seconds);

}  // namespace ocutrax::link
