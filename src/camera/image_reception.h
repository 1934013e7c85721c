// Camera image reception: the request of one image, the camera image packets (type 6 from the
// connected tracker) with the palette block of the first, the two chunk buffers between the
// receive thread and the decoder, the acknowledgement by which the library paces the tracker
// (one for every packet's data the decoder takes), and the calls the application reads the
// image through.
//
// Threading rule: the image state and the decoder are changed only under the link lock (the
// receiver runs on the receive thread with it held; the application's calls take it). The
// receiving flag alone is read without the lock.
//
// Bounds: a packet whose data exceeds 500 bytes (a chunk buffer), or would reach past the
// 580-byte datagram, and a first packet whose decoded line length exceeds 252 bytes (the line
// buffer) abort the image, as an out-of-order packet does: the stream could not be decoded
// faithfully, and nothing is ever copied past a buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ocutrax/ocutrax.h"

namespace ocutrax::camera {

// The largest data of one packet: the size of one chunk buffer.
constexpr size_t max_chunk_length = 500;

// "send_camera_image 0x1T W H" for type T (0 to 9): at most 36 characters.
std::string image_request_text(int16_t type, int16_t width, int16_t height);

int16_t request_image(int16_t type, int16_t width, int16_t height);
void abort_image();
int16_t image_status();
// Writes through the pointers given; see ocutrax_image_data.
int16_t image_data(int16_t* width, int16_t* lines, int16_t* type);
int16_t get_palette(image_palette_block& block);
// buffer holds at least max_line_length bytes.
int16_t get_line(uint8_t* buffer);

// The dispatcher's hand-off of a camera image packet from the connected tracker (the receive
// thread, with the link lock held).
void receive_image_packet(std::span<const uint8_t, 580> packet);

}  // namespace ocutrax::camera
