// Camera image packets for the tests, written byte by byte from the packet layout (big-endian
// fields at their offsets), not with any code of the library's, so that the receiver and a
// builder cannot agree on a mistake.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace camera_test {

using Packet = std::array<uint8_t, 580>;
using Bytes = std::vector<uint8_t>;

inline void put16(Packet& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}

// The 48-byte palette block as it travels: 16-bit fields big-endian.
struct PaletteFields {
    uint8_t palette_id = 0;
    uint8_t camera_index = 1;
    uint8_t pupil_threshold = 80;
    uint16_t flags = 0;
    uint8_t cr_threshold = 0;
    std::array<uint8_t, 4> grey_ramp{0, 0, 63, 252};
    int16_t extra_count = 0;
    std::array<uint8_t, 24> colors{};  // extra colours, then the gradients from byte 8
};

inline void put_palette(Packet& p, size_t at, const PaletteFields& f) {
    p[at] = f.palette_id;
    p[at + 2] = f.camera_index;
    p[at + 3] = f.pupil_threshold;
    put16(p, at + 4, f.flags);
    p[at + 8] = f.cr_threshold;
    std::memcpy(&p[at + 18], f.grey_ramp.data(), 4);
    put16(p, at + 22, static_cast<uint16_t>(f.extra_count));
    std::memcpy(&p[at + 24], f.colors.data(), 24);
}

struct FirstFields {
    uint8_t type = 3;
    uint8_t header_length = 48;
    uint16_t line_length = 4;
    uint16_t width = 4;
    uint16_t lines = 1;
    PaletteFields palette;
};

// The first packet of an image (number 0) with its data.
inline Packet first_packet(const FirstFields& f, const Bytes& data) {
    Packet p{};
    p[0] = 6;
    put16(p, 20, 0);
    put16(p, 22, static_cast<uint16_t>(data.size()));
    p[24] = f.type;
    p[25] = f.header_length;
    put16(p, 26, f.line_length);
    put16(p, 28, f.width);
    put16(p, 30, f.lines);
    put_palette(p, 32, f.palette);
    const size_t at = 32u + f.header_length;
    std::memcpy(&p[at], data.data(), std::min(data.size(), p.size() - at));
    return p;
}

// A later packet: its number and data from offset 24. length overrides the data length field.
inline Packet later_packet(uint16_t number, const Bytes& data, int length = -1) {
    Packet p{};
    p[0] = 6;
    put16(p, 20, number);
    put16(p, 22, static_cast<uint16_t>(length < 0 ? data.size() : static_cast<size_t>(length)));
    std::memcpy(&p[24], data.data(), std::min(data.size(), p.size() - 24));
    return p;
}

}  // namespace camera_test
