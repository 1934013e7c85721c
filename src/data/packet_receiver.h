// The receive side of the data stream: every data packet of the connected tracker is checked for
// its number, its tracker state goes into the data status record, its newest sample into the
// newest-sample slot, and its items, still in wire form, into the data queue. Runs on the
// receive thread with the link lock held; nothing is allocated.
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::data {

void receive_data_packet(std::span<const uint8_t, 580> packet);

// Makes the data queue replay the block-control entries it drops through the decoder.
void install_queue_drop_handler();

}  // namespace ocutrax::data
