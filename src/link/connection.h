// The link system and the connection to a tracker: opening and closing the link system, the
// connection handshake, dummy and quiet mode.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

constexpr uint32_t handshake_seconds = 2;

int16_t open_system(uint16_t buffer_size, const char* options);
void close_system();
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
