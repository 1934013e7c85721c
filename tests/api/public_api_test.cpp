// The shared library through its public header only, as an experiment program sees it.
#include <gtest/gtest.h>

#include <cstring>

#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "simulator_link.h"

namespace {

TEST(PublicApi, DummyModeRunsWithoutATracker) {
    EXPECT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_is_connected(), -1);
    EXPECT_EQ(ocutrax_close(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
}

TEST(PublicApi, AddressesAndClock) {
    node_address a{};
    ASSERT_EQ(text_to_otraxaddr("10.1.1.2", &a, 1), 0);
    EXPECT_EQ(a.address[3], 2);
    EXPECT_EQ((a.port[0] << 8) | a.port[1], 4000);
    ocutrax_reset_clock(1);
    EXPECT_GE(msec_delay(3), 3u);
    micro_time t{};
    EXPECT_EQ(current_micro(&t), t.msec);
}

// Connected to the simulated tracker by the shared fixture.
class RoundTrip : public ocutrax_test::SimulatorLink {};

TEST_F(RoundTrip, ConnectCommandMessageReadRequestAndClose) {
    char version[40] = {};
    EXPECT_EQ(ocutrax_get_tracker_version(version), 2);
    EXPECT_STREQ(version, "OCUTRAX 4.2.0 (simulated)");

    // A command and its result, accepted and refused.
    EXPECT_EQ(eyecmd_printf("display_coords = %d %d %d %d", 0, 0, 1279, 1023), 0);
    EXPECT_EQ(ocutrax_timed_command(1000, "make_coffee"), -1);
    char reply[200] = {};
    EXPECT_GT(ocutrax_last_message(reply), 0);

    // A message reaches the tracker as sent.
    EXPECT_EQ(eyemsg_printf("TRIAL %d", 7), 0);
    ASSERT_TRUE(ocutrax_test::eventually([&] { return !sim->messages().empty(); }));
    EXPECT_EQ(sim->messages().back().text, "TRIAL 7");

    // A read request is answered with the value the command set.
    ASSERT_EQ(ocutrax_read_request("display_coords"), 0);
    char value[200] = {};
    const uint32_t start = current_time();
    int16_t status = OCUTRAX_NO_RESULT;
    while ((status = ocutrax_read_reply(value)) == OCUTRAX_NO_RESULT &&
           current_time() - start < 1000) {
    }
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(value, "0 0 1279 1023");

    // The close tells the tracker.
    EXPECT_EQ(ocutrax_close(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    EXPECT_TRUE(ocutrax_test::eventually([&] { return !sim->connected(); }));
}

TEST(PublicApi, OpensAndClosesTheLinkSystem) {
    OCUTRAX_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(open_ocutrax_system(30000, "remport=4000"), OCUTRAX_OPEN_SUCCESS);
    node_info self{};
    ASSERT_EQ(ocutrax_get_node(0, &self), 0);
    EXPECT_GT(std::strlen(self.name), 0u);    // the host's name
    EXPECT_EQ(self.address.address[0], 127);  // only loopback in the private namespace
    close_ocutrax_system();
    EXPECT_EQ(ocutrax_poll_trackers(), OCUTRAX_LINK_NOT_OPEN);
}

}  // namespace
