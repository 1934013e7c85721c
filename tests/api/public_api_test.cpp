// The shared library through its public header only, as an experiment program sees it.
#include <gtest/gtest.h>

#include <cstring>

#include "network_guard.h"
#include "ocutrax/ocutrax.h"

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
