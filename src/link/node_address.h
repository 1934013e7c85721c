// Node addresses: their comparison, building and text form, and the default tracker address.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

constexpr uint16_t fixed_tracker_port = 589;
constexpr uint16_t fixed_remote_port = 4000;

// Two addresses name the same node when address and port are equal; reserved bytes never count.
bool same_node(const node_address& a, const node_address& b);
bool is_broadcast(const node_address& a);
node_address make_node_address(const uint8_t ip[4], uint16_t port);
uint16_t node_port(const node_address& a);

// Parses dotted text into out; 0, or -1 leaving out untouched.
int text_to_node_address(const char* text, node_address* out, bool remote);

// The address connections and messages go to without a connection; read and changed under the
// link lock.
node_address& default_tracker_address();
// Sets it from dotted text with the tracker port: 0, or -1 leaving it as it was.
int16_t set_default_tracker_address(const char* text);

}  // namespace ocutrax::link
