// The backdrop encoder's tables, dithering, packers and refusals.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "bitmaps/encoder.h"

namespace bm = ocutrax::bitmaps;

namespace {

const double default_dither = static_cast<double>(0.06f);

std::vector<int> level_changes(const bm::EncoderTables& t) {
    std::vector<int> at;
    for (int i = 1; i < 256; ++i) {
        if (t.level[static_cast<size_t>(i)] != t.level[static_cast<size_t>(i - 1)]) {
            at.push_back(i);
        }
    }
    return at;
}

std::vector<int> distinct_values(const bm::EncoderTables& t) {
    std::vector<int> v;
    for (uint8_t x : t.value) {
        if (v.empty() || v.back() != x) {
            v.push_back(x);
        }
    }
    return v;
}

TEST(ToneTables, LevelsValuesAndThresholdsOfEachCode) {
    struct Case {
        int levels;
        double dither;
        double gamma;
        std::vector<int> changes;
        std::vector<int> values;
        int threshold;
    };
    const std::vector<Case> cases = {
        {4, default_dither, 1.0, {43, 128, 213}, {0, 85, 170, 255}, 5},
        {4, 2.0, 1.0, {43, 128, 213}, {0, 85, 170, 255}, 170},
        {5, default_dither, 1.0, {32, 96, 160, 224}, {0, 63, 127, 191, 255}, 3},
        {2, default_dither, 1.25, {147}, {0, 255}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        bm::EncoderTables t;
        bm::make_tone_tables(t, 0, 0, c.levels, c.dither, c.gamma);
        EXPECT_EQ(level_changes(t), c.changes);
        EXPECT_EQ(distinct_values(t), c.values);
        EXPECT_EQ(t.error_threshold, c.threshold);
    }
}

TEST(ToneTables, ToneValuesAndTheFinerCodes) {
    bm::EncoderTables t;
    bm::make_tone_tables(t, 0, 0, 32, default_dither, 1.0);
    EXPECT_EQ(t.error_threshold, 0);  // every error is diffused
    EXPECT_EQ(t.level[128], 16);
    EXPECT_EQ(t.level[255], 31);
    EXPECT_EQ(t.tone[33], 32);  // 33 / 255 * 255 falls just short of 33
    bm::make_tone_tables(t, 0, 0, 2, default_dither, 1.25);
    EXPECT_EQ(t.tone[128], 107);
    EXPECT_EQ(t.level[146], 0);
    EXPECT_EQ(t.level[147], 1);
}

TEST(ToneTables, ContrastStretchMapsTheRangeOntoTheWholeScale) {
    bm::EncoderTables t;
    bm::make_tone_tables(t, 50, 200, 5, default_dither, 1.0);
    EXPECT_EQ(t.tone[0], 0);  // below the range: clamped
    EXPECT_EQ(t.tone[50], 0);
    EXPECT_EQ(t.tone[125], 127);  // (75 x 255) / 150 = 127
    EXPECT_EQ(t.tone[200], 255);
    EXPECT_EQ(t.tone[255], 255);  // above the range: clamped
}

TEST(ResampleCounts, SpreadEvenlyAndAddUpToTheSource) {
    std::array<uint8_t, bm::max_backdrop_side> counts{};
    bm::make_resample_counts(640, 320, counts);
    EXPECT_TRUE(
        std::all_of(counts.begin(), counts.begin() + 320, [](uint8_t n) { return n == 2; }));

    bm::make_resample_counts(1024, 640, counts);
    const std::vector<int> begin = {2, 1, 2, 1, 2, 2, 1, 2, 1, 2, 2, 1};
    EXPECT_EQ(std::vector<int>(counts.begin(), counts.begin() + 12), begin);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.begin() + 640, 0), 1024);
    EXPECT_EQ(bm::largest_block(1024, 640), 2);
    EXPECT_EQ(bm::largest_block(1000, 4), 250);
}

// One channel of two rows of flat grey 128, 16 pixels wide, with four levels.
std::vector<std::vector<int>> dither_flat_grey(double dither) {
    bm::EncoderTables t;
    bm::make_tone_tables(t, 0, 0, 4, dither, 1.0);
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < 2; ++r) {
        std::vector<uint8_t> row(16 * 3, 128);
        bm::dither_row(t, row.data(), 16);
        std::vector<int> levels;
        for (int i = 0; i < 16; ++i) {
            levels.push_back(row[static_cast<size_t>(3 * i)]);
            EXPECT_EQ(row[static_cast<size_t>(3 * i + 1)], 128);  // other channels untouched
        }
        rows.push_back(levels);
    }
    return rows;
}

TEST(Dither, FlatGreyAlternatesAndTheCoarseSettingDropsTheError) {
    const auto fine = dither_flat_grey(default_dither);
    std::vector<int> two_one, one_two;
    for (int i = 0; i < 8; ++i) {
        two_one.insert(two_one.end(), {2, 1});
        one_two.insert(one_two.end(), {1, 2});
    }
    EXPECT_EQ(fine[0], two_one);
    EXPECT_EQ(fine[1], one_two);
    // 128 - 170 = -42 is smaller than the threshold of 170 in size: nothing is carried on.
    const auto coarse = dither_flat_grey(2.0);
    EXPECT_EQ(coarse[0], std::vector<int>(16, 2));
    EXPECT_EQ(coarse[1], std::vector<int>(16, 2));
}

TEST(Dither, TheErrorRowIsSharedAcrossChannels) {
    // The error channel 0 leaves is taken up by channel 1 of the same row.
    bm::EncoderTables t;
    bm::make_tone_tables(t, 0, 0, 4, default_dither, 1.0);
    std::vector<uint8_t> row = {128, 128, 0, 128, 128, 0};
    bm::dither_row(t, row.data(), 2);
    bm::dither_row(t, row.data() + 1, 2);
    // Channel 1 alone would start at 2 like channel 0; the share of -42 pulls it down to 1.
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(row[1], 1);
}

TEST(Dither, AllThreeChannelsAtOnceMatchOneAfterTheOther) {
    // Rows of a picture with every kind of error, dithered both ways with the shared error row.
    for (const int levels : {2, 5}) {
        bm::EncoderTables a;
        bm::EncoderTables b;
        bm::make_tone_tables(a, 20, 230, levels, default_dither, levels == 2 ? 1.25 : 1.0);
        bm::make_tone_tables(b, 20, 230, levels, default_dither, levels == 2 ? 1.25 : 1.0);
        std::vector<uint8_t> one(3 * 37);
        for (int row = 0; row < 6; ++row) {
            for (size_t i = 0; i < one.size(); ++i) {
                one[i] = static_cast<uint8_t>((i * 97 + row * 31) % 256);
            }
            std::vector<uint8_t> other = one;
            bm::dither_row(a, one.data(), 37);
            bm::dither_row(a, one.data() + 1, 37);
            bm::dither_row(a, one.data() + 2, 37);
            bm::dither_colour_row(b, other.data(), 37);
            ASSERT_EQ(one, other) << "levels " << levels << ", row " << row;
            ASSERT_EQ(a.error_row, b.error_row);
        }
    }
}

std::vector<uint8_t> pixels(const std::vector<std::array<uint8_t, 3>>& bgr) {
    std::vector<uint8_t> out;
    for (const auto& p : bgr) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(Packers, BytesOfEachCode) {
    // 5-bit codes: 31, 0, ... in channel 0.
    std::vector<uint8_t> row;
    for (int i = 0; i < 8; ++i) {
        row.insert(row.end(), {static_cast<uint8_t>(i % 2 == 0 ? 31 : 0), 9, 9});
    }
    std::vector<uint8_t> out(8);
    ASSERT_EQ(bm::pack_5bit_codes(row.data(), 24, 1, 8, out.data()), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5),
              (std::vector<uint8_t>{0xF8, 0x3E, 0x0F, 0x83, 0xE0}));

    // Three bit planes, red first, each padded to whole bytes: 10 red pixels.
    const auto red = pixels(std::vector<std::array<uint8_t, 3>>(10, {0, 0, 1}));
    out.assign(2, 0xEE);
    EXPECT_EQ(bm::pack_bit_planes(red.data(), 10, 2, 0xFF, out.data()), 2u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xC0}));
    EXPECT_EQ(bm::pack_bit_planes(red.data(), 10, 1, 0xFF, out.data()), 2u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x00}));

    // Two planes of channel 0: bit 1 of each level, then bit 0.
    const auto grey = pixels(
        {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(bm::pack_bit_planes(grey.data(), 8, 0, 2, out.data()), 1u);
    EXPECT_EQ(out[0], 0xCC);
    EXPECT_EQ(bm::pack_bit_planes(grey.data(), 8, 0, 1, out.data()), 1u);
    EXPECT_EQ(out[0], 0xAA);

    // 7-bit codes 25 red + 5 green + blue: 124 (1111100) and 1 (0000001), continuous over rows.
    const auto codes = pixels({{4, 4, 4}, {1, 0, 0}});
    out.assign(4, 0xEE);
    ASSERT_EQ(bm::pack_7bit_codes(codes.data(), 3, 2, 1, false, out.data()), 2u);
    EXPECT_EQ(out[0], 0xF8);  // 1111100 0
    EXPECT_EQ(out[1], 0x04);  // 000001 00
    // A grey picture's one level stands for all three channels.
    const auto grey_code = pixels({{4, 200, 17}});
    ASSERT_EQ(bm::pack_7bit_codes(grey_code.data(), 3, 1, 1, true, out.data()), 1u);
    EXPECT_EQ(out[0], 0xF8);
}

// A bottom-up 24-bit picture in memory of its own.
struct TestPicture {
    TestPicture(int32_t w, int32_t h)
        : stride((3 * w + 3) / 4 * 4), bytes(static_cast<size_t>(stride * h)) {
        picture = bm::Picture{bytes.data(), w, h, stride};
    }
    uint8_t* at(int32_t x, int32_t row) { return bytes.data() + row * stride + 3 * x; }
    int32_t stride;
    std::vector<uint8_t> bytes;
    bm::Picture picture;
};

TEST(Resample, MeanMinimumAndMaximumOfEachBlock) {
    struct Case {
        int method;
        uint8_t expected;
    };
    for (const Case c : {Case{0, 26}, Case{1, 10}, Case{2, 40}}) {
        TestPicture p(2, 2);
        const uint8_t values[4] = {10, 20, 33, 40};  // mean (103 + 2) / 4 = 26
        for (int i = 0; i < 4; ++i) {
            uint8_t* px = p.at(i % 2, i / 2);
            px[0] = px[1] = px[2] = values[i];
        }
        bm::EncoderTables t;
        bm::resample_bitmap(t, p.picture, 1, 1, c.method, false);
        EXPECT_EQ(p.at(0, 0)[0], c.expected);
        EXPECT_EQ(p.at(0, 0)[2], c.expected);
    }
}

TEST(Encode, KeepsTheRowsBetweenTheMarginsBottomFirst) {
    // No scaling, 32 greys, one row left out at the top and one at the bottom: rows 1 and 2 of
    // four go out, the bottom one first.
    TestPicture p(8, 4);
    const uint8_t rows[4] = {0, 255, 0, 255};  // from the bottom
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 8; ++x) {
            uint8_t* px = p.at(x, r);
            px[0] = px[1] = px[2] = rows[r];
        }
    }
    bm::EncoderTables t;
    const bm::BackdropReply reply{8, 4, 1, 1, 32, 0};
    ASSERT_EQ(bm::encode_bitmap(t, p.picture, reply, bm::transfer_option::no_scaling), 10);
    // Row 1: eight times level 31, then row 2: eight times 0.
    EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + 10),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
}

TEST(Encode, LengthOfEachCode) {
    struct Case {
        int levels;
        int64_t length;
    };
    // 640 x 480 reduced to 320 x 240.
    for (const Case c : {Case{2, 240 * 40 * 3}, Case{4, 240 * 40 * 2},
                         Case{5, (7 * 320 * 240 + 7) / 8}, Case{32, (5 * 320 * 240 + 7) / 8}}) {
        SCOPED_TRACE(c.levels);
        TestPicture p(640, 480);
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            p.bytes[i] = static_cast<uint8_t>(i * 7);
        }
        bm::EncoderTables t;
        EXPECT_EQ(bm::encode_bitmap(t, p.picture, bm::BackdropReply{320, 240, 0, 0, c.levels, 0},
                                    bm::transfer_option::stretch_contrast),
                  c.length);
    }
}

TEST(Encode, RefusesWhatTheTablesCannotHoldBeforeTouchingAnything) {
    struct Case {
        int32_t source_width;
        bm::BackdropReply reply;
    };
    const std::vector<Case> cases = {
        {1300, {1201, 10, 0, 0, 5, 0}},  // wider than the tables
        {2560, {10, 10, 0, 0, 5, 0}},    // 256 source columns per output column
        {100, {200, 10, 0, 0, 5, 0}},    // larger than the picture
        {100, {50, 10, 6, 6, 5, 0}},     // margins overlap
        {100, {50, 10, 0, 0, 3, 0}},     // no such code
        {100, {50, 10, -1, 0, 5, 0}},
    };
    for (const Case& c : cases) {
        TestPicture p(c.source_width, 20);
        std::fill(p.bytes.begin(), p.bytes.end(), 77);
        bm::EncoderTables t;
        t.tone.fill(9);
        t.column_counts.fill(9);
        EXPECT_EQ(bm::encode_bitmap(t, p.picture, c.reply, bm::transfer_option::grey), -1);
        EXPECT_TRUE(std::all_of(p.bytes.begin(), p.bytes.end(), [](uint8_t b) { return b == 77; }));
        EXPECT_TRUE(std::all_of(t.tone.begin(), t.tone.end(), [](uint8_t b) { return b == 9; }));
        EXPECT_EQ(t.column_counts[0], 9);
    }
    // 255 columns per output column still fit; without scaling, any reduction does.
    TestPicture wide(2550, 2);
    bm::EncoderTables t;
    EXPECT_GT(bm::encode_bitmap(t, wide.picture, {10, 2, 0, 0, 32, 0}, 0), 0);
    TestPicture wider(2560, 2);
    EXPECT_GT(
        bm::encode_bitmap(t, wider.picture, {10, 2, 0, 0, 32, 0}, bm::transfer_option::no_scaling),
        0);
}

}  // namespace
