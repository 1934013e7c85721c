#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "data/data_control.h"
#include "data/data_queue.h"
#include "data/packet_receiver.h"
#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "stream_fixture.h"

namespace dt = ocutrax::data;
using namespace ocutrax::test;

namespace {

using DataReader = StreamFixture;

TEST_F(DataReader, DroppedEntriesAreReportedOnceWithoutARecord) {
    ASSERT_EQ(dt::data_queue_setup(1000), 0);
    PacketFields f;
    for (uint32_t n = 1; n <= 120; ++n) {
        f.number = n;
        receive(f, {gaze_sample(n, 0, 0)});
    }
    uint8_t buffer[268];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(ocutrax_get_next_data(buffer), 63);
    EXPECT_EQ(record().last_size, 0);
    EXPECT_EQ(buffer[0], 0xEE) << "nothing is copied for a queue loss";
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_loss_flags, dt::entry_kind::sample);
    const uint32_t first_left = record().last_time;
    EXPECT_GT(first_left, 1u);
    uint32_t previous = first_left;
    while (ocutrax_get_next_data(nullptr) == 200) {
        EXPECT_EQ(record().last_time, previous + 1);
        previous = record().last_time;
    }
    EXPECT_EQ(previous, 120u);
}

TEST_F(DataReader, DisabledSamplesAreSkippedAndNotCounted) {
    receive({}, {gaze_sample(1, 0, 0), message(2, "after")});
    record().samples_enabled = 0;
    EXPECT_EQ(ocutrax_data_count(1, 0), 0);
    EXPECT_EQ(ocutrax_data_count(0, 1), 1);
    EXPECT_EQ(dt::data_queue_counts().samples, 1) << "the entry is still queued";
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 24);
}

TEST_F(DataReader, BlockControlIsAppliedButNeverReturned) {
    receive({}, {block_start_samples(), gaze_sample(1, 5, 6)});
    EXPECT_EQ(ocutrax_in_data_block(1, 0), 0);
    sample_record s{};
    EXPECT_EQ(ocutrax_get_next_data(&s), 200);
    EXPECT_EQ(s.gaze_x[0], 5);
    EXPECT_EQ(ocutrax_in_data_block(1, 0), 1);
    EXPECT_EQ(ocutrax_in_data_block(0, 1), 0);
    EXPECT_EQ(ocutrax_sample_data_flags(), static_cast<int16_t>(0x8400));
    EXPECT_EQ(record().block_count, 1u);
    EXPECT_EQ(record().last_kind, 200);
    EXPECT_EQ(record().last_size, 64);
    EXPECT_EQ(record().last_flags, 0xA401);
}

TEST_F(DataReader, WaitForBlockStartReadsThroughToTheBlock) {
    receive({}, {message(1, "before"), block_start_samples(), gaze_sample(2, 0, 0)});
    EXPECT_EQ(ocutrax_wait_for_block_start(1000, 1, 0), 1);
    // Each read goes on past block-control entries to the next item, so the read that applied
    // the block start also took the sample after it.
    EXPECT_EQ(record().last_type, 200);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 0);
    EXPECT_EQ(ocutrax_wait_for_block_start(1000, 0, 0), 1);
    EXPECT_EQ(ocutrax_wait_for_block_start(0, 0, 0), 0) << "a wait of 0 ends at once";
    EXPECT_EQ(ocutrax_wait_for_block_start(30, 0, 1), 0);
}

TEST_F(DataReader, WaitForData) {
    EXPECT_EQ(ocutrax_wait_for_data(20, 1, 1), 0);
    receive({}, {message(1, "m")});
    EXPECT_EQ(ocutrax_wait_for_data(30, 1, 0), 0) << "only samples were asked for";
    EXPECT_EQ(ocutrax_wait_for_data(1000, 0, 1), 1);
    ocutrax::link::link_state().connection_state.store(0);
    EXPECT_EQ(ocutrax_wait_for_data(1000, 1, 1), -100);
}

TEST_F(DataReader, EyeAvailabilityRemembersTheLastAnswer) {
    struct Case {
        uint16_t word;
        int16_t expected;
    };
    EXPECT_EQ(ocutrax_eye_available(), -1);
    const Case cases[] = {{0x8000, 0}, {0x0000, 0}, {0xC000, 2}, {0x4000, 1}, {0x0000, 1}};
    for (const Case& c : cases) {
        record().eye_word = c.word;
        EXPECT_EQ(ocutrax_eye_available(), c.expected) << std::hex << c.word;
    }
}

TEST_F(DataReader, DummyAndClosedAnswers) {
    ocutrax::link::link_state().dummy_mode.store(1);
    EXPECT_EQ(ocutrax_get_last_data(nullptr), 1000);
    EXPECT_EQ(ocutrax_in_data_block(0, 0), 1);
    EXPECT_EQ(ocutrax_sample_data_flags(), -1);
    EXPECT_EQ(ocutrax_event_data_flags(), -1);
    EXPECT_EQ(ocutrax_event_type_flags(), -1);
    EXPECT_EQ(ocutrax_eye_available(), 2);
    EXPECT_EQ(ocutrax_newest_sample(nullptr), -1);
    EXPECT_EQ(ocutrax_wait_for_data(1000, 1, 1), 1);
    EXPECT_EQ(ocutrax_data_start(0x000F, 0), 0);
    EXPECT_EQ(ocutrax::link::link_state().tracker_mode.load(), 14);

    ocutrax::link::link_state().dummy_mode.store(0);
    ocutrax::link::link_state().link_open.store(0);
    EXPECT_EQ(ocutrax_get_last_data(nullptr), -1);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 0);
    EXPECT_EQ(ocutrax_eye_available(), -1);
    EXPECT_EQ(ocutrax_sample_data_flags(), 0);
    EXPECT_EQ(ocutrax_wait_for_block_start(1000, 1, 1), 0);
}

TEST_F(DataReader, PlaybackNeedsAControllingConnection) {
    ocutrax::link::link_state().connection_state.store(0);
    receive({}, {gaze_sample(1, 0, 0)});
    record().samples_enabled = 0;
    EXPECT_EQ(ocutrax_playback_start(), -100);
    EXPECT_FALSE(dt::stream_state().playback_active);
    EXPECT_EQ(record().samples_enabled, 0);
    EXPECT_EQ(dt::data_queue_counts().samples, 1) << "the queue is left alone";
}

TEST(StartCommand, DigitsAndCommasInFixedPlaces) {
    char text[40];
    dt::format_start_command(0x000F, text);
    EXPECT_STREQ(text, "start_recording break data =  1,1,1,1, ");
    dt::format_start_command(0x0005, text);
    EXPECT_STREQ(text, "start_recording break data =  1,0,1,0, ");
}

TEST_F(DataReader, DataSwitchKeepsTheQueue) {
    receive({}, {gaze_sample(1, 0, 0), message(2, "m")});
    EXPECT_EQ(ocutrax_data_switch(0x0008), 0);
    EXPECT_EQ(ocutrax_data_count(1, 1), 1);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 24);
}

TEST_F(DataReader, GetSampleDiscardsEventsOnTheWay) {
    receive({}, {message(1, "m"), gaze_sample(2, 7, 8), gaze_sample(3, 9, 9)});
    sample_record s{};
    EXPECT_EQ(ocutrax_get_sample(&s), 1);
    EXPECT_EQ(s.time, 2u);
    EXPECT_EQ(s.gaze_y[0], 8);
    EXPECT_EQ(ocutrax_get_sample(&s), 1);
    EXPECT_EQ(ocutrax_get_sample(&s), 0);
}

// The calls that read the block state without taking the queue run while the receive thread
// changes that state: it takes each packet's rate, and a full queue makes it replay the
// block starts it drops. What they read is always a whole value the tracker sent.
TEST_F(DataReader, BlockStateCallsReadSafelyWhilePacketsArrive) {
    ASSERT_EQ(dt::data_queue_setup(1000), 0);
    std::atomic<bool> done{false};
    std::thread receive_thread([&] {
        PacketFields f;
        f.rate_value = 1000;
        Bytes start = event_content(15);
        start.tag32('A', 1000u * 6553u).tag16(0xB4, 0x8400).tag_pair('K', 0x0123, 0).end();
        for (uint32_t n = 1; n <= 3000; ++n) {
            f.number = n;
            receive(f, {event_item(start), gaze_sample(n, 1, 2), gaze_sample(n, 3, 4)});
        }
        done.store(true);
    });
    while (!done.load()) {
        int16_t rate = 0, a = 0, b = 0, c = 0;
        if (ocutrax2_mode_data(&rate, &a, &b, &c) == 0) {
            ASSERT_EQ(rate, 100);
            ASSERT_EQ(a * 100 + b * 10 + c, 123);
        }
        const int16_t flags = ocutrax_sample_data_flags();
        ASSERT_TRUE(flags == 0 || flags == static_cast<int16_t>(0x8400)) << flags;
        ocutrax_in_data_block(1, 1);
    }
    receive_thread.join();
    EXPECT_EQ(ocutrax2_mode_data(nullptr, nullptr, nullptr, nullptr), 0);
}

// A gaze-contingent display polls the newest sample while the queue is read for the record:
// the queued samples keep their own times.
TEST_F(DataReader, NewestSampleLeavesTheQueuedTimesAlone) {
    Bytes delta;
    delta.u16(0x8000 | 0x0400 | 1).u8(2).s16(0).s16(0);  // 2 ms after the sample before it
    PacketFields f;
    f.newest_index = 2;
    receive(f, {gaze_sample(1000, 0, 0), sample_item(delta), gaze_sample(1004, 0, 0)});
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_time, 1000u);
    sample_record newest{};
    ASSERT_EQ(ocutrax_newest_sample(&newest), 1);
    EXPECT_EQ(newest.time, 1004u);
    float_sample_record newest_float{};
    EXPECT_EQ(ocutrax_newest_float_sample(&newest_float), 0);
    EXPECT_EQ(newest_float.time, 1004u);
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_time, 1002u);
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_EQ(record().last_time, 1004u);
}

}  // namespace

namespace {

Item one_sample(uint32_t time) {
    Bytes b;
    b.u16(0x8000 | 0x2000 | 0x0400 | 1).u32(time).s16(1).s16(2);
    return sample_item(b);
}

// A link opened anew has no newest sample of an earlier session, and takes the first packet
// whatever its number.
TEST(StreamAcrossSessions, ReopeningTheLinkStartsTheStreamAfresh) {
    OCUTRAX_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, nullptr), OCUTRAX_OPEN_SUCCESS);
    // One packet of one sample, which is also the packet's newest, with samples queued.
    auto receive = [](uint32_t number, uint32_t time) {
        ocutrax::link::data_status().samples_enabled = 1;
        PacketFields f;
        f.number = number;
        f.newest_index = 0;
        const auto packet = data_packet(f, {one_sample(time)});
        OCUTRAX_LINK_GUARD();
        dt::receive_data_packet(packet);
    };
    receive(500, 10);
    ASSERT_EQ(ocutrax_newest_sample(nullptr), 1);
    close_ocutrax_system();

    ASSERT_EQ(open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, nullptr), OCUTRAX_OPEN_SUCCESS);
    EXPECT_EQ(ocutrax_newest_sample(nullptr), -1);
    receive(3, 20);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
    close_ocutrax_system();
}

}  // namespace

namespace {

// The application polls the queue while the receive thread holds the link lock for a packet:
// a poll of an empty queue must not wait for the lock, yet it still clears what every read
// clears and still finds an entry put meanwhile.
TEST_F(DataReader, AnEmptyPollNeedsNoLockAndStillClearsTheLastFlags) {
    receive({}, {gaze_sample(1, 0, 0)});
    ASSERT_EQ(ocutrax_get_next_data(nullptr), 200);
    EXPECT_NE(record().last_flags, 0);
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 0);
    EXPECT_EQ(record().last_flags, 0) << "an empty read clears the flags as any read does";

    std::atomic<bool> held{false};
    std::atomic<bool> polled{false};
    std::atomic<bool> gave_up{false};
    std::thread holder([&] {
        OCUTRAX_LINK_GUARD();
        held.store(true);
        // Held until the poll is done, or for long enough to tell that the poll waited.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!polled.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        gave_up.store(!polled.load());
    });
    while (!held.load()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 0);
    polled.store(true);
    holder.join();
    EXPECT_FALSE(gave_up.load()) << "the empty poll waited for the lock";

    receive({.number = 2}, {gaze_sample(2, 0, 0)});
    EXPECT_EQ(ocutrax_get_next_data(nullptr), 200);
}

// Readers polling on threads of their own while the receive thread queues one sample a packet:
// most polls find the queue empty and take no lock, yet every sample is handed out exactly
// once, each reader sees them in the order they came, and none is reported lost.
TEST_F(DataReader, SamplesQueuedWhileReadersPollAreEachReadOnceInOrder) {
    constexpr uint32_t samples = 2000;  // all fit in the queue, however slow the readers are
    constexpr int readers = 2;
    std::atomic<bool> receiving{true};
    std::vector<std::vector<uint32_t>> read(readers);
    std::atomic<int> losses{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            sample_record s{};
            for (;;) {
                // Whether the receive thread is done is looked at before the poll, so an empty
                // poll after it was done means the queue is empty for good.
                const bool done = !receiving.load();
                const int16_t type = ocutrax_get_next_data(&s);
                if (type == 200) {
                    read[r].push_back(s.time);
                } else if (type == OCUTRAX_LOST_DATA_EVENT) {
                    losses.fetch_add(1);
                } else if (done) {
                    return;
                }
            }
        });
    }
    for (uint32_t n = 1; n <= samples; ++n) {
        receive({.number = n}, {gaze_sample(n, 0, 0)});
        if (n % 64 == 0) {
            std::this_thread::yield();  // gaps in which the readers find the queue empty
        }
    }
    receiving.store(false);
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(losses.load(), 0);
    std::vector<int> times_read(samples + 1, 0);
    for (const std::vector<uint32_t>& times : read) {
        for (size_t i = 0; i < times.size(); ++i) {
            ASSERT_TRUE(times[i] >= 1 && times[i] <= samples) << times[i];
            ++times_read[times[i]];
            if (i > 0) {
                EXPECT_LT(times[i - 1], times[i]) << "a reader saw samples out of order";
            }
        }
    }
    for (uint32_t n = 1; n <= samples; ++n) {
        EXPECT_EQ(times_read[n], 1) << "sample " << n;
    }
}

}  // namespace
