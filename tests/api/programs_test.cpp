// Whole programs linked against the shared library, run as processes of their own against the
// simulated tracker in this process: one that defines functions under names the library exports,
// and one that returns from main with the link open and data arriving.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_program.h"
#include "simulator_link.h"

using namespace std::chrono_literals;

namespace {

// Only the simulated tracker here: the programs open their own link systems.
class Programs : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << "cannot start the simulated tracker: " << error;
    }
    void TearDown() override { sim.stop(); }
    std::vector<std::string> command_texts() const {
        std::vector<std::string> out;
        for (const auto& c : sim.commands()) {
            out.push_back(c.text);
        }
        return out;
    }
    ocutrax_sim::Simulator sim;
};

TEST_F(Programs, TheProgramsOwnFunctionsDoNotReplaceTheLibrarys) {
    const ocutrax_test::ProgramEnd end =
        ocutrax_test::run_program(OCUTRAX_OWN_NAMES_PROGRAM, {}, 30s);
    EXPECT_TRUE(end.exited) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;
    // close_ocutrax_connection took the tracker offline through the library's own switch, then
    // had it close its data file.
    const std::vector<std::string> texts = command_texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "set_idle_mode");
    EXPECT_EQ(texts.back(), "close_data_file");
    EXPECT_TRUE(ocutrax_test::eventually([&] { return !sim.connected(); }));
}

TEST_F(Programs, LeavingWithTheLinkOpenEndsTheProcessCleanly) {
    const ocutrax_test::ProgramEnd end =
        ocutrax_test::run_program(OCUTRAX_EXIT_WITH_LINK_OPEN_PROGRAM, {}, 20s);
    EXPECT_FALSE(end.timed_out) << end.output;
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_TRUE(end.exited) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;
    EXPECT_NE(end.output.find("leaving with the link open"), std::string::npos) << end.output;
}

}  // namespace
