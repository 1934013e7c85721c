// The one routine behind the three bitmap calls: capture a region of the caller's bitmap, write
// it to an image file, and send it to the tracker as a backdrop.
#pragma once

#include <cstdint>

#include "bitmaps/capture.h"
#include "bitmaps/encoder.h"
#include "platform/types.h"

namespace ocutrax::bitmaps {

// transfer_options of 0 (in its low 16 bits) sends nothing; a null or empty name saves nothing.
// 0 done, -1 capture or file failed, -2 the backdrop was refused or its transfer failed.
int32_t save_and_transfer_bitmap(platform::ObjectId bitmap, Region region, const char* name,
                                 const char* directory, int16_t save_options, int16_t backdrop_x,
                                 int16_t backdrop_y, uint32_t transfer_options);

// Encodes the picture as the tracker answered and sends it: 0, or -1 when the picture does not
// fit the encoder (the transfer is then stopped) or the transfer failed.
int encode_and_send_bitmap(Picture& picture, const BackdropReply& reply, uint32_t options);

}  // namespace ocutrax::bitmaps
