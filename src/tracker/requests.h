// Request senders that other subsystems use: the camera image acknowledgement, the data file
// block request and the playback data request. Each is refused (0, nothing sent) in dummy mode,
// at any quiet level and while listening to broadcasts; -100 without a connection; otherwise the
// send's result.
#pragma once

#include <cstdint>

namespace ocutrax::tracker {

// Acknowledges received image lines; length_value goes in the request's length field.
int16_t send_image_acknowledgement(uint16_t length_value);
// Asks for data file blocks; the argument is the transfer's own value.
int16_t send_file_block_request(uint32_t argument);
// Asks for more playback data; sent only while the tracker reports playback (bit 1 of the
// status flags), else 0 without sending.
int16_t send_playback_request();

}  // namespace ocutrax::tracker
