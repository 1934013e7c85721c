// Read and time requests and their answers, and the request senders that other subsystems use.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::tracker {

// Asks the tracker for a value: 0 sent (or refused by dummy or quiet mode, or a null text), -3
// text too long, -100 not connected, or a socket error.
int16_t read_request(const char* text);
// 1000 while the answer is outstanding (and in dummy mode or with the link closed); 0 with the
// answer copied into the buffer; -3 without a buffer.
int16_t read_reply(char* buffer);
// A time request to the node, or, with none given, to the connected tracker (or the default
// tracker address without a connection): 0 sent, -100 with the link system closed, or a
// socket error.
int16_t request_time(const node_address* node);
// The tracker's time from the last answer, 0 while none has arrived.
uint32_t read_time();

// The request senders of other subsystems: the camera image acknowledgement, the data file block
// request and the playback data request. Each is refused (0, nothing sent) in dummy mode, at any
// quiet level and while listening to broadcasts; -100 without a connection; otherwise the send's
// result.

// Acknowledges received image lines; length_value goes in the request's length field.
int16_t send_image_acknowledgement(uint16_t length_value);
// Asks for data file blocks; the argument is the transfer's own value.
int16_t send_file_block_request(uint32_t argument);
// Asks for more playback data; sent only while the tracker reports playback (bit 1 of the
// status flags), else 0 without sending.
int16_t send_playback_request();

}  // namespace ocutrax::tracker
