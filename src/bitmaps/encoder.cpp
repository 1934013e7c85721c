#include "bitmaps/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ocutrax::bitmaps {

namespace {

// The steps of `source` / `outputs` are added up one output at a time and each running total
// rounded, so that the blocks alternate evenly and add up to the whole source.
template <typename Visit>
void share_out(int32_t source, int32_t outputs, Visit visit) {
    const double step = static_cast<double>(source) / outputs;
    double a = 0;
    int32_t previous = 0;
    for (int32_t i = 0; i < outputs; ++i) {
        a += step;
        const auto k = static_cast<int32_t>(std::floor(a + 0.5));
        visit(i, k - previous);
        previous = k;
    }
}

// Accumulates one channel of the source pixels of a block row into an output column's slot.
struct Mean {
    static int32_t start() { return 0; }
    static int32_t add(int32_t acc, uint8_t v) { return acc + v; }
    static uint8_t finish(int32_t acc, int32_t n) {
        return static_cast<uint8_t>((acc + n / 2) / n);
    }
};
struct Minimum {
    static int32_t start() { return 255; }
    static int32_t add(int32_t acc, uint8_t v) { return v < acc ? v : acc; }
    static uint8_t finish(int32_t acc, int32_t) { return static_cast<uint8_t>(acc); }
};
struct Maximum {
    static int32_t start() { return 0; }
    static int32_t add(int32_t acc, uint8_t v) { return v > acc ? v : acc; }
    static uint8_t finish(int32_t acc, int32_t) { return static_cast<uint8_t>(acc); }
};

// Output row j gathers its whole block of source rows into the accumulators before it is
// written over row j, which lies at or below the block: the picture only shrinks, so no source
// row is overwritten before it has been read.
template <typename Op>
void resample_rows(const EncoderTables& t, Picture& p, int32_t width, int32_t height,
                   int channels) {
    std::array<int32_t, 3 * max_backdrop_side> acc;
    int32_t source_row = 0;
    for (int32_t j = 0; j < height; ++j) {
        const int32_t rows = t.row_counts[static_cast<size_t>(j)];
        std::fill_n(acc.begin(), 3 * width, Op::start());
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* in = p.bits + static_cast<size_t>(source_row + r) * p.stride;
            for (int32_t i = 0; i < width; ++i) {
                const int32_t columns = t.column_counts[static_cast<size_t>(i)];
                int32_t* slot = &acc[static_cast<size_t>(3 * i)];
                for (int32_t k = 0; k < columns; ++k, in += 3) {
                    for (int c = 0; c < channels; ++c) {
                        slot[c] = Op::add(slot[c], in[c]);
                    }
                }
            }
        }
        uint8_t* out = p.bits + static_cast<size_t>(j) * p.stride;
        for (int32_t i = 0; i < width; ++i) {
            const int32_t n = rows * t.column_counts[static_cast<size_t>(i)];
            for (int c = 0; c < channels; ++c) {
                out[3 * i + c] = Op::finish(acc[static_cast<size_t>(3 * i + c)], n);
            }
        }
        source_row += rows;
    }
}

// Writes bits most significant first into a run of bytes, one whole byte at a time, so that it
// never writes ahead of the pixels still to be read when it packs over them.
class BitWriter {
  public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    void put(uint32_t value, int bits) {
        acc_ = (acc_ << bits) | value;
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            out_[written_++] = static_cast<uint8_t>(acc_ >> count_);
        }
        acc_ &= (1u << count_) - 1;
    }
    // The last byte, padded with 0 bits.
    size_t finish() {
        if (count_ > 0) {
            out_[written_++] = static_cast<uint8_t>(acc_ << (8 - count_));
            count_ = 0;
            acc_ = 0;
        }
        return written_;
    }

  private:
    uint8_t* out_;
    size_t written_ = 0;
    uint32_t acc_ = 0;
    int count_ = 0;
};

// The bit-plane codes, row by row: each row's planes are built from its levels into `planes`
// first, because the packed data may start inside the row's own pixel bytes.
size_t pack_planes(const Picture& p, int32_t first, int32_t rows, int32_t width, int levels,
                   bool grey, uint8_t* out) {
    std::array<uint8_t, 3 * ((max_backdrop_side + 7) / 8)> planes;
    size_t written = 0;
    for (int32_t r = first; r < first + rows; ++r) {
        const uint8_t* row = p.bits + static_cast<size_t>(r) * p.stride;
        size_t n = 0;
        if (levels == 2) {
            // Red, green, blue; a grey picture has its one level in every channel.
            for (int channel : {2, 1, 0}) {
                n += pack_bit_planes(row, width, grey ? 0 : channel, 0xFF, planes.data() + n);
            }
        } else {
            n += pack_bit_planes(row, width, 0, 2, planes.data());
            n += pack_bit_planes(row, width, 0, 1, planes.data() + n);
        }
        std::memcpy(out + written, planes.data(), n);
        written += n;
    }
    return written;
}

}  // namespace

int32_t largest_block(int32_t source, int32_t outputs) {
    int32_t largest = 0;
    share_out(source, outputs, [&](int32_t, int32_t n) { largest = std::max(largest, n); });
    return largest;
}

bool fits_encoder(const Picture& picture, const BackdropReply& reply, uint32_t options) {
    if (!acceptable(reply) || reply.width > picture.width || reply.height > picture.height) {
        return false;
    }
    if ((options & transfer_option::method_mask) == transfer_option::no_scaling) {
        return true;
    }
    return largest_block(picture.width, reply.width) <= max_block_side &&
           largest_block(picture.height, reply.height) <= max_block_side;
}

void make_grey(Picture& p) {
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t* px = p.bits + static_cast<size_t>(y) * p.stride;
        for (int32_t x = 0; x < p.width; ++x, px += 3) {
            const int grey = (3 * px[0] + 8 * px[1] + 5 * px[2]) / 16;
            px[0] = static_cast<uint8_t>(grey < 255 ? grey : 255);
        }
    }
}

void make_resample_counts(int32_t source, int32_t outputs,
                          std::array<uint8_t, max_backdrop_side>& counts) {
    share_out(source, outputs, [&](int32_t i, int32_t n) {
        counts[static_cast<size_t>(i)] = static_cast<uint8_t>(n);
    });
}

void resample_bitmap(EncoderTables& t, Picture& p, int32_t width, int32_t height, int method,
                     bool grey) {
    if (method == 3) {
        return;  // the bottom-left width x height pixels are the backdrop as they stand
    }
    make_resample_counts(p.width, width, t.column_counts);
    make_resample_counts(p.height, height, t.row_counts);
    const int channels = grey ? 1 : 3;
    switch (method) {
        case 1:
            resample_rows<Minimum>(t, p, width, height, channels);
            break;
        case 2:
            resample_rows<Maximum>(t, p, width, height, channels);
            break;
        default:
            resample_rows<Mean>(t, p, width, height, channels);
            break;
    }
}

void find_value_range(const Picture& p, int32_t width, int32_t height, bool grey, int& lo,
                      int& hi) {
    int low = 255;
    int high = 0;
    const int32_t step = grey ? 3 : 1;
    const int32_t bytes = 3 * width;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = p.bits + static_cast<size_t>(y) * p.stride;
        for (int32_t b = 0; b < bytes; b += step) {
            low = std::min<int>(low, row[b]);
            high = std::max<int>(high, row[b]);
        }
    }
    lo = low;
    hi = high;
}

void make_tone_tables(EncoderTables& t, int lo, int hi, int levels, double dither, double gamma) {
    const double step = 255.0 / (levels - 1);
    t.error_threshold = static_cast<int32_t>(dither * step);
    t.error_row.fill(0);
    const double c = 1.0 / 255.0;
    const double c2 = 1.0 / 510.0;
    for (int i = 0; i < 256; ++i) {
        int v = lo == hi ? i : ((i - lo) * 255) / (hi - lo);
        v = std::clamp(v, 0, 255);
        const int tone = static_cast<int>(std::pow(v * c, gamma) * 255);
        const int level = static_cast<int>(std::floor((tone * (levels - 1) * 2 + 255) * c2));
        const int value = std::min(255, static_cast<int>(level * step));
        t.tone[static_cast<size_t>(i)] = static_cast<uint8_t>(tone);
        t.level[static_cast<size_t>(i)] = static_cast<uint8_t>(level);
        t.value[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    }
}

void dither_row(EncoderTables& t, uint8_t* channel, int32_t width) {
    int32_t carry = 0;
    int32_t rest = 0;
    int32_t* errors = t.error_row.data();
    for (int32_t i = 0; i < width; ++i) {
        uint8_t& byte = channel[3 * i];
        const int32_t x = t.tone[byte] + carry + errors[i + 1];
        const size_t entry = x < 0 ? 0 : x > 255 ? 255 : static_cast<size_t>(x);
        byte = t.level[entry];
        int32_t e = x - t.value[entry];
        if (std::abs(e) < t.error_threshold) {
            e = 0;
        }
        // Floyd and Steinberg's shares: 7/16 to the right, 3/16, 5/16 and 1/16 to the row
        // below (left, under, right), each rounded toward minus infinity, the last taking the
        // remainder so that the whole error is passed on.
        const int32_t d7 = (7 * e) >> 4;
        const int32_t d3 = (3 * e) >> 4;
        const int32_t d5 = (5 * e) >> 4;
        const int32_t d1 = e - d3 - d5 - d7;
        errors[i + 1] = d5 + rest;
        errors[i] += d3;
        carry = d7;
        rest = d1;
    }
}

size_t pack_bit_planes(const uint8_t* row, int32_t width, int channel, uint8_t mask, uint8_t* out) {
    BitWriter w(out);
    for (int32_t i = 0; i < width; ++i) {
        w.put((row[3 * i + channel] & mask) != 0 ? 1 : 0, 1);
    }
    return w.finish();
}

size_t pack_7bit_codes(const uint8_t* first, int32_t stride, int32_t rows, int32_t width, bool grey,
                       uint8_t* out) {
    BitWriter w(out);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* px = first + static_cast<size_t>(r) * stride;
        for (int32_t i = 0; i < width; ++i, px += 3) {
            const uint32_t code = grey ? 31u * px[0] : 25u * px[2] + 5u * px[1] + px[0];
            w.put(code, 7);
        }
    }
    return w.finish();
}

size_t pack_5bit_codes(const uint8_t* first, int32_t stride, int32_t rows, int32_t width,
                       uint8_t* out) {
    BitWriter w(out);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* px = first + static_cast<size_t>(r) * stride;
        for (int32_t i = 0; i < width; ++i, px += 3) {
            w.put(px[0], 5);
        }
    }
    return w.finish();
}

int64_t encode_bitmap(EncoderTables& t, Picture& p, const BackdropReply& reply, uint32_t options) {
    if (!fits_encoder(p, reply, options)) {
        return -1;
    }
    const int32_t width = reply.width;
    const int32_t height = reply.height;
    const int levels = reply.levels;
    // The grey codes carry one channel: a colour picture sent in them is made grey first, so
    // that they carry its brightness rather than its blue.
    const bool grey = (options & transfer_option::grey) != 0 || levels == 4 || levels == 32;
    if (grey) {
        make_grey(p);
    }
    resample_bitmap(t, p, width, height, static_cast<int>(options & transfer_option::method_mask),
                    grey);

    int lo = 0;
    int hi = 0;
    if ((options & transfer_option::stretch_contrast) != 0) {
        find_value_range(p, width, height, grey, lo, hi);
    }
    const double gamma = levels == 2 ? 1.25 : 1.0;
    const double dither =
        (options & transfer_option::coarse_dither) != 0 ? 2.0 : static_cast<double>(0.06f);
    make_tone_tables(t, lo, hi, levels, dither, gamma);

    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = p.bits + static_cast<size_t>(y) * p.stride;
        dither_row(t, row, width);
        if (!grey) {
            dither_row(t, row + 1, width);
            dither_row(t, row + 2, width);
        }
    }

    const int32_t first = reply.bottom;
    const int32_t rows = height - reply.top - reply.bottom;
    const uint8_t* first_row = p.bits + static_cast<size_t>(first) * p.stride;
    switch (levels) {
        case 5:
            return static_cast<int64_t>(
                pack_7bit_codes(first_row, p.stride, rows, width, grey, p.bits));
        case 32:
            return static_cast<int64_t>(pack_5bit_codes(first_row, p.stride, rows, width, p.bits));
        default:
            return static_cast<int64_t>(pack_planes(p, first, rows, width, levels, grey, p.bits));
    }
}

}  // namespace ocutrax::bitmaps
