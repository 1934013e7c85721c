// Connection calls against the simulated tracker on a private loopback network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "link/link_state.h"
#include "link/node_address.h"
#include "link/packets.h"
#include "simulator_link.h"

using namespace std::chrono_literals;

namespace {

// The link system open; each test starts the simulated tracker when it needs one.
class Connection : public ocutrax_test::SimulatorLink {
  protected:
    // The flag is set in the constructor, which runs before SetUp, so it already holds when the
    // base fixture gets its turn.
    Connection() { start_at_setup = false; }
    // Counts the connection-control packets (first byte 99) of one subtype that the simulator has
    // received. Subtype 16 is the disconnect message.
    static size_t count_control(const std::vector<ocutrax_sim::Received>& got, uint8_t subtype) {
        size_t n = 0;
        for (const auto& r : got) {
            // The comparison adds 0 or 1. The size is tested first because reading byte 20 needs
            // at least 21 bytes; a shorter datagram counts as 0.
            n += r.bytes.size() >= 21 && r.bytes[0] == 99 && r.bytes[20] == subtype;
        }
        return n;
    }
};

// Connects twice on purpose: the first handshake teaches the library the tracker's name, and the
// second request shows that name being sent back.
TEST_F(Connection, ConnectsAndRecordsTheTrackerAndItsVersion) {
    start_simulator();
    ASSERT_EQ(ocutrax_open(), 0);
    EXPECT_EQ(ocutrax_is_connected(), 1);
    EXPECT_TRUE(sim->connected());
    char version[40] = {};
    EXPECT_EQ(ocutrax_get_tracker_version(version), 2);
    EXPECT_STREQ(version, "OCUTRAX 4.2.0 (simulated)");
    EXPECT_STREQ(ocutrax::link::data_status().tracker_name, "OcutraxSim");

    // The request names this node and, after the first connection, the tracker.
    ASSERT_EQ(ocutrax_close(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    // The disconnect has to arrive before the second open. If it came in after the connect
    // request, it would be the last packet received and the name checks below would read the wrong
    // one.
    ASSERT_TRUE(sim->wait_for_packet(99, 16, 1000ms));
    ASSERT_EQ(ocutrax_open(), 0);
    const auto got = sim->received();
    ASSERT_FALSE(got.empty());
    const auto& last_connect = got.back();
    // Both names are zero-terminated inside the packet, so building a string from the pointer
    // stops at the end of the name, not at the end of the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&last_connect.bytes[26])), "OcutraxSim");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&last_connect.bytes[66])),
              std::string(ocutrax::link::data_status().self_name));
}

// The outcomes run one after another on the same link, so each block puts the simulator's switches
// back before the next one relies on them.
TEST_F(Connection, HandshakeOutcomes) {
    // Nothing at the tracker address: -201 after about two seconds, not connected.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ocutrax_open(), OCUTRAX_CONNECT_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 10 ms for rounding between clocks, the upper one nearly a second for
    // a slow machine.
    EXPECT_GE(waited, 1990ms);
    EXPECT_LT(waited, 3000ms);
    EXPECT_EQ(ocutrax_is_connected(), 0);

    start_simulator();
    sim->set_busy(true);
    node_address tracker = ocutrax::link::default_tracker_address();
    // With the second argument 1 a busy tracker's answer counts as a refusal.
    EXPECT_EQ(ocutrax_open_node(&tracker, 1), OCUTRAX_CONNECT_REFUSED);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    EXPECT_EQ(ocutrax_open_node(&tracker, 0), 0);  // the busy flag clear: accepted anyway
    EXPECT_EQ(ocutrax_close(1), 0);
    sim->set_busy(false);

    // The simulator now answers with protocol version 2, while 3 is the version that connects.
    sim->set_protocol_version(2);
    EXPECT_EQ(ocutrax_open(), OCUTRAX_WRONG_VERSION);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    // A later attempt that times out reports the mismatch it saw last.
    sim->set_silent(true);
    EXPECT_EQ(ocutrax_open(), OCUTRAX_WRONG_VERSION);
    sim->set_silent(false);
    sim->set_protocol_version(3);

    // A first-generation tracker is reported as version 1 with a fixed text, not with the text a
    // second-generation tracker sends.
    sim->set_first_generation(true);
    ASSERT_EQ(ocutrax_open(), 0);
    char version[40] = {};
    EXPECT_EQ(ocutrax_get_tracker_version(version), 1);
    EXPECT_STREQ(version, "OCUTRAX I");
}

TEST_F(Connection, TrackerEndingTheConnection) {
    start_simulator();
    ASSERT_EQ(ocutrax_open(), 0);
    sim->end_connection();
    // The end of the connection arrives on another thread, so the test looks again every 5 ms, for
    // at most 200 looks or about one second, and stops as soon as the state is 0.
    for (int i = 0; i < 200 && ocutrax_is_connected() != 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(ocutrax_is_connected(), 0);
    EXPECT_EQ(ocutrax::link::link_state().tracker_mode.load(), -1);
}

TEST_F(Connection, DummyModeAndCloseWithoutMessage) {
    start_simulator();
    ASSERT_EQ(ocutrax_open(), 0);
    EXPECT_EQ(ocutrax_dummy_open(), -1);  // refused while connected, nothing changed
    EXPECT_EQ(ocutrax_is_connected(), 1);
    EXPECT_EQ(ocutrax_close(0), 0);  // no disconnect message wanted
    // Proving that nothing was sent takes waiting: a disconnect sent by mistake gets 100 ms to
    // arrive before the count is taken.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_control(sim->received(), 16), 0u);
    EXPECT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_is_connected(), -1);
    EXPECT_EQ(ocutrax_close(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);

    // Dummy mode needs no open link system.
    close_ocutrax_system();
    EXPECT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_is_connected(), -1);
    // Closing the link system also ends dummy mode, even though the system was already closed when
    // dummy mode began.
    close_ocutrax_system();
    EXPECT_EQ(ocutrax_is_connected(), 0);
}

// A broadcast listener has its own connection state, 2, and its close sends no disconnect even
// when the argument asks for one.
TEST_F(Connection, BroadcastListenerClosesWithoutSending) {
    start_simulator();
    ASSERT_EQ(ocutrax_broadcast_open(), 0);
    EXPECT_EQ(ocutrax_is_connected(), 2);
    sim->clear_received();
    EXPECT_EQ(ocutrax_close(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_control(sim->received(), 16), 0u);
}

// Each call returns the level that was in force before it. Level 2 replaces 0 and 0 replaces 2,
// but after -1 neither 0 nor 3 takes hold: the last call still returns -1, not 0.
TEST_F(Connection, QuietModeLevelsAndTheNegativeLevelThatStays) {
    EXPECT_EQ(ocutrax_quiet_mode(2), 0);
    EXPECT_EQ(ocutrax_quiet_mode(0), 2);
    EXPECT_EQ(ocutrax_quiet_mode(-1), 0);
    EXPECT_EQ(ocutrax_quiet_mode(0), -1);
    EXPECT_EQ(ocutrax_quiet_mode(3), -1);
}

TEST_F(Connection, QuietCloseSendsNoDisconnect) {
    start_simulator();
    ASSERT_EQ(ocutrax_open(), 0);
    // Quiet level 1 overrides the 1 passed to the close below: the message is held back, yet the
    // local state still goes to 0.
    ocutrax_quiet_mode(1);
    sim->clear_received();
    EXPECT_EQ(ocutrax_close(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_control(sim->received(), 16), 0u);
}

TEST_F(Connection, ClosedLinkSystemAnswers) {
    close_ocutrax_system();
    EXPECT_EQ(ocutrax_open(), OCUTRAX_LINK_NOT_OPEN);
    EXPECT_EQ(ocutrax_broadcast_open(), OCUTRAX_LINK_NOT_OPEN);
    EXPECT_EQ(ocutrax_poll_trackers(), OCUTRAX_LINK_NOT_OPEN);
    EXPECT_EQ(ocutrax_poll_remotes(), OCUTRAX_LINK_NOT_OPEN);
    // This call returns a count, so a closed system answers 0 here and not an error code.
    EXPECT_EQ(ocutrax_poll_responses(), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    // Node data checks its arguments first, then the link system (not a socket error).
    const node_address to = ocutrax::link::default_tracker_address();
    const uint8_t data[2] = {1, 2};
    EXPECT_EQ(ocutrax_node_send(&to, data, 2), OCUTRAX_LINK_NOT_OPEN);
    EXPECT_EQ(ocutrax_node_send(&to, nullptr, 2), -1);
    EXPECT_EQ(ocutrax_node_send(nullptr, data, 2), -1);
}

TEST_F(Connection, OpeningTwiceKeepsTheFirstOptions) {
    // The second open reports success but ignores its option string: node 0, this node itself,
    // keeps port 4000 and does not move to 4100.
    EXPECT_EQ(open_ocutrax_system(30000, "remport=4100"), OCUTRAX_OPEN_SUCCESS);
    node_info self{};
    ASSERT_EQ(ocutrax_get_node(0, &self), 0);
    EXPECT_EQ(ocutrax::link::node_port(self.address), 4000);
}

// Index 0 is this node, 1 and up are the poll answers in the table, -1 and -2 are the two
// broadcast nodes, and -3 is refused.
TEST_F(Connection, PollFindsTheTrackerAndNodeIndices) {
    start_simulator();
    node_info info{};
    EXPECT_EQ(ocutrax_get_node(1, &info), -1);  // no answers yet
    EXPECT_EQ(ocutrax_get_node(-3, &info), -1);
    ASSERT_EQ(ocutrax_poll_trackers(), 0);
    for (int i = 0; i < 200 && ocutrax_poll_responses() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(ocutrax_poll_responses(), 1);
    ASSERT_EQ(ocutrax_get_node(1, &info), 0);
    EXPECT_STREQ(info.name, "OcutraxSim");
    EXPECT_EQ(info.address.address[3], 2);
    EXPECT_EQ(ocutrax::link::node_port(info.address), 589);
    // Only one tracker answered, so index 2 fails. A null output is accepted for an index that
    // exists, so the result alone tells whether an entry is there.
    EXPECT_EQ(ocutrax_get_node(2, nullptr), -1);
    EXPECT_EQ(ocutrax_get_node(1, nullptr), 0);

    ASSERT_EQ(ocutrax_get_node(-1, &info), 0);
    EXPECT_STREQ(info.name, "eye broadcast");
    EXPECT_TRUE(ocutrax::link::is_broadcast(info.address));
    EXPECT_EQ(ocutrax::link::node_port(info.address), 589);
    ASSERT_EQ(ocutrax_get_node(-2, &info), 0);
    EXPECT_STREQ(info.name, "rem broadcast");
    EXPECT_EQ(ocutrax::link::node_port(info.address), 4000);

    // Connecting to the tracker broadcast node finds the tracker and records its own address.
    node_info broadcast{};
    ocutrax_get_node(-1, &broadcast);
    ASSERT_EQ(ocutrax_open_node(&broadcast.address, 0), 0);
    const node_address& tracker = ocutrax::link::link_state().tracker_address;
    EXPECT_EQ(tracker.address[0], 127);
    EXPECT_EQ(tracker.address[3], 2);
}

// A name loses its trailing blanks and is cut to 39 characters, which with the terminator makes 40
// bytes. A null name leaves an empty one.
TEST_F(Connection, NamesFollowTheCopyRule) {
    ocutrax_set_name("Display   ");
    node_info self{};
    ocutrax_get_node(0, &self);
    EXPECT_STREQ(self.name, "Display");
    const std::string sixty(60, 'x');
    ocutrax_set_name(sixty.c_str());
    ocutrax_get_node(0, &self);
    EXPECT_EQ(std::string(self.name), std::string(39, 'x'));
    ocutrax_set_name(nullptr);
    ocutrax_get_node(0, &self);
    EXPECT_STREQ(self.name, "");
}

TEST_F(Connection, NodeSendChecksItsArguments) {
    const node_address to = ocutrax::link::default_tracker_address();
    // One byte more than the limit of 420, so the refused length of 421 still lies within the
    // array.
    const uint8_t data[421] = {};
    EXPECT_EQ(ocutrax_node_send(&to, nullptr, 3), -1);
    EXPECT_EQ(ocutrax_node_send(&to, data, 421), -1);
    // No tracker has been started, so 0 means that the data was sent, not that anyone received it.
    EXPECT_EQ(ocutrax_node_send(&to, data, 420), 0);
}

}  // namespace
