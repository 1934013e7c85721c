// The backdrop's transfer against a scripted tracker: packets paced by credits, resends, the
// ends of a transfer, the watchdog, the packet call and the acknowledgement sum.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bitmaps/transfer.h"
#include "eventually.h"
#include "link/link_state.h"
#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "scripted_tracker.h"

using namespace std::chrono_literals;
using bitmaps_test::Ack;
using bitmaps_test::BitmapPacket;
using bitmaps_test::ScriptedTracker;
namespace bm = ocutrax::bitmaps;
using ocutrax_test::eventually;

namespace {

class Transfer : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    }
    // The library closes first, while the tracker is still there to receive what it sends.
    void TearDown() override {
        close_ocutrax_system();
        tracker.reset();
    }
    // A tracker that grants what on_bitmap says for each packet, connected.
    void connect(ScriptedTracker::BitmapScript on_bitmap,
                 ScriptedTracker::CommandScript on_command = bitmaps_test::answer_backdrop("")) {
        // The tracker has to be listening before ocutrax_open looks for it. Scripts are fixed from
        // here on, so each test decides its grants before connecting.
        tracker = std::make_unique<ScriptedTracker>(std::move(on_command), std::move(on_bitmap));
        ASSERT_TRUE(tracker->ok());
        ASSERT_EQ(ocutrax_open(), 0);
    }
    // Packet numbers in order of arrival, with resent packets appearing again.
    std::vector<uint16_t> numbers() const {
        std::vector<uint16_t> out;
        for (const BitmapPacket& p : tracker->bitmap_packets()) {
            out.push_back(p.number);
        }
        return out;
    }
    bool stopped() const {
        const auto c = tracker->commands();
        return std::find(c.begin(), c.end(), "stop_bitmap_transfer") != c.end();
    }

    std::unique_ptr<ScriptedTracker> tracker;
    // At 512 bytes a packet, 1300 bytes make packets of 512, 512 and 276, and an empty fourth one
    // ends the transfer. The tests count their credits from this.
    std::vector<uint8_t> data = std::vector<uint8_t>(1300, 0x5A);
};

TEST_F(Transfer, OneGrantCarriesThreePacketsAndTheEmptyOneThatEndsThem) {
    connect(nullptr);
    // The empty packet costs a credit like the others, so the whole transfer needs 3 + 1 = 4.
    tracker->send_ack(4);
    ASSERT_EQ(bm::send_bitmap_data(data.data(), data.size(), 512), 0);
    // The send may return before the tracker's thread has recorded the last datagram, so the test
    // waits for the count before it looks at the packets.
    ASSERT_TRUE(eventually([&] { return tracker->bitmap_packets().size() == 4; }));
    const auto got = tracker->bitmap_packets();
    const std::vector<uint16_t> lengths = {512, 512, 276, 0};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, i + 1);
        EXPECT_EQ(got[i].length, lengths[i]);
        // A datagram is 24 bytes of header, the data and one more byte: 537 for a full packet, 25
        // for the empty one.
        EXPECT_EQ(got[i].datagram, lengths[i] + 25u);
    }
    EXPECT_EQ(got[3].datagram, 25u);
    EXPECT_EQ(got[2].data, std::vector<uint8_t>(276, 0x5A));
    EXPECT_FALSE(stopped());
}

TEST_F(Transfer, WaitsForTheNextGrant) {
    connect([](const BitmapPacket& p) {
        return p.number == 2 ? std::vector<Ack>{{2, 80ms}} : std::vector<Ack>{};
    });
    // Two credits let packets 1 and 2 go. The script answers packet 2 with two more, which carry
    // packet 3 and the empty packet 4.
    tracker->send_ack(2);
    ASSERT_EQ(bm::send_bitmap_data(data.data(), data.size(), 512), 0);
    ASSERT_TRUE(eventually([&] { return tracker->bitmap_packets().size() == 4; }));
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{1, 2, 3, 4}));
    const auto got = tracker->bitmap_packets();
    // Packet 3 went out only after the second grant, sent 80 ms after packet 2 arrived.
    EXPECT_GE(got[2].arrived - got[1].arrived, 75ms);
}

TEST_F(Transfer, ResendsFromThePacketAskedFor) {
    // Counts the arrivals of packet 3, because the script must answer the first and the resent one
    // differently.
    int threes = 0;
    connect([&threes](const BitmapPacket& p) {
        if (p.number != 3) {
            return std::vector<Ack>{};
        }
        // The first time: send again from packet 2, then grant the two; the second: one more
        // for the empty packet. The grant waits, so that it is not added into the request.
        return ++threes == 1 ? std::vector<Ack>{{-2, 0ms}, {2, 100ms}} : std::vector<Ack>{{1, 0ms}};
    });
    // Three credits send 1, 2 and 3; the request for 2 and its two credits send 2 and 3 again; the
    // last credit sends 4, six datagrams in all. If -2 and 2 were summed before the library
    // looked, they would give 0 and the request would be lost.
    tracker->send_ack(3);
    ASSERT_EQ(bm::send_bitmap_data(data.data(), data.size(), 512), 0);
    ASSERT_TRUE(eventually([&] { return tracker->bitmap_packets().size() == 6; }));
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{1, 2, 3, 2, 3, 4}));
    // Index 3 is the resent packet 2, which must carry its full data again.
    EXPECT_EQ(tracker->bitmap_packets()[3].length, 512);
}

TEST_F(Transfer, EndsOnTheTrackersStopsAndOnResendsOfPacketsNotSent) {
    struct Case {
        int16_t ack;
        bool stop_command;
    };
    // After packets 1 to 3 the next is 4: a resend from 5 asks for a packet never sent.
    for (const Case c : {Case{-5, true}, Case{-4, true}, Case{bm::ack_end_with_stop, true},
                         Case{bm::ack_end, false}}) {
        SCOPED_TRACE(c.ack);
        connect([c](const BitmapPacket& p) {
            return p.number == 3 ? std::vector<Ack>{{c.ack, 0ms}} : std::vector<Ack>{};
        });
        tracker->send_ack(3);
        EXPECT_EQ(bm::send_bitmap_data(data.data(), data.size(), 512), -1);
        // That something does not arrive cannot be waited for, so a fixed pause gives a wrong
        // extra packet, or the stop command, time to show up.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(numbers(), (std::vector<uint16_t>{1, 2, 3}));
        EXPECT_EQ(stopped(), c.stop_command);
        ocutrax_close(0);
        // The old tracker must be gone before connect makes the next one, because both use the
        // same address and port. Assigning over it would build the new one first.
        tracker.reset();
    }
}

TEST_F(Transfer, StopsAfterHalfASecondWithoutAnAcknowledgement) {
    connect(nullptr);
    const auto start = std::chrono::steady_clock::now();
    // With no credit granted, no data packet may leave, so the time passes entirely in waiting for
    // the first acknowledgement.
    EXPECT_EQ(bm::send_bitmap_data(data.data(), data.size(), 512), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(numbers().empty());
}

TEST_F(Transfer, EndsWhenTheConnectionGoes) {
    connect(nullptr);
    // The link is closed before the transfer starts. The call fails, and no stop command reaches
    // the tracker.
    ocutrax_close(0);
    EXPECT_EQ(bm::send_bitmap_data(data.data(), data.size(), 512), -1);
    EXPECT_FALSE(stopped());
}

TEST_F(Transfer, PacketCallChecksAndSends) {
    std::vector<uint8_t> bytes(513, 7);
    EXPECT_EQ(ocutrax_bitmap_packet(bytes.data(), 512, 1), OCUTRAX_NOT_CONNECTED);
    connect(nullptr);
    // One byte over the largest payload of 512 is refused, although the buffer really holds 513.
    EXPECT_EQ(ocutrax_bitmap_packet(bytes.data(), 513, 1), -1);
    // The caller chooses the packet number, and 9 is accepted as the first one: this call keeps no
    // sequence.
    EXPECT_EQ(ocutrax_bitmap_packet(bytes.data(), 512, 9), 0);
    ASSERT_TRUE(eventually([&] { return tracker->bitmap_packets().size() == 1; }));
    const BitmapPacket p = tracker->bitmap_packets()[0];
    EXPECT_EQ(p.datagram, 537u);
    EXPECT_EQ(p.number, 9);
    EXPECT_EQ(p.length, 512);
    // At quiet level 2 nothing goes out, and the call says it is done.
    ocutrax_quiet_mode(2);
    EXPECT_EQ(ocutrax_bitmap_packet(bytes.data(), 512, 10), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tracker->bitmap_packets().size(), 1u);
}

TEST_F(Transfer, PacketLayout) {
    std::array<uint8_t, bm::max_bitmap_packet> out;
    // Filled with a value other than zero, so the zeros expected in the header and after the
    // payload must have been written by the call.
    out.fill(0xEE);
    const uint8_t payload[3] = {1, 2, 3};
    // The size is 24 + 3 + 1 = 28. The number 0x0102 appears as 1, 2 and the length as 0, 3, high
    // byte first.
    ASSERT_EQ(bm::build_bitmap_packet(out, payload, 3, 0x0102), 28u);
    const std::vector<uint8_t> expected = {6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0,  0, 0, 0, 0, 1, 2, 0, 3, 1, 2, 3, 0};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 28), expected);
}

TEST_F(Transfer, AcknowledgementSumIsTakenAndCleared) {
    connect(nullptr);
    tracker->send_ack(3);
    tracker->send_ack(5);
    // Acknowledgements arrive on their own time, so the test waits until both are summed, 3 + 5 =
    // 8. It looks at the total directly because ocutrax_bitmap_ack_count would clear it.
    ASSERT_TRUE(
        eventually([] { return ocutrax::link::link_state().bitmap_ack_total.load() == 8; }));
    EXPECT_EQ(ocutrax_bitmap_ack_count(), 8);
    EXPECT_EQ(ocutrax_bitmap_ack_count(), 0);
    // The sum is kept modulo 2^16 and read as a signed number.
    tracker->send_ack(-2);
    // Waits for any value but 0, as -2 is held as 65536 - 2 = 65534 until the call reads it as
    // signed.
    ASSERT_TRUE(
        eventually([] { return ocutrax::link::link_state().bitmap_ack_total.load() != 0; }));
    EXPECT_EQ(ocutrax_bitmap_ack_count(), -2);
}

}  // namespace
