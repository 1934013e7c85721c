// The link's transport: one UDP socket, its receive thread, and the sending of one datagram to a
// node (a destination of 255.255.255.255 is sent as one directed broadcast per local network).
// It knows nothing of packet contents: every accepted datagram goes to the dispatcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ocutrax/ocutrax.h"
#include "platform/posix/host_identity.h"

namespace ocutrax::link {

constexpr size_t max_packet_size = 580;

// 0 on success, non-zero on any failure (nothing is left held).
int link_start(const char* options);
void link_stop();
bool link_started();

// One datagram: 0, -100 for a packet over 580 bytes, or a Windows Sockets error number.
int16_t link_send(const node_address& destination, const uint8_t* bytes, uint16_t length);

// This host's IPv4 addresses as found by the last start (kept across stops), and its name.
const platform::LocalAddresses& local_addresses();
const char* host_name_at_start();

// For tests: replaces the list of local addresses (as a start would set it), so that the
// broadcast and own-address rules can be exercised on any host.
void set_local_addresses_for_testing(const platform::LocalAddresses& addresses);
bool is_local_address(const uint8_t ip[4]);

// The priority last asked for the receive thread (for tests of the priority policy), or 0 while
// the link is stopped.
int receive_thread_priority();

}  // namespace ocutrax::link
