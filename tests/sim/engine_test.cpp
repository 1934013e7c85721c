// The engine that holds the tracker's features: what it does with packets no feature takes, how
// it refuses a packet type, command or variable taken twice, and a second start.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "engine.h"
#include "feature.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

class Engine : public SimTest {};

TEST_F(Engine, PacketsNoFeatureTakesAreLoggedAsSuchAndTheTrackerGoesOn) {
    std::ostringstream log;
    ocutrax_sim::Options options = fast();
    options.log = &log;
    start(options);
    ASSERT_TRUE(display.connect(2));
    Bytes block(40, 0);
    block[0] = 7;  // a file block: the tracker sends those, it takes none
    display.send(block);
    display.send(request_packet(23, 7, ""));  // a request of a subtype no tracker has
    ASSERT_TRUE(display.time_request());      // both were handled before this answer
    sim->stop();
    const std::string text = log.str();
    EXPECT_NE(text.find("no feature of the tracker takes packets of type 7"), std::string::npos)
        << text;
    EXPECT_NE(text.find("no feature of the tracker takes requests of subtype 23"),
              std::string::npos)
        << text;
}

TEST_F(Engine, ASecondStartIsRefusedAndTheRunningTrackerKeepsItsSockets) {
    start();
    std::string error;
    EXPECT_FALSE(sim->start(&error));
    EXPECT_EQ(error, "already running");
    EXPECT_TRUE(display.time_request());
}

TEST(Routes, ATypeCommandOrVariableTakenTwiceIsRefused) {
    auto nothing = [](std::span<const std::uint8_t>, const sockaddr_in&) {};
    auto answer = [](const ocutrax_sim::Command&) { return ocutrax_sim::CommandResult{}; };
    auto value = [] { return std::string(); };
    ocutrax_sim::Routes routes;
    routes.packet(5, nothing);
    routes.remote_packet(5, nothing);  // the remote port is routed on its own
    EXPECT_THROW(routes.packet(5, nothing), std::logic_error);
    routes.request(22, [](const ocutrax_sim::RequestIn&, const sockaddr_in&) {});
    EXPECT_THROW(routes.request(22, [](const ocutrax_sim::RequestIn&, const sockaddr_in&) {}),
                 std::logic_error);
    routes.command({"start_recording", "", "", ocutrax_sim::form::none}, answer);
    EXPECT_THROW(routes.command({"START_RECORDING", "", "", ocutrax_sim::form::none}, answer),
                 std::logic_error);
    routes.variable("mode", value);
    EXPECT_THROW(routes.variable("Mode", value), std::logic_error);
    ASSERT_NE(routes.variable_reader("MODE"), nullptr);
    EXPECT_EQ(routes.packet_handler(6, false), nullptr);
}

TEST(Routes, TheRegisteredFeaturesTakeNothingTwice) {
    // Building the engine registers every feature's routes; a clash would throw here.
    const ocutrax_sim::Engine engine{ocutrax_sim::Options{}};
    EXPECT_FALSE(engine.routes().command_words().empty());
    EXPECT_NE(engine.routes().packet_handler(99, true), nullptr);  // remote polls
}

}  // namespace
}  // namespace sim_test
