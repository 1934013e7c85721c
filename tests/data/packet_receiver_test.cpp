/*
 * Feeds hand-built tracker packets to the receiver and checks what comes out on the other side.
 * The shared fixture resets the stream state, sets up an empty queue and enables both samples and
 * events, so a test's first packet has no earlier number to be compared with. Results are read in
 * two ways: the status record shows the fields copied from the packet header, and the queue calls
 * show which items were kept. A read from the queue returns the item's type, or 0 once it is
 * empty.
 */
#include <gtest/gtest.h>

#include "data/data_queue.h"
#include "ocutrax/ocutrax.h"
#include "stream_fixture.h"

namespace dt = ocutrax::data;
using namespace ocutrax::test;

namespace {

using PacketReceiver = StreamFixture;

TEST_F(PacketReceiver, TakesTheTrackerStateAndQueuesItemsInOrder) {
    PacketFields f;
    f.number = 77;
    f.time = 123;
    f.position_prescaler = 20;
    f.velocity_prescaler = 30;
    f.aux_value = 4;
    f.eye_word = 0xC000;
    f.rate_value = 1000;
    // Moves the item area from byte 44 to byte 47, so the items are found only if the extra header
    // length is honoured.
    f.extra_header = 3;
    receive(f, {gaze_sample(10, 1, 2), message(11, "hi"), gaze_sample(12, 3, 4)});
    EXPECT_EQ(record().packet_time, 123u);
    EXPECT_EQ(record().position_prescaler, 20);
    EXPECT_EQ(record().velocity_prescaler, 30);
    EXPECT_EQ(record().aux_value_1, 4);
    EXPECT_EQ(record().eye_word, 0xC000);
    EXPECT_EQ(record().rate_value, 1000);
    EXPECT_EQ(record().queued_samples, 2);
    EXPECT_EQ(record().queued_events, 1);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_time, 10u);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 24);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_time, 12u);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 0);
}

TEST_F(PacketReceiver, RepeatedNumbersAreIgnoredWhole) {
    PacketFields first;
    first.number = 5;
    first.newest_index = 0;
    receive(first, {gaze_sample(10, 1, 2)});
    // This read uses up the new-sample state, so a later 1 could only come from a packet that was
    // wrongly taken.
    ASSERT_EQ(ocutrax_newest_sample(nullptr), 1);

    PacketFields again = first;
    again.position_prescaler = 99;
    receive(again, {gaze_sample(20, 1, 2)});
    PacketFields older = first;
    older.number = 4;
    receive(older, {gaze_sample(30, 1, 2)});
    EXPECT_EQ(record().position_prescaler, 10);
    EXPECT_EQ(ocutrax_newest_sample(nullptr), 0) << "the repeat's newest sample is not taken";
    EXPECT_EQ(ocutrax_data_count(1, 1), 1);
}

TEST_F(PacketReceiver, AGapPutsOneDataLostItemAheadOfThePacket) {
    PacketFields f;
    f.number = 10;
    receive(f, {gaze_sample(1, 0, 0)});
    f.number = 13;
    // Numbers 11 and 12 are missing, yet the gap gives a single item, queued between the two
    // samples.
    receive(f, {gaze_sample(2, 0, 0)});
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    value_event_record lost{};
    EXPECT_EQ(ocutrax_get_next_data(&lost), 63);
    EXPECT_EQ(lost.type, 63);
    EXPECT_EQ(lost.time, 0u);
    EXPECT_EQ(lost.value, 0);
    EXPECT_EQ(record().last_size, 8);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_time, 2u);
}

TEST_F(PacketReceiver, FirstPacketAfterADataResetIsTakenWhateverItsNumber) {
    PacketFields f;
    f.number = 1000;
    receive(f, {gaze_sample(1, 0, 0)});
    ocutrax_reset_data(1);
    // Going from 1000 back to 3 would count as an old packet if the reset did not forget the last
    // number.
    f.number = 3;
    receive(f, {gaze_sample(2, 0, 0)});
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 0) << "no loss is reported across a reset";
}

TEST_F(PacketReceiver, ShortAreaQueuesNothing) {
    PacketFields f;
    f.area_length = 5;
    Bytes tiny;
    tiny.u16(0x8000 | 1).u8(1);  // a 3-byte sample: 5 bytes with its header
    receive(f, {sample_item(tiny)});
    EXPECT_EQ(dt::data_queue_counts().entries, 0);
    EXPECT_EQ(record().packet_time, 5000u) << "the packet's state is still taken";
}

TEST_F(PacketReceiver, TruncatedItemEndsTheWalkKeepingTheItemsBefore) {
    // Claim an area that ends inside the second item (each is 10 bytes with its header).
    PacketFields cut;
    // The first item takes 12 bytes, a 2-byte header and 10 of content, so 15 ends 3 bytes into
    // the second.
    cut.area_length = 10 + 5;
    receive(cut, {gaze_sample(1, 0, 0), gaze_sample(2, 0, 0)});
    EXPECT_EQ(dt::data_queue_counts().samples, 1);
}

TEST_F(PacketReceiver, DisabledKindsAreNotQueuedButBlockControlAlwaysIs) {
    record().samples_enabled = 0;
    record().events_enabled = 0;
    receive({}, {gaze_sample(1, 0, 0), message(2, "m"), block_start_samples()});
    const auto counts = dt::data_queue_counts();
    EXPECT_EQ(counts.samples, 0);
    EXPECT_EQ(counts.events, 0);
    EXPECT_EQ(counts.block_control, 1);
}

TEST_F(PacketReceiver, NewestSampleSlot) {
    PacketFields f;
    f.newest_index = 1;
    receive(f, {gaze_sample(1, 10, 20), gaze_sample(2, 30, 40)});
    sample_record s{};
    EXPECT_EQ(ocutrax_newest_sample(&s), 1);
    EXPECT_EQ(s.time, 2u);
    EXPECT_EQ(s.gaze_x[0], 30);
    EXPECT_EQ(ocutrax_newest_sample(&s), 0);
    EXPECT_EQ(s.time, 2u);

    // A named length outside 5..103 bytes of content is not taken.
    f.number = 2;
    // The packet number has to rise or the packet would be ignored as a repeat; -1 leaves the
    // newest sample's offset and length at zero.
    f.newest_index = -1;
    receive(f, {gaze_sample(3, 0, 0)});
    EXPECT_EQ(ocutrax_newest_sample(nullptr), 0);
}

}  // namespace
