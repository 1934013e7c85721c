// How long the connected tracker has been silent. A tracker that dies or loses its network sends
// nothing more, and nothing in the link's state changes for it: the connection stays open and
// the mode stays what it was. The dispatcher notes every packet it takes from the connected
// tracker, so that a caller can see how long ago the last one came.
#pragma once

#include <cstdint>

namespace ocutrax::link {

// On the receive thread: a packet from the connected tracker (or its acceptance) has arrived.
void note_tracker_heard();

// Milliseconds since the connected tracker was last heard from (at most INT32_MAX); 0 in dummy
// mode, which has no tracker to lose; OCUTRAX_NOT_CONNECTED while there is no connection.
int32_t tracker_silence_msec();

}  // namespace ocutrax::link
