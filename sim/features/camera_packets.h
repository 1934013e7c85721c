// The camera image packets (type 6 from the tracker): the palette block of an image, the coding
// of its lines (a mode byte, then the line raw or run-length coded as PCX codes bytes), and the
// split of the coded stream into packets of at most 500 data bytes, the first carrying the
// image's description and palette block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ocutrax_sim {

inline constexpr std::size_t palette_block_size = 48;
inline constexpr std::size_t max_image_data = 500;  // data bytes of one packet
inline constexpr std::size_t max_image_line = 252;  // what the display computer decodes

namespace palette_flag {
inline constexpr std::uint16_t cr_valid = 0x0001;
inline constexpr std::uint16_t gradient_1 = 0x0002;
inline constexpr std::uint16_t gradient_2 = 0x0004;
}  // namespace palette_flag

struct CameraPalette {
    std::uint8_t id = 0;
    std::uint8_t camera_index = 1;  // 1 left eye, 2 head, 3 right eye
    std::uint8_t pupil_threshold = 0;
    std::uint8_t cr_threshold = 0;            // sent with the cr_valid flag
    std::array<std::uint8_t, 4> grey_ramp{};  // first index, its grey, last index, its grey
    // Index, red, green, blue. Entries after the second lie in the gradients' bytes, so with a
    // gradient at most two fit.
    std::vector<std::array<std::uint8_t, 4>> extra_colours;
    // Start index, red, green, blue, end index, rise of red, green, blue.
    std::optional<std::array<std::uint8_t, 8>> gradients[2];
};
std::array<std::uint8_t, palette_block_size> build_palette_block(const CameraPalette& palette);
// The colours the palette gives each pixel value, red, green and blue, as the tracker's own screen
// shows them: the ramp, then the gradients, then the extra colours (values it leaves out are
// black).
std::array<std::array<std::uint8_t, 3>, 256> palette_colours(const CameraPalette& palette);

// Appends one line: its mode byte (0 raw, 1 coded) and its bytes. A line is coded unless
// raw_only, or unless coding would make it longer than it is raw.
void append_line(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> line,
                 bool raw_only);

struct ImageHeader {
    std::uint8_t type = 3;
    std::uint16_t line_length = 0;  // as sent: a quarter of the decoded length for type 2
    std::uint16_t width = 0;
    std::uint16_t lines = 0;
    std::array<std::uint8_t, palette_block_size> palette{};
};
// The packets of one image, numbered from 0, each with at most max_image_data data bytes.
std::vector<std::vector<std::uint8_t>> build_image_packets(const ImageHeader& header,
                                                           std::span<const std::uint8_t> stream);

}  // namespace ocutrax_sim
