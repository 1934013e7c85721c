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

// How the values of a block become one: their mean (halves rounded up), minimum or maximum.
// The mean divides by a reciprocal kept for the block's size, exact for every sum a block of
// fewer than 256 x 256 pixels can have (below 2^24, by fewer than 2^16).
class Mean {
  public:
    static int32_t start() { return 0; }
    static int32_t add(int32_t acc, int v) { return acc + v; }
    uint8_t finish(int32_t acc, int32_t n) {
        if (n != n_) {
            n_ = n;
            reciprocal_ =
                ((uint64_t{1} << 40) + static_cast<uint64_t>(n) - 1) / static_cast<uint64_t>(n);
        }
        return static_cast<uint8_t>((static_cast<uint64_t>(acc + n / 2) * reciprocal_) >> 40);
    }

  private:
    int32_t n_ = 0;
    uint64_t reciprocal_ = 0;
};
struct Minimum {
    static int32_t start() { return 255; }
    static int32_t add(int32_t acc, int v) { return v < acc ? v : acc; }
    static uint8_t finish(int32_t acc, int32_t) { return static_cast<uint8_t>(acc); }
};
struct Maximum {
    static int32_t start() { return 0; }
    static int32_t add(int32_t acc, int v) { return v > acc ? v : acc; }
    static uint8_t finish(int32_t acc, int32_t) { return static_cast<uint8_t>(acc); }
};

// The grey of a blue-green-red pixel.
inline int grey_of(const uint8_t* px) {
    const int grey = (3 * px[0] + 8 * px[1] + 5 * px[2]) / 16;
    return grey < 255 ? grey : 255;
}

// The values one output pixel gathers: three channels, or one grey. Written out channel by
// channel, so that they stay in registers.
struct Colour3 {
    int32_t v[3];
    static constexpr int channels = 3;
    template <typename Op>
    static Colour3 first(const uint8_t* px) {
        return {{px[0], px[1], px[2]}};
    }
    template <typename Op>
    void add(const uint8_t* px) {
        v[0] = Op::add(v[0], px[0]);
        v[1] = Op::add(v[1], px[1]);
        v[2] = Op::add(v[2], px[2]);
    }
    template <typename Op>
    void into(int32_t* slot) const {
        slot[0] = Op::add(slot[0], v[0]);
        slot[1] = Op::add(slot[1], v[1]);
        slot[2] = Op::add(slot[2], v[2]);
    }
};

struct Grey1 {
    int32_t v[1];
    static constexpr int channels = 1;
    template <typename Op>
    static Grey1 first(const uint8_t* px) {
        return {{grey_of(px)}};
    }
    template <typename Op>
    void add(const uint8_t* px) {
        v[0] = Op::add(v[0], grey_of(px));
    }
    template <typename Op>
    void into(int32_t* slot) const {
        slot[0] = Op::add(slot[0], v[0]);
    }
};

// Output row j gathers its whole block of source rows into the accumulators before it is
// written over row j, which lies at or below the block: the picture only shrinks, so no source
// row is overwritten before it has been read.
template <typename Op, typename Values>
void resample_rows(const EncoderTables& t, Picture& p, int32_t width, int32_t height) {
    std::array<int32_t, 3 * max_backdrop_side> acc;
    const uint8_t* counts = t.column_counts.data();
    uint8_t* const bits = p.bits;
    const int32_t stride = p.stride;
    Op op;
    int32_t source_row = 0;
    for (int32_t j = 0; j < height; ++j) {
        const int32_t rows = t.row_counts[static_cast<size_t>(j)];
        std::fill_n(acc.begin(), 3 * width, Op::start());
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* in = bits + static_cast<size_t>(source_row + r) * stride;
            int32_t* slot = acc.data();
            for (int32_t i = 0; i < width; ++i, slot += 3) {
                // The block's share of this row, gathered in registers first.
                Values part = Values::template first<Op>(in);
                in += 3;
                for (int32_t k = counts[i] - 1; k > 0; --k, in += 3) {
                    part.template add<Op>(in);
                }
                part.template into<Op>(slot);
            }
        }
        uint8_t* out = bits + static_cast<size_t>(j) * stride;
        for (int32_t i = 0; i < width; ++i) {
            const int32_t n = rows * counts[i];
            for (int c = 0; c < Values::channels; ++c) {
                out[3 * i + c] = op.finish(acc[static_cast<size_t>(3 * i + c)], n);
            }
        }
        source_row += rows;
    }
}

template <typename Op>
void resample_with(const EncoderTables& t, Picture& p, int32_t width, int32_t height, bool grey) {
    if (grey) {
        resample_rows<Op, Grey1>(t, p, width, height);
    } else {
        resample_rows<Op, Colour3>(t, p, width, height);
    }
}

// Floyd and Steinberg's error diffusion for one pixel of one channel, the state carried along
// its row: the share for the pixel to the right and the one for the row below it. The tables are
// taken into locals once a row: every pixel byte written could otherwise alias them.
struct Diffusion {
    int32_t carry = 0;
    int32_t rest = 0;
};

struct DiffusionTables {
    explicit DiffusionTables(EncoderTables& t)
        : tone(t.tone.data()),
          level(t.level.data()),
          value(t.value.data()),
          errors(t.error_row.data()),
          threshold(t.error_threshold),
          small_span(t.error_threshold > 0 ? static_cast<uint32_t>(2 * t.error_threshold - 1) : 0) {
    }
    const uint8_t* tone;
    const uint8_t* level;
    const uint8_t* value;
    int32_t* errors;
    int32_t threshold;
    uint32_t small_span;
};

inline void diffuse(const DiffusionTables& t, Diffusion& d, uint8_t& byte, int32_t i) {
    const int32_t x = t.tone[byte] + d.carry + t.errors[i + 1];
    const int32_t entry = x < 0 ? 0 : x > 255 ? 255 : x;
    byte = t.level[entry];
    int32_t e = x - t.value[entry];
    // |e| below the threshold, without a branch that the dithered picture would make
    // unpredictable: -threshold < e < threshold.
    const bool small = static_cast<uint32_t>(e + t.threshold - 1) < t.small_span;
    e = small ? 0 : e;
    // 7/16 to the right, 3/16, 5/16 and 1/16 to the row below (left, under, right), each
    // rounded toward minus infinity, the last taking the remainder so that the whole error is
    // passed on.
    const int32_t d7 = (7 * e) >> 4;
    const int32_t d3 = (3 * e) >> 4;
    const int32_t d5 = (5 * e) >> 4;
    t.errors[i + 1] = d5 + d.rest;
    t.errors[i] += d3;
    d.carry = d7;
    d.rest = e - d3 - d5 - d7;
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
            px[0] = static_cast<uint8_t>(grey_of(px));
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
    switch (method) {
        case 1:
            resample_with<Minimum>(t, p, width, height, grey);
            break;
        case 2:
            resample_with<Maximum>(t, p, width, height, grey);
            break;
        default:
            resample_with<Mean>(t, p, width, height, grey);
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

void dither_row(EncoderTables& tables, uint8_t* channel, int32_t width) {
    const DiffusionTables t(tables);
    Diffusion d;
    for (int32_t i = 0; i < width; ++i) {
        diffuse(t, d, channel[3 * i], i);
    }
    // The carry and rest left after the last pixel are dropped.
}

void dither_colour_row(EncoderTables& tables, uint8_t* row, int32_t width) {
    // Channel c + 1 at pixel i needs the errors channel c leaves at pixels i and i + 1, and
    // touches none that channel c still reads at pixel i + 2: run two pixels behind, the three
    // channels' chains of dependent steps overlap and the result is the same as one channel
    // after the other.
    const DiffusionTables t(tables);
    Diffusion d0, d1, d2;
    auto step = [&](int32_t i) {
        if (i < width) {
            diffuse(t, d0, row[3 * i], i);
        }
        if (i >= 2 && i - 2 < width) {
            diffuse(t, d1, row[3 * (i - 2) + 1], i - 2);
        }
        if (i >= 4 && i - 4 < width) {
            diffuse(t, d2, row[3 * (i - 4) + 2], i - 4);
        }
    };
    int32_t i = 0;
    for (; i < 4 && i < width + 4; ++i) {
        step(i);
    }
    for (; i < width; ++i) {
        diffuse(t, d0, row[3 * i], i);
        diffuse(t, d1, row[3 * (i - 2) + 1], i - 2);
        diffuse(t, d2, row[3 * (i - 4) + 2], i - 4);
    }
    for (; i < width + 4; ++i) {
        step(i);
    }
}

size_t pack_bit_planes(const uint8_t* row, int32_t width, int channel, uint8_t mask, uint8_t* out) {
    const uint8_t* level = row + channel;
    size_t written = 0;
    for (int32_t i = 0; i < width; i += 8) {
        // Eight pixels a byte, the first in the most significant bit; the last byte is padded
        // with 0 bits.
        const int32_t n = width - i < 8 ? width - i : 8;
        unsigned byte = 0;
        for (int32_t k = 0; k < n; ++k) {
            byte |= ((level[3 * (i + k)] & mask) != 0 ? 0x80u : 0u) >> k;
        }
        out[written++] = static_cast<uint8_t>(byte);
    }
    return written;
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
    const int method = static_cast<int>(options & transfer_option::method_mask);
    if (grey && method == 3) {
        // Without scaling only the bottom-left pixels are used; the others need no grey.
        Picture used{p.bits, width, height, p.stride};
        make_grey(used);
    }
    // Scaling makes each source pixel grey as it reads it.
    resample_bitmap(t, p, width, height, method, grey);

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
        if (grey) {
            dither_row(t, row, width);
        } else {
            dither_colour_row(t, row, width);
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
