// A data stream as the library has it after opening the link system, without a network: the
// link marked open, a queue of the standard size, the record cleared and data reset, samples
// and events enabled. Packets are handed to the receiver directly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "data/data_queue.h"
#include "data/packet_receiver.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "stream_builder.h"

namespace ocutrax::test {

class StreamFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(&record(), 0, sizeof(data_status_record));
        data::stream_state() = data::StreamState{};
        link::link_state().link_open.store(1);
        link::link_state().dummy_mode.store(0);
        link::link_state().connection_state.store(1);
        data::install_queue_drop_handler();
        ASSERT_EQ(data::data_queue_setup(30000), 0);
        data::reset_data(true);
        record().samples_enabled = 1;
        record().events_enabled = 1;
    }
    void TearDown() override {
        link::link_state().link_open.store(0);
        link::link_state().connection_state.store(0);
        data::data_queue_setup(0);
    }
    static data_status_record& record() { return link::data_status(); }
    static void receive(const PacketFields& fields, const std::vector<Item>& items) {
        const auto packet = data_packet(fields, items);
        OCUTRAX_LINK_GUARD();
        data::receive_data_packet(packet);
    }
    // A sample of eye 0 with a full time and its gaze.
    static Item gaze_sample(uint32_t time, int16_t x, int16_t y) {
        Bytes b;
        b.u16(0x8000 | 0x2000 | 0x0400 | 1).u32(time).s16(x).s16(y);
        return sample_item(b);
    }
    static Item message(uint32_t time, const std::string& text) {
        Bytes b = event_content(24);
        b.tag32('!', time).counted(text).end();
        return event_item(b);
    }
    static Item block_start_samples() {
        Bytes b = event_content(15);
        b.tag32('!', 1).tag16(0xB4, 0x8400).end();
        return event_item(b);
    }
};

}  // namespace ocutrax::test
