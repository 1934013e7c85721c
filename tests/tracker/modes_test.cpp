// The mode word and the wait for a completed mode change.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "tracker/modes.h"
#include "tracker_fixture.h"

using namespace std::chrono_literals;
using namespace ocutrax::link;
using ocutrax_test::eventually;

namespace {

const uint8_t tracker_ip[4] = {127, 0, 0, 2};

// A header packet from the connected tracker, fed to the dispatcher as the receive thread would.
void deliver_header(uint8_t mode, uint8_t mode_change, uint8_t status_flags) {
    std::array<uint8_t, 580> b{};
    b[0] = 1;  // a request-typed packet: the header is applied, nothing else is done
    b[2] = mode;
    b[3] = mode_change;
    b[18] = status_flags;
    OCUTRAX_LINK_GUARD();
    dispatch_packet(link_state().tracker_address, b);
}

void pretend_connected() {
    LinkState& s = link_state();
    s.link_open.store(1);
    s.connection_state.store(1);
    OCUTRAX_LINK_GUARD();
    s.tracker_address = make_node_address(tracker_ip, 589);
}

TEST(ModeWord, EveryModeWithAndWithoutPlayback) {
    pretend_connected();
    struct Case {
        uint8_t mode;
        uint16_t word;
        bool playback_shown;
    };
    const Case cases[] = {
        {0, 0x0000, true},   {1, 0x0001, true},   {2, 0x0022, false},  {3, 0x0002, true},
        {4, 0x0000, true},   {5, 0x0040, true},   {6, 0x0040, true},   {7, 0x0040, true},
        {8, 0x0002, true},   {9, 0x0000, true},   {10, 0x0004, false}, {11, 0x000A, false},
        {12, 0x000A, false}, {13, 0x001A, false}, {14, 0x0004, false}, {15, 0x0000, true},
        {200, 0x0000, true},
    };
    for (const Case& c : cases) {
        deliver_header(c.mode, 0, 0);
        EXPECT_EQ(ocutrax_current_mode(), c.word) << "mode " << int{c.mode};
        EXPECT_EQ(ocutrax_in_setup(), c.word & 0x0002) << "mode " << int{c.mode};
        EXPECT_EQ(ocutrax_tracker_mode(), c.mode) << "mode " << int{c.mode};
        deliver_header(c.mode, 0, 0x02);
        const uint16_t with_playback = c.playback_shown ? c.word | 0x0100 : c.word;
        EXPECT_EQ(ocutrax_current_mode(), with_playback) << "mode " << int{c.mode} << " playback";
    }
}

TEST(ModeWord, NotConnectedAndDummy) {
    LinkState& s = link_state();
    EXPECT_EQ(ocutrax_current_mode(), 0x4000);
    EXPECT_EQ(ocutrax_tracker_mode(), 0);
    EXPECT_EQ(ocutrax_in_setup(), 0);

    // The tracker ended the connection.
    pretend_connected();
    deliver_header(3, 0, 0);
    s.connection_state.store(0);
    s.tracker_mode.store(-1);
    EXPECT_EQ(ocutrax_current_mode(), 0x4000);

    // Dummy mode shows whatever mode the library faked; one outside 1 to 14 gives no bits.
    s.dummy_mode.store(1);
    s.tracker_mode.store(20);
    EXPECT_EQ(ocutrax_current_mode(), 0x0000);
}

TEST(ModeWord, DummyModeFakesSetupAndIdle) {
    OCUTRAX_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_start_setup(), 0);
    EXPECT_EQ(ocutrax_current_mode(), 0x0002);
    EXPECT_EQ(ocutrax_in_setup(), 2);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(1000), 1);
    EXPECT_EQ(ocutrax_abort(), 0);
    EXPECT_EQ(ocutrax_current_mode(), 0x0001);
    EXPECT_EQ(set_offline_mode(), 1);
    EXPECT_EQ(ocutrax_cal_result(), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_position_prescaler(), 10);
    EXPECT_EQ(ocutrax_user_menu_selection(), 0);
    close_ocutrax_system();
}

TEST(WaitForModeReady, FlagFromHeadersAndItsChecks) {
    EXPECT_EQ(ocutrax_wait_for_mode_ready(100), OCUTRAX_NOT_CONNECTED);  // link closed
    pretend_connected();
    LinkState& s = link_state();
    s.command_result.store(0);
    deliver_header(3, 1, 0);
    deliver_header(3, 1, 0);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(0), 0);
    deliver_header(3, 0, 0);  // the change completes
    // A maximum of 0 reads the flag without taking it.
    EXPECT_EQ(ocutrax_wait_for_mode_ready(0), 1);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(0), 1);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(50), 1);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(0), 0);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(20), 0);  // nothing further: times out

    // A rejected command ends the wait with its code, even with the flag set.
    deliver_header(3, 1, 0);
    deliver_header(3, 0, 0);
    s.command_result.store(-3);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(100), -3);
    // Still unanswered: the flag does not count yet.
    s.command_result.store(1000);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(30), 0);
    s.connection_state.store(0);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(100), OCUTRAX_NOT_CONNECTED);
}

class ModeChanges : public ocutrax_test::TrackerLink {};

TEST_F(ModeChanges, WaitsForTheSimulatorToSettle) {
    connect();
    sim->set_settle_ms(300);
    ASSERT_EQ(ocutrax_start_setup(), 0);
    // Not ready while the tracker's mode-change flag is raised.
    EXPECT_EQ(ocutrax_wait_for_mode_ready(100), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ocutrax_wait_for_mode_ready(2000), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(sim->mode(), ocutrax_sim::Mode::setup_menu);
    EXPECT_EQ(ocutrax_current_mode(), 0x0002);
    EXPECT_EQ(ocutrax_tracker_mode(), 3);

    sim->set_settle_ms(30);
    EXPECT_EQ(set_offline_mode(), 1);
    EXPECT_EQ(ocutrax_current_mode(), 0x0001);
    EXPECT_EQ(sim->mode(), ocutrax_sim::Mode::idle);
}

TEST_F(ModeChanges, RejectedCommandEndsTheWaitWithItsCode) {
    connect();
    ASSERT_EQ(ocutrax_send_command("no_such_command"), 0);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(1000), -ocutrax_sim::command_unknown);
}

TEST_F(ModeChanges, ConnectionLostDuringTheWait) {
    connect();
    sim->set_settle_ms(5000);
    ASSERT_EQ(ocutrax_start_setup(), 0);
    std::thread ender([&] {
        std::this_thread::sleep_for(200ms);
        sim->end_connection();
    });
    const auto start = std::chrono::steady_clock::now();
    const int16_t r = ocutrax_wait_for_mode_ready(3000);
    const auto waited = std::chrono::steady_clock::now() - start;
    ender.join();
    // -100 when the loop sees the loss first, -1 when it finds it right after the command's
    // success was read; either way well before the time limit.
    EXPECT_TRUE(r == OCUTRAX_NOT_CONNECTED || r == -1) << r;
    EXPECT_LT(waited, 1500ms);
    EXPECT_EQ(ocutrax_current_mode(), 0x4000);
}

}  // namespace
