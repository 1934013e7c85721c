// The link with an owner of its own: this program links the link and the layers below it only,
// so the one owner registered is the fake below. Its packets reach it from the connected tracker
// after the header update, and its reset steps run at every open, connect and close, in the
// order the connection calls reset the owners' state.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/owners.h"
#include "simulator_link.h"

using namespace ocutrax::link;

namespace {

constexpr uint8_t owned_type = 7;

std::vector<std::string> steps_seen;
std::vector<int16_t> modes_seen;  // the tracker mode each handed packet had left behind

void receive(std::span<const uint8_t, 580> /*packet*/) {
    modes_seen.push_back(link_state().tracker_mode.load());
}

// Each step notes itself and the connection state it found.
void note(const char* step) {
    steps_seen.push_back(std::string(step) + " " + std::to_string(ocutrax_is_connected()));
}

[[maybe_unused]] const bool registered =
    register_owner({.packet_type = owned_type,
                    .receive = receive,
                    .steps = {.link_opened =
                                  [](uint16_t size, bool started) {
                                      note((std::string("opened ") + std::to_string(size) +
                                            (started ? " started" : " already"))
                                               .c_str());
                                  },
                              .connection_ending = [] { note("ending"); },
                              .connection_cleared = [] { note("cleared"); },
                              .link_closing = [] { note("closing"); }}});

TEST(LinkOwners, TheFakeOwnerIsTheOnlyOneAndTheLinkKeepsItsOwnTypes) {
    ASSERT_TRUE(registered);
    OCUTRAX_LINK_GUARD();
    EXPECT_NE(packet_handler(owned_type), nullptr);
    EXPECT_EQ(packet_handler(2), nullptr);  // no key queue above this link
    EXPECT_EQ(packet_handler(4), nullptr);  // nor a data stream
    for (const uint8_t own : {uint8_t{3}, uint8_t{99}, uint8_t{255}}) {
        EXPECT_FALSE(register_owner({.packet_type = own, .receive = receive})) << int{own};
    }
    EXPECT_FALSE(register_owner({.packet_type = owned_type, .receive = receive}));
    EXPECT_FALSE(register_owner({.packet_type = 6}));  // a type needs its handler
}

TEST(LinkOwners, PacketsOfTheTypeReachTheOwnerOnlyFromTheConnectedTracker) {
    const uint8_t tracker_ip[4] = {127, 0, 0, 2};
    const uint8_t stranger_ip[4] = {198, 18, 0, 9};
    LinkState& s = link_state();
    s.tracker_address = make_node_address(tracker_ip, 589);
    s.connection_state.store(1);
    std::array<uint8_t, 580> packet{};
    packet[0] = owned_type;
    packet[2] = 12;  // tracker mode
    modes_seen.clear();
    {
        OCUTRAX_LINK_GUARD();
        dispatch_packet(make_node_address(stranger_ip, 589), packet);
        dispatch_packet(s.tracker_address, packet);
        packet[0] = 6;  // nobody owns it: only the header counts
        packet[2] = 13;
        dispatch_packet(s.tracker_address, packet);
    }
    EXPECT_EQ(modes_seen, std::vector<int16_t>{12});
    EXPECT_EQ(s.tracker_mode.load(), 13);
    s.connection_state.store(0);
}

// A reply watcher sees the replies of its subtype after the link has handled them, from anyone.
std::vector<uint32_t> time_values_seen;  // the link's time value when the watcher ran

void watch_time(std::span<const uint8_t, 580> /*packet*/) {
    time_values_seen.push_back(link_state().time_value.load());
}

TEST(LinkOwners, AReplyWatcherSeesItsSubtypeAfterTheLink) {
    ASSERT_TRUE(watch_replies(40, watch_time));
    EXPECT_FALSE(watch_replies(40, watch_time));  // one watcher per subtype
    EXPECT_FALSE(watch_replies(41, nullptr));
    LinkState& s = link_state();
    s.time_number.store(9);
    std::array<uint8_t, 580> reply{};
    reply[0] = 3;
    reply[7] = 9;    // number 9, the outstanding time request
    reply[11] = 42;  // time 42
    reply[21] = 40;  // subtype 40
    const uint8_t anyone[4] = {198, 18, 0, 9};
    {
        OCUTRAX_LINK_GUARD();
        dispatch_packet(make_node_address(anyone, 589), reply);
        reply[21] = 22;  // a command's reply: not watched
        dispatch_packet(make_node_address(anyone, 589), reply);
    }
    EXPECT_EQ(time_values_seen, std::vector<uint32_t>{42});
}

class LinkOwnerSteps : public ocutrax_test::SimulatorLink {
  protected:
    LinkOwnerSteps() {
        queue_bytes = 2000;
        connect_at_setup = false;
    }
};

TEST_F(LinkOwnerSteps, RunAtEveryOpenConnectAndClose) {
    // SetUp opened the link system: the connection reset, then the opening.
    EXPECT_EQ(steps_seen,
              (std::vector<std::string>{"ending 0", "cleared 0", "opened 2000 started 0"}));
    steps_seen.clear();

    // Connecting resets the connection first; closing it ends the owner's exchange while the
    // tracker is still connected, and clears after the disconnect.
    connect();
    ocutrax_close(1);
    EXPECT_EQ(steps_seen,
              (std::vector<std::string>{"ending 0", "cleared 0", "ending 1", "cleared 0"}));
    steps_seen.clear();

    // Opening the open link system only resets the connection.
    ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    EXPECT_EQ(steps_seen,
              (std::vector<std::string>{"ending 0", "cleared 0", "opened 0 already 0"}));
    steps_seen.clear();

    close_ocutrax_system();
    EXPECT_EQ(steps_seen, (std::vector<std::string>{"ending 0", "cleared 0", "closing 0"}));
}

}  // namespace
