/*
 * Feeds hand-built packets through the stream fixture and checks the float form of the items.
 * ocutrax_get_next_data takes an item, and ocutrax_get_float_data then converts that same item, so
 * the take comes first. Scaled values are expected at a tenth of what was sent. The newest-sample
 * call and the mode data query are checked on the same stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ocutrax/ocutrax.h"
#include "stream_fixture.h"

using namespace ocutrax::test;

namespace {

using FloatRecords = StreamFixture;

TEST_F(FloatRecords, SampleValuesAtThePrescalers) {
    Bytes b;
    // 0xC000 records both eyes and 0x2000 gives a 32-bit time; 0x0400, 0x0200 and 0x0100 announce
    // the gaze, resolution and pupil values that follow.
    b.u16(0xC000 | 0x2000 | 0x0400 | 0x0200 | 0x0100 | 1).u32(9);
    b.s16(512).s16(-40).s16(OCUTRAX_MISSING_DATA).s16(100);  // gaze
    b.s16(250).s16(300);                                     // resolution
    b.u16(1200).u16(0x8000);                                 // pupil
    receive({}, {sample_item(b)});
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 200);
    float_sample_record f{};
    EXPECT_EQ(ocutrax_get_float_data(&f), 200);
    EXPECT_FLOAT_EQ(f.gaze_x[0], 51.2f);
    EXPECT_FLOAT_EQ(f.gaze_y[0], -4.0f);
    EXPECT_FLOAT_EQ(f.gaze_x[1], -32768.0f);
    EXPECT_FLOAT_EQ(f.resolution_y, 30.0f);
    // Pupil sizes are not divided: 1200 stays 1200, while the resolution of 300 became 30.
    EXPECT_FLOAT_EQ(f.pupil_size[0], 1200.0f);
    EXPECT_FLOAT_EQ(f.pupil_size[1], 32768.0f) << "pupil sizes are unsigned";
    EXPECT_FLOAT_EQ(f.raw_x[0], -32768.0f);
    EXPECT_EQ(f.time, 9u);
}

TEST_F(FloatRecords, EventGazeFormsAndVelocities) {
    Bytes first_form = event_content(OCUTRAX_END_SACCADE, 0x8000);
    first_form.tag32('A', 10).tag_pair('(', 512, 0).u8(0x93).s16(2500).end();
    Bytes second_form = event_content(OCUTRAX_END_SACCADE, 0x8000);
    // '*' carries the same 512 as '(' above, but its value is divided, giving 51.2.
    second_form.tag32('A', 11).tag_pair('*', 512, 0).end();
    receive({}, {event_item(first_form), event_item(second_form)});

    float_event_record f{};
    ASSERT_EQ(ocutrax_get_next_data(nullptr), OCUTRAX_END_SACCADE);
    EXPECT_EQ(ocutrax_get_float_data(&f), OCUTRAX_END_SACCADE);
    EXPECT_FLOAT_EQ(f.start_gaze_x, 512.0f) << "the first gaze form is not prescaled";
    EXPECT_FLOAT_EQ(f.peak_velocity, 250.0f);
    EXPECT_FLOAT_EQ(f.avg_velocity, -32768.0f);
    ASSERT_EQ(ocutrax_get_next_data(nullptr), OCUTRAX_END_SACCADE);
    EXPECT_EQ(ocutrax_get_float_data(&f), OCUTRAX_END_SACCADE);
    EXPECT_FLOAT_EQ(f.start_gaze_x, 51.2f);
}

TEST_F(FloatRecords, OtherItemsAreCopiedAsTheyAre) {
    uint8_t untouched[112];
    // The fill pattern shows whether a call that returns 0 wrote to the buffer.
    std::memset(untouched, 0xEE, sizeof untouched);
    EXPECT_EQ(ocutrax_get_float_data(untouched), 0) << "nothing read yet";
    EXPECT_EQ(untouched[0], 0xEE);

    receive({}, {message(5, "hello")});
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 24);
    message_record m{};
    EXPECT_EQ(ocutrax_get_float_data(&m), 24);
    EXPECT_EQ(m.length, 5);
    EXPECT_STREQ(m.text, "hello");
}

TEST_F(FloatRecords, NewestFloatSampleClearsTheFlagWithoutABuffer) {
    PacketFields f;
    f.newest_index = 0;
    receive(f, {gaze_sample(3, 100, 200)});
    EXPECT_EQ(ocutrax_newest_float_sample(nullptr), 1);
    float_sample_record s{};
    // The sample is no longer new, hence 0, yet the buffer is still filled: 200 / 10 = 20.
    EXPECT_EQ(ocutrax_newest_float_sample(&s), 0);
    EXPECT_FLOAT_EQ(s.gaze_y[0], 20.0f);
}

TEST_F(FloatRecords, ModeData) {
    int16_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(ocutrax2_mode_data(&a, &b, &c, &d), -1);
    Bytes start = event_content(15);
    // 500 * 6553 encodes a rate of 500, reported as 50; the hex digits 1, 2 and 3 of 0x0123 come
    // back separately.
    start.tag32('A', 500u * 6553u).tag_pair('K', 0x0123, 0).end();
    receive({}, {event_item(start), gaze_sample(1, 0, 0)});
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(ocutrax2_mode_data(&a, &b, &c, &d), 0);
    EXPECT_EQ(a, 50);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(ocutrax2_mode_data(nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
