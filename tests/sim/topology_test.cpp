// The program on a host of its own in the test network: started through `ip netns exec` by
// SimProcess, found by a broadcast poll from another host and connected to across the bridge.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display_client.h"
#include "network_guard.h"
#include "sim_process.h"

namespace sim_test {
namespace {

class Topology : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        if (geteuid() != 0) {
            GTEST_SKIP() << "the test network needs root (ip netns)";
        }
        prefix_ = "sim" + std::to_string(getpid() % 100000);
        ASSERT_EQ(std::system((script_ + " up " + prefix_).c_str()), 0);
        up_ = true;
    }
    void TearDown() override {
        if (up_) {
            std::system((script_ + " down " + prefix_).c_str());
        }
    }
    // Moves this thread into one host's network namespace: its sockets live there from now on.
    bool enter(const std::string& host) {
        const std::string path = "/run/netns/" + prefix_ + "-" + host;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }

    const std::string script_ = OCUTRAX_TOPOLOGY_SCRIPT;
    std::string prefix_;
    bool up_ = false;
};

TEST_F(Topology, FoundByABroadcastPollAndConnectedAcrossTheBridge) {
    ocutrax_test::SimProcess sim({"--address", "198.18.0.1", "--name", "Far"}, prefix_ + "-trk");
    ASSERT_TRUE(sim.listening()) << sim.first_line();
    ASSERT_TRUE(enter("d1"));
    DisplayClient display("198.18.0.2", 4000);
    ASSERT_TRUE(display.ok());
    // A new bridge may take a moment before it forwards; the poll is repeated until then.
    std::optional<ocutrax_test::Datagram> answer;
    for (int attempt = 0; attempt < 30 && !answer; ++attempt) {
        display.send(control_packet(17), "198.18.0.255", 589);
        answer = display.expect(99, 145, 100ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->from_ip, "198.18.0.1");
    EXPECT_EQ(answer->from_port, 589);
    EXPECT_EQ(text_at(answer->bytes, 26, 40), "Far");
    display.send(control_packet(2), "198.18.0.1", 589);
    const auto accepted = display.expect(99, 129);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->from_ip, "198.18.0.1");
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
}  // namespace sim_test
