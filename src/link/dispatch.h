// The receive dispatcher: routes every datagram the transport accepted by its packet type,
// applies the common header of tracker packets to the link state, handles connection-control,
// node-data and reply packets itself, and hands the other packets of the connected tracker to
// the owners registered for their types (link/owners.h). Runs on the receive thread, always with
// the link lock held (each of these checks that it is).
#pragma once

#include <cstdint>
#include <span>

#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

void dispatch_packet(const node_address& sender, std::span<const uint8_t, 580> packet);
void apply_header_status(std::span<const uint8_t, 580> packet);
void apply_reply(std::span<const uint8_t, 580> packet);

// A packet comes from the connect target when address and port equal it, or, when the target is
// the broadcast address, when the port equals the target's.
bool is_from_connect_target(const node_address& sender);

}  // namespace ocutrax::link
