// End to end on a small link network of its own: a tracker and two display computers, each a
// host with its own address (tests/net/topology).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "network_guard.h"
#include "sim_process.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), p) != nullptr) {
        out += line.data();
    }
    pclose(p);
    return out;
}

// True once the file holds the line "ready", within ten seconds.
bool eventually_ready(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (run("cat " + path + " 2>/dev/null").find("ready") != std::string::npos) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

class TwoDisplays : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        if (geteuid() != 0) {
            GTEST_SKIP() << "the multi-host network needs root (ip netns)";
        }
        prefix = "ox" + std::to_string(getpid() % 1000000);
        ASSERT_EQ(std::system((topology + " up " + prefix).c_str()), 0);
        up = true;
    }
    void TearDown() override {
        if (up) {
            std::system((topology + " down " + prefix).c_str());
        }
    }
    std::string on(const std::string& host, const std::string& command) const {
        return topology + " exec " + prefix + " " + host + " " + command;
    }
    const std::string topology = OCUTRAX_TOPOLOGY_SCRIPT;
    const std::string helper = OCUTRAX_NODE_HELPER_PATH;
    std::string prefix;
    bool up = false;
};

TEST_F(TwoDisplays, FindEachOtherByRemotePollsAndExchangeNodeData) {
    // The server answers polls from the moment its link opens, under the host's name until it
    // has set its own: the search starts once it says it is ready.
    const std::string ready = "/tmp/" + prefix + "-serve.out";
    const std::string server = on("d2", helper + " serve Second 6") + " >" + ready + " &";
    ASSERT_EQ(std::system(server.c_str()), 0);
    ASSERT_TRUE(eventually_ready(ready)) << "the second display did not start";
    std::remove(ready.c_str());
    const std::string out = run(on("d1", helper + " find-remote First"));
    EXPECT_NE(out.find("self=First 198.18.0.2:4000"), std::string::npos) << out;
    EXPECT_NE(out.find("remote=Second 198.18.0.3:4000"), std::string::npos) << out;
    EXPECT_NE(out.find("echo=echo:hello from=198.18.0.3:4000"), std::string::npos) << out;
}

TEST_F(TwoDisplays, ConnectingToTheTrackerBroadcastFindsTheTrackersOwnAddress) {
    ocutrax_test::SimProcess sim({"--address", "198.18.0.1", "--name", "NetTracker"},
                                 prefix + "-trk");
    ASSERT_TRUE(sim.listening()) << sim.first_line();
    const std::string out = run(on("d1", helper + " connect-broadcast-node"));
    EXPECT_NE(out.find("result=0"), std::string::npos) << out;
    EXPECT_NE(out.find("tracker=198.18.0.1:589"), std::string::npos) << out;
    EXPECT_NE(out.find("name=NetTracker"), std::string::npos) << out;
}

}  // namespace
