// Discovery of trackers and other display computers, this node's identity, the tracker's
// version, and small data packets between any two nodes.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

// A poll of the trackers or the remotes: the send's result, or -200 with the link system closed.
int16_t poll_trackers();
int16_t poll_remotes();
// The answers collected since the last poll, 0 with the link system closed.
int16_t poll_responses();
// Index 0 this node, -1 and -2 the broadcast nodes, 1 to the answers' count the answers: 0 (the
// record written when out is given), or -1 for an index that names no node.
int16_t get_node(int16_t index, node_info* out);
// Null makes the name empty; otherwise the name copy rule applies.
void set_name(const char* name);
// Copies the version text (when text is given); returns the tracker's generation, 0 to 2.
int16_t tracker_version(char* text);
// 1 to 420 bytes to the node: the send's result, -1 for no data or a bad length, -200 with the
// link system closed.
int16_t node_send(const node_address& node, const uint8_t* data, uint16_t length);
// The length of the node data taken (0 when none is waiting); each packet is taken once.
int16_t node_receive(node_address* sender, void* data);

}  // namespace ocutrax::link
