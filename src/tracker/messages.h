// The text of the tracker's last command reply.
#pragma once

#include <cstdint>

namespace ocutrax::tracker {

// Copies it into buffer (200 bytes): its length; 0 in dummy mode or with the link closed (the
// buffer is then left as it was), -3 for no buffer.
int16_t last_message(char* buffer);

}  // namespace ocutrax::tracker
