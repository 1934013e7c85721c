// The fixture of every test that connects to the simulated tracker: the simulator runs in this
// process on the private loopback network, and the library under test opens its link system and
// connects to it. Each step that fails fails the test there (the test body is then skipped), so
// that no test goes on to report the effects of a connection that never was.
//
// A derived fixture chooses what SetUp does by setting the fields in its constructor; a test
// can start another simulator (start_simulator) or connect later (connect).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "eventually.h"
#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "tracker_sim.h"

namespace ocutrax_test {

class SimulatorLink : public ::testing::Test {
  protected:
    // Whether SetUp opens the link system (a test of the connection routines lets them do it),
    // and with what data queue (0: none).
    bool open_at_setup = true;
    uint16_t queue_bytes = 0;
    // Whether SetUp starts the simulator, and then connects to it.
    bool start_at_setup = true;
    bool connect_at_setup = true;
    ocutrax_sim::Options options;

    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        if (open_at_setup) {
            ASSERT_EQ(open_ocutrax_system(queue_bytes, nullptr), OCUTRAX_OPEN_SUCCESS)
                << "cannot open the link system";
        }
        if (!start_at_setup) {
            return;
        }
        start_simulator(options);
        if (open_at_setup && connect_at_setup && !HasFatalFailure()) {
            connect();
        }
    }

    void TearDown() override {
        close_ocutrax_system();
        if (sim) {
            sim->stop();
        }
    }

    // Starts a simulator with these options in place of any running one.
    void start_simulator(const ocutrax_sim::Options& with = {}) {
        if (sim) {
            sim->stop();
        }
        sim = std::make_unique<ocutrax_sim::Simulator>(with);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << "cannot start the simulated tracker: " << error;
    }

    void connect() {
        ASSERT_EQ(ocutrax_open(), 0) << "cannot connect to the simulated tracker";
        ASSERT_EQ(ocutrax_is_connected(), 1);
    }

    std::unique_ptr<ocutrax_sim::Simulator> sim;
};

}  // namespace ocutrax_test
