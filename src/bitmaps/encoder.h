// The reduction of a picture to a backdrop: scaled down to the tracker's size, optionally made
// grey and stretched in contrast, each channel mapped to the tracker's number of levels by error
// diffusion, and the levels packed into the tracker's code. Everything works in place in the
// picture's own memory, with fixed tables and no allocation, one pass per step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bitmaps/backdrop_reply.h"

namespace ocutrax::bitmaps {

// transfer_options bits that the encoder reads.
namespace transfer_option {
constexpr uint32_t method_mask = 0x3;  // 0 mean, 1 minimum, 2 maximum, 3 no scaling
constexpr uint32_t no_scaling = 0x3;
constexpr uint32_t stretch_contrast = 0x4;
constexpr uint32_t coarse_dither = 0x8;
constexpr uint32_t grey = 0x10;
constexpr uint32_t transfer = 0x100;
}  // namespace transfer_option

// One output pixel covers at most this many source pixels in each direction.
constexpr int32_t max_block_side = 255;

struct EncoderTables {
    std::array<uint8_t, max_backdrop_side> column_counts{};  // source columns per output column
    std::array<uint8_t, max_backdrop_side> row_counts{};     // source rows per output row
    std::array<uint8_t, 256> tone{};   // a byte value through the contrast stretch and gamma
    std::array<uint8_t, 256> level{};  // the level nearest to tone[value]
    std::array<uint8_t, 256> value{};  // the byte value of level[value]
    int32_t error_threshold = 0;       // errors smaller than this are not diffused
    // Errors waiting for the next row: entry i + 1 belongs to pixel i; entry 0 takes a share
    // that no pixel reads.
    std::array<int32_t, max_backdrop_side + 1> error_row{};
};

// A 24-bit picture: rows bottom-up, stride bytes apart, pixels blue, green, red (channels 0, 1
// and 2).
struct Picture {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// The largest number of source pixels that one of `outputs` output pixels covers when `source`
// pixels are shared out by repeated steps of source / outputs.
int32_t largest_block(int32_t source, int32_t outputs);
// Whether the encoder can reduce the picture to the answer's size and code: the answer is
// acceptable, no larger than the picture, and (unless no scaling is asked for) each output
// pixel covers fewer than 256 source pixels in each direction.
bool fits_encoder(const Picture& picture, const BackdropReply& reply, uint32_t options);

// The steps, in the order encode_bitmap runs them. make_grey puts the grey of each pixel into
// its channel 0 (encode_bitmap uses it where no scaling is done; scaling makes grey itself).
void make_grey(Picture& picture);
void make_resample_counts(int32_t source, int32_t outputs,
                          std::array<uint8_t, max_backdrop_side>& counts);
// Scales the picture down to width x height by the method of transfer_option::method_mask
// (3: nothing to do). With grey, channel 0 of the output is made from the grey of each source
// pixel, (3 blue + 8 green + 5 red) / 16, and the other channels are left as they were.
void resample_bitmap(EncoderTables& tables, Picture& picture, int32_t width, int32_t height,
                     int method, bool grey);
void find_value_range(const Picture& picture, int32_t width, int32_t height, bool grey, int& lo,
                      int& hi);
void make_tone_tables(EncoderTables& tables, int lo, int hi, int levels, double dither,
                      double gamma);
// Dithers one channel of one row of `width` pixels; `channel` points at pixel 0's byte of that
// channel, and pixels are three bytes apart.
void dither_row(EncoderTables& tables, uint8_t* channel, int32_t width);
// Channels 0, 1 and 2 of one row, as three dither_row calls one after the other would.
void dither_colour_row(EncoderTables& tables, uint8_t* row, int32_t width);

// Packers. `row` is a row of levels; the bit plane packers write one plane of it (bit 1 where
// level & mask is non-zero) of (width + 7) / 8 bytes into out, most significant bit first.
size_t pack_bit_planes(const uint8_t* row, int32_t width, int channel, uint8_t mask, uint8_t* out);
// The continuous codes pack `rows` rows from `first` (stride apart) into out, which may lie over
// the rows themselves; they return the bytes written.
size_t pack_7bit_codes(const uint8_t* first, int32_t stride, int32_t rows, int32_t width, bool grey,
                       uint8_t* out);
size_t pack_5bit_codes(const uint8_t* first, int32_t stride, int32_t rows, int32_t width,
                       uint8_t* out);

// The whole reduction: the picture's memory then holds the packed rows F to H - T - 1, bottom
// row first. Returns their length, or -1 (nothing touched) when the picture does not fit the
// encoder (fits_encoder).
int64_t encode_bitmap(EncoderTables& tables, Picture& picture, const BackdropReply& reply,
                      uint32_t options);

}  // namespace ocutrax::bitmaps
