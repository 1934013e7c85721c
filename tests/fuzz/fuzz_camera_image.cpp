// Feeds arbitrary camera image packets to the receiver and reads the image back the way the
// camera display does: status, size, palette block (and the colour table made from it) and every
// line the decoder completes. The input is a series of pieces, each a length (2 bytes), an
// action byte (bit 0: a request goes out first, bit 1: lines are read after the packet, bit 2:
// the image is aborted after it) and the packet's bytes from offset 20 on, in the 580-byte
// receive buffer as the transport leaves it.
#include <array>
#include <cstring>

#include "camera/image_colours.h"
#include "camera/image_reception.h"
#include "camera/line_decoder.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "seeds.h"

namespace {

namespace cam = ocutrax::camera;

constexpr size_t payload_offset = 20;

void piece(ocutrax_fuzz::Seed& seed, uint8_t action, const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 1;
    seed.push_back(static_cast<uint8_t>(length >> 8));
    seed.push_back(static_cast<uint8_t>(length));
    seed.push_back(action);
    seed.insert(seed.end(), payload.begin(), payload.end());
}

std::vector<ocutrax_fuzz::Seed> make_seeds() {
    // A first packet (number 0, 6 data bytes, type 3, a 48-byte header, lines of 4, width 4,
    // 2 lines) with a grey ramp, a gradient and two extra colours; then packet 1.
    std::vector<uint8_t> first = {0, 0, 0, 6, 3, 48, 0, 4, 0, 4, 0, 2};
    std::array<uint8_t, 48> block{};
    block[0] = 5;                                                   // palette id
    block[2] = 1;                                                   // left camera
    block[3] = 80;                                                  // pupil threshold
    block[5] = 0x03;                                                // CR valid, first gradient
    block[8] = 200;                                                 // CR threshold
    block[18] = 0, block[19] = 0, block[20] = 63, block[21] = 252;  // grey ramp
    block[23] = 2;                                                  // two extra colours
    block[24] = 100, block[25] = 255, block[26] = 0, block[27] = 0;
    block[28] = 101, block[29] = 0, block[30] = 0, block[31] = 255;
    block[32] = 64, block[33] = 200, block[36] = 67, block[37] = 100;  // gradient 64..67
    first.insert(first.end(), block.begin(), block.end());
    first.insert(first.end(), {0, 1, 2, 3, 4, 1});
    const std::vector<uint8_t> later = {0, 1, 0, 3, 196, 9, 0};
    ocutrax_fuzz::Seed seed;
    piece(seed, 0x03, first);
    piece(seed, 0x02, later);
    ocutrax_fuzz::Seed twice = seed;
    piece(twice, 0x03, first);
    return {seed, twice};
}

void read_image() {
    int16_t width = 0;
    int16_t lines = 0;
    int16_t type = 0;
    cam::image_status();
    cam::image_data(&width, &lines, &type);
    image_palette_block block{};
    if (cam::get_palette(block) >= 0) {
        cam::ColourTable table;
        cam::build_colour_table(block, table);
    }
    uint8_t line[cam::max_line_length];
    for (int guard = 0; guard < 600 && cam::get_line(line) > 0; ++guard) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ocutrax_fuzz::write_seeds_if_asked(make_seeds());
    // Open but not connected: requests and acknowledgements are refused before any send.
    ocutrax::link::link_state().link_open.store(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cam::abort_image();
    size_t at = 0;
    while (at + 3 <= size) {
        const size_t length = (size_t{data[at]} << 8) | data[at + 1];
        at += 2;
        const size_t available = length < size - at ? length : size - at;
        if (available == 0) {
            break;
        }
        const uint8_t action = data[at];
        std::array<uint8_t, 580> packet{};
        packet[0] = 6;
        const size_t n = available - 1 < packet.size() - payload_offset
                             ? available - 1
                             : packet.size() - payload_offset;
        std::memcpy(packet.data() + payload_offset, data + at + 1, n);
        at += available;
        if ((action & 1) != 0) {
            cam::request_image(3, 192, 160);
        }
        {
            OCUTRAX_LINK_GUARD();
            cam::receive_image_packet(packet);
        }
        if ((action & 2) != 0) {
            read_image();
        }
        if ((action & 4) != 0) {
            cam::abort_image();
        }
    }
    read_image();
    return 0;
}
