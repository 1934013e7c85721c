// The transport on a private loopback network: the send limit, the per-network broadcast, the
// drop of datagrams from this host's own addresses, and start/stop.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <set>
#include <thread>

#include "link/link_state.h"
#include "link/node_address.h"
#include "link/transport.h"
#include "network_guard.h"
#include "udp_peer.h"

using namespace ocutrax::link;
using namespace std::chrono_literals;

namespace {

// Opens the link system before each test and closes it afterwards. TearDown runs even when the
// test has already closed the system or its last open failed, so a close with nothing open has to
// be accepted.
class Transport : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    }
    void TearDown() override { close_ocutrax_system(); }
};

node_address loopback(uint8_t last, uint16_t port) {
    const uint8_t ip[4] = {127, 0, 0, last};
    return make_node_address(ip, port);
}

TEST_F(Transport, SendsUpTo580BytesAndRefusesMore) {
    ocutrax_test::UdpPeer peer("127.0.0.9", 0);
    ASSERT_TRUE(peer.ok());
    // One byte above the limit, so that the same buffer serves both sides of it.
    std::array<uint8_t, 581> bytes{};
    EXPECT_EQ(link_send(loopback(9, peer.port()), bytes.data(), 581), -100);
    EXPECT_EQ(link_send(loopback(9, peer.port()), bytes.data(), 580), 0);
    const auto got = peer.receive(1000ms);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes.size(), 580u);
    EXPECT_FALSE(peer.receive(100ms).has_value());  // the refused one never left
}

TEST_F(Transport, BroadcastGoesOncePerLocalNetworkAtTheDestinationPort) {
    ocutrax::platform::LocalAddresses list;
    list.entries[0] = {127, 0, 0, 1};
    list.entries[1] = {127, 0, 7, 5};
    list.count = 2;
    set_local_addresses_for_testing(list);
    // Bound to every address, this peer hears both broadcasts, and to_ip tells which one a
    // datagram was sent to.
    ocutrax_test::UdpPeer peer("0.0.0.0", 0);
    ASSERT_TRUE(peer.ok());
    const uint8_t all[4] = {255, 255, 255, 255};
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(link_send(make_node_address(all, peer.port()), bytes, 4), 0);
    std::set<std::string> destinations;
    // Reads until 300 ms pass in silence, so a datagram to an unexpected address would enter the
    // set as well and fail the comparison.
    while (auto got = peer.receive(300ms)) {
        destinations.insert(got->to_ip);
    }
    EXPECT_EQ(destinations, (std::set<std::string>{"127.0.0.255", "127.0.7.255"}));

    list.count = 0;
    set_local_addresses_for_testing(list);
    // Having no local network is not an error: the send reports 0 and nothing leaves.
    EXPECT_EQ(link_send(make_node_address(all, peer.port()), bytes, 4), 0);
    EXPECT_FALSE(peer.receive(200ms).has_value());
}

TEST_F(Transport, DatagramsFromThisHostsOwnAddressesAreNeverDispatched) {
    // 127.0.0.1 is this host's address (the loopback interface); 127.0.0.3 is not.
    const std::vector<uint8_t> node_packet = {255, 0, 0, 3, 7, 7, 7, 0};
    ocutrax_test::UdpPeer own("127.0.0.1", 0);
    ocutrax_test::UdpPeer other("127.0.0.3", 0);
    ASSERT_TRUE(own.ok() && other.ok());
    ASSERT_TRUE(own.send_to("127.0.0.1", 4000, node_packet));
    // Datagrams are taken in by a separate thread, so an empty result means something only after a
    // wait. It is checked before the second peer sends, or that peer's packet could be mistaken
    // for this one.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ocutrax_node_receive(nullptr, nullptr), 0);
    ASSERT_TRUE(other.send_to("127.0.0.1", 4000, node_packet));
    int16_t got = 0;
    // Waits up to a second for the packet. The result is the 3 data bytes its header announces,
    // not the 8 bytes of the datagram.
    for (int i = 0; i < 100 && got == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        got = ocutrax_node_receive(nullptr, nullptr);
    }
    EXPECT_EQ(got, 3);
}

TEST_F(Transport, OverLongDatagramsAreLostNotCut) {
    ocutrax_test::UdpPeer other("127.0.0.3", 0);
    std::vector<uint8_t> big(600, 7);
    // The header announces 3 data bytes, so the datagram would still pass as a node packet if it
    // were cut to 580 bytes; a result of 0 shows that it was dropped whole.
    big[0] = 255;
    big[2] = 0;
    big[3] = 3;
    ASSERT_TRUE(other.send_to("127.0.0.1", 4000, big));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ocutrax_node_receive(nullptr, nullptr), 0);
}

TEST_F(Transport, RestartsInTheSameProcessAndAPortInUseFailsTheOpen) {
    close_ocutrax_system();
    EXPECT_FALSE(link_started());
    ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    EXPECT_TRUE(link_started());
    close_ocutrax_system();
    // The open link holds port 4000 itself, so the squatter can bind it only after the close.
    ocutrax_test::UdpPeer squatter("0.0.0.0", 4000);
    ASSERT_TRUE(squatter.ok());
    EXPECT_EQ(open_ocutrax_system(0, nullptr), 0);
    EXPECT_FALSE(link_started());
    EXPECT_EQ(ocutrax_poll_trackers(), OCUTRAX_LINK_NOT_OPEN);
}

TEST(ReceiveThread, RunsLowUntilDatagramsArriveThenHigh) {
    OCUTRAX_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(open_ocutrax_system(0, "hiprio=2 loprio=-1"), OCUTRAX_OPEN_SUCCESS);
    // The thread may not have set its priority yet when the open returns, so the test looks again
    // for up to half a second.
    for (int i = 0; i < 100 && receive_thread_priority() != -1; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(receive_thread_priority(), -1);
    ocutrax_test::UdpPeer other("127.0.0.3", 0);
    ASSERT_TRUE(other.send_to("127.0.0.1", 4000, {255, 0, 0, 1, 1, 0}));
    for (int i = 0; i < 100 && receive_thread_priority() != 2; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(receive_thread_priority(), 2);
    close_ocutrax_system();
    EXPECT_EQ(receive_thread_priority(), 0);
}

}  // namespace
