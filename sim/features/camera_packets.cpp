/*
 * Turns a palette and lines of pixels into the bytes of camera image packets. The caller runs
 * append_line on row after row to grow one stream, builds the palette block, and passes both to
 * build_image_packets, which cuts the stream by size without regard to line ends. palette_colours
 * works out from the same palette the colour each pixel value stands for, so a local view can
 * match what the block describes. The functions keep no state between calls.
 */
#include "features/camera_packets.h"

#include <algorithm>

#include "packets.h"
#include "wire.h"

namespace ocutrax_sim {

namespace {

constexpr std::uint8_t run_code = 0xC0;
// The run length is added to 0xC0, and 0xC0 + 63 is 0xFF, the most a byte holds.
constexpr std::size_t longest_run = 63;
constexpr std::size_t header_block_offset = 32;

// The PCX coding of one line: single bytes below 192 as they are, anything else as runs.
std::vector<std::uint8_t> run_length_coded(std::span<const std::uint8_t> line) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t run = 1;
        // A longer run is split: 100 equal bytes v become 0xFF v and 0xE5 v, for 63 and 37.
        while (i + run < line.size() && run < longest_run && line[i + run] == line[i]) {
            ++run;
        }
        // A single byte from 192 up would read as a run code, so it is written as a run of one.
        // Two 4-bit pupil pixels make 0xDD, which becomes 0xC1 0xDD and doubles in size.
        if (run == 1 && line[i] < run_code) {
            out.push_back(line[i]);
        } else {
            out.push_back(static_cast<std::uint8_t>(run_code + run));
            out.push_back(line[i]);
        }
        i += run;
    }
    return out;
}

}  // namespace

std::array<std::uint8_t, palette_block_size> build_palette_block(const CameraPalette& palette) {
    ByteWriter out(palette_block_size);
    out.u8(0, palette.id);
    out.u8(2, palette.camera_index);
    out.u8(3, palette.pupil_threshold);
    std::uint16_t flags = palette_flag::cr_valid;
    out.u8(8, palette.cr_threshold);
    for (std::size_t i = 0; i < 4; ++i) {
        out.u8(18 + i, palette.grey_ramp[i]);
    }
    // Six extra colours fill bytes 24 to 47, but the gradients start at byte 32 and are written
    // later. A palette with gradients therefore has room for two; a third would be overwritten.
    const std::size_t extras = std::min<std::size_t>(palette.extra_colours.size(), 6);
    out.u16(22, static_cast<std::uint16_t>(extras));
    for (std::size_t k = 0; k < extras; ++k) {
        for (std::size_t c = 0; c < 4; ++c) {
            out.u8(24 + 4 * k + c, palette.extra_colours[k][c]);
        }
    }
    const std::uint16_t gradient_flags[2] = {palette_flag::gradient_1, palette_flag::gradient_2};
    for (std::size_t g = 0; g < 2; ++g) {
        if (!palette.gradients[g]) {
            continue;
        }
        flags |= gradient_flags[g];
        for (std::size_t i = 0; i < 8; ++i) {
            out.u8(32 + 8 * g + i, (*palette.gradients[g])[i]);
        }
    }
    // Written last, because the gradients above add their bits to the flags.
    out.u16(4, flags);
    std::array<std::uint8_t, palette_block_size> block{};
    std::copy(out.bytes().begin(), out.bytes().end(), block.begin());
    return block;
}

// The order decides where ranges overlap: the ramp first, then the gradients, then the extra
// colours, with the later one winning. Pixel values that nothing names stay black.
std::array<std::array<std::uint8_t, 3>, 256> palette_colours(const CameraPalette& palette) {
    std::array<std::array<std::uint8_t, 3>, 256> out{};
    const int first = palette.grey_ramp[0];
    const int last = palette.grey_ramp[2];
    // The ramp includes both ends. With 0 to 12 and greys 0 to 255, value 6 becomes 255 * 6 / 12 =
    // 127. A ramp of a single value takes its first grey, which avoids a division by zero.
    for (int i = first; i <= last; ++i) {
        const int grey =
            last == first ? palette.grey_ramp[1]
                          : palette.grey_ramp[1] + (palette.grey_ramp[3] - palette.grey_ramp[1]) *
                                                       (i - first) / (last - first);
        const auto g = static_cast<std::uint8_t>(grey);
        out[static_cast<std::size_t>(i)] = {g, g, g};
    }
    for (const auto& gradient : palette.gradients) {
        if (!gradient) {
            continue;
        }
        const std::array<std::uint8_t, 8>& g = *gradient;
        const int d = g[4] - g[0];
        // Runs to the last pixel value inclusive, and not at all if that lies below the first. The
        // channel's rise is multiplied before the division so that small steps are not lost to
        // rounding.
        for (int j = 0; j <= d && g[0] + j < 256; ++j) {
            std::array<std::uint8_t, 3> c{};
            for (std::size_t k = 0; k < 3; ++k) {
                c[k] = static_cast<std::uint8_t>(
                    std::min(255, g[1 + k] + (d == 0 ? 0 : g[5 + k] * j / d)));
            }
            out[static_cast<std::size_t>(g[0] + j)] = c;
        }
    }
    for (const auto& e : palette.extra_colours) {
        out[e[0]] = {e[1], e[2], e[3]};
    }
    return out;
}

// Every line gets a marker byte, even when raw_only is set. Coding must save at least one byte to
// be used, so a tie goes out raw and a line grows by no more than its marker.
void append_line(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> line,
                 bool raw_only) {
    if (!raw_only) {
        const std::vector<std::uint8_t> coded = run_length_coded(line);
        if (coded.size() < line.size()) {
            stream.push_back(1);
            stream.insert(stream.end(), coded.begin(), coded.end());
            return;
        }
    }
    stream.push_back(0);
    stream.insert(stream.end(), line.begin(), line.end());
}

// Packets are numbered from 0. The first carries the image header and palette block ahead of its
// data, and the later ones have data from byte 24 on.
std::vector<std::vector<std::uint8_t>> build_image_packets(const ImageHeader& header,
                                                           std::span<const std::uint8_t> stream) {
    std::vector<std::vector<std::uint8_t>> packets;
    std::size_t at = 0;
    std::uint16_t number = 0;
    do {
        // The limit applies to the data alone, so the first packet may be longer than the rest. At
        // the manual's 500 bytes, a stream of 1200 is cut into 500, 500 and 200.
        const std::size_t count = std::min(max_image_data, stream.size() - at);
        const std::size_t data_offset = number == 0 ? header_block_offset + palette_block_size : 24;
        ByteWriter out(data_offset + count);
        out.u8(0, packet_type::image);
        out.u16(20, number);
        out.u16(22, static_cast<std::uint16_t>(count));
        if (number == 0) {
            out.u8(24, header.type);
            out.u8(25, static_cast<std::uint8_t>(palette_block_size));
            out.u16(26, header.line_length);
            out.u16(28, header.width);
            out.u16(30, header.lines);
            for (std::size_t i = 0; i < palette_block_size; ++i) {
                out.u8(header_block_offset + i, header.palette[i]);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            out.u8(data_offset + i, stream[at + i]);
        }
        packets.push_back(out.take());
        at += count;
        // The test comes after the packet, so an empty stream still yields one packet with the
        // header, while a stream that fills its last packet exactly gets no empty one after it.
        ++number;
    } while (at < stream.size());
    return packets;
}

}  // namespace ocutrax_sim
