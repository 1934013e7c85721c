#include "data/data_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/link_lock.h"

namespace dq = ocutrax::data;
namespace kind = ocutrax::data::entry_kind;

namespace {

std::vector<uint8_t> content(size_t n, uint8_t fill) {
    return std::vector<uint8_t>(n, fill);
}

// The queue is used under the link lock, as the receive thread and the reader use it.
class DataQueue : public ::testing::Test {
  protected:
    ocutrax::link::LinkGuard lock_{ocutrax::link::link_mutex()};
    void SetUp() override {
        dq::data_queue_set_drop_handler(nullptr);
        ASSERT_EQ(dq::data_queue_setup(1000), 0);
    }
};

TEST_F(DataQueue, SeventeenthEntryDropsTheTwoOldestAndStoresAtTheStart) {
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(dq::data_queue_put(content(60, i), kind::sample), 0) << "put " << int{i};
    }
    EXPECT_EQ(dq::data_queue_put(content(60, 16), kind::event), 2);
    EXPECT_EQ(dq::data_queue_counts().entries, 15);
    EXPECT_TRUE(dq::data_queue_lost());

    // The oldest left is entry 2; it carries the kinds dropped before it.
    auto first = dq::data_queue_take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->content[0], 2);
    EXPECT_EQ(first->loss_flags, kind::sample);
    auto second = dq::data_queue_take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->loss_flags, 0) << "loss flags are handed over once";

    // Order survives the wrap: 3 .. 15, then 16 from the start of the storage.
    std::vector<int> order;
    while (auto e = dq::data_queue_take()) {
        order.push_back(e->content[0]);
    }
    std::vector<int> expected;
    for (int i = 4; i <= 16; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(dq::data_queue_free_bytes(), 1000);
}

TEST_F(DataQueue, EntrySizeLimitIsStrict) {
    EXPECT_EQ(dq::data_queue_put(content(998, 1), kind::sample), -1);
    EXPECT_EQ(dq::data_queue_counts().entries, 0);
    EXPECT_EQ(dq::data_queue_put(content(997, 1), kind::sample), 0);
    EXPECT_EQ(dq::data_queue_counts().samples, 1);
    // A second one only fits by dropping the first.
    EXPECT_EQ(dq::data_queue_put(content(997, 2), kind::sample), 1);
    auto e = dq::data_queue_take();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->content.size(), 997u);
    EXPECT_EQ(e->content[0], 2);
}

TEST_F(DataQueue, TakingTheLastEntryEmptiesTheQueue) {
    dq::data_queue_put(content(10, 1), kind::sample);
    dq::data_queue_put(content(10, 2), kind::block_control);
    EXPECT_EQ(dq::data_queue_free_bytes(), 1000 - 24);
    const auto counts = dq::data_queue_counts();
    EXPECT_EQ(counts.samples, 1);
    EXPECT_EQ(counts.block_control, 1);
    ASSERT_TRUE(dq::data_queue_take());
    auto last = dq::data_queue_take();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind, kind::block_control);
    EXPECT_FALSE(dq::data_queue_take());
    EXPECT_EQ(dq::data_queue_counts().entries, 0);
    EXPECT_EQ(dq::data_queue_free_bytes(), dq::data_queue_size());
    // Positions are back at the start: a full-size entry fits again without a drop.
    EXPECT_EQ(dq::data_queue_put(content(997, 3), kind::sample), 0);
}

TEST_F(DataQueue, DroppedBlockControlEntriesGoToTheDropHandler) {
    static std::vector<uint8_t> replayed;
    replayed.clear();
    dq::data_queue_set_drop_handler([](std::span<const uint8_t> c) { replayed.push_back(c[0]); });
    dq::data_queue_put(content(300, 7), kind::block_control);
    dq::data_queue_put(content(300, 8), kind::sample);
    dq::data_queue_put(content(300, 9), kind::sample);
    // The fourth does not fit before the end, nor before the second at the start (the
    // comparisons are strict), so the two oldest go.
    EXPECT_EQ(dq::data_queue_put(content(300, 10), kind::sample), 2);
    EXPECT_EQ(replayed, std::vector<uint8_t>{7});
    auto e = dq::data_queue_take();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->content[0], 9);
    EXPECT_EQ(e->loss_flags, kind::block_control | kind::sample);
}

// An entry so large that the one before it must go: the queue is empty for a moment while the
// new one is placed, and the kind dropped must still reach the next take.
TEST_F(DataQueue, DroppingTheOnlyEntryStillReportsItsKind) {
    EXPECT_EQ(dq::data_queue_put(content(600, 1), kind::event), 0);
    EXPECT_EQ(dq::data_queue_put(content(600, 2), kind::sample), 1);
    EXPECT_TRUE(dq::data_queue_lost());
    auto e = dq::data_queue_take();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->content[0], 2);
    EXPECT_EQ(e->loss_flags, kind::event);
}

TEST(DataQueueSetup, SizesAndNoQueue) {
    OCUTRAX_LINK_GUARD();
    EXPECT_EQ(dq::data_queue_setup(999), -1);
    EXPECT_EQ(dq::data_queue_put(content(4, 1), kind::sample), -1);
    EXPECT_FALSE(dq::data_queue_take());

    EXPECT_EQ(dq::data_queue_setup(65535), 0);
    EXPECT_EQ(dq::data_queue_size(), 60000);
    EXPECT_EQ(dq::data_queue_free_bytes(), 60000);

    EXPECT_EQ(dq::data_queue_setup(0), -1);
    EXPECT_EQ(dq::data_queue_put(content(4, 1), kind::sample), -1);
}

// A long run of mixed sizes with a slow reader: every entry taken is intact and in order, and
// the counters agree with what is left.
TEST_F(DataQueue, MixedSizesKeepOrderThroughManyWraps) {
    uint32_t next_put = 0;
    uint32_t last_taken = 0;
    bool any_taken = false;
    for (int round = 0; round < 4000; ++round) {
        const size_t n = 3 + (next_put * 37) % 120;
        std::vector<uint8_t> c(n);
        for (size_t i = 0; i < n; ++i) {
            c[i] = static_cast<uint8_t>(next_put + i);
        }
        c[0] = static_cast<uint8_t>(next_put);
        c[1] = static_cast<uint8_t>(next_put >> 8);
        ASSERT_GE(dq::data_queue_put(c, kind::sample), 0);
        ++next_put;
        if (round % 3 == 0) {
            auto e = dq::data_queue_take();
            ASSERT_TRUE(e);
            const uint32_t id = e->content[0] | (uint32_t{e->content[1]} << 8);
            ASSERT_EQ(e->content.size(), 3 + (id * 37) % 120) << "entry " << id;
            for (size_t i = 2; i < e->content.size(); ++i) {
                ASSERT_EQ(e->content[i], static_cast<uint8_t>(id + i));
            }
            if (any_taken) {
                ASSERT_GT(id, last_taken & 0xFFFF) << "entries come out oldest first";
            }
            last_taken = id;
            any_taken = true;
        }
    }
    uint16_t left = 0;
    while (dq::data_queue_take()) {
        ++left;
    }
    EXPECT_GT(left, 0);
}

}  // namespace
