// A simulator started in-process for one test, inside the test's private network namespace.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display_client.h"
#include "network_guard.h"
#include "tracker_sim.h"

namespace sim_test {

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override { OCUTRAX_REQUIRE_PRIVATE_NETWORK(); }

    // Starts the simulator; quick settling unless the options say otherwise.
    void start(ocutrax_sim::Options options = fast()) {
        sim = std::make_unique<ocutrax_sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
    }
    // Starts it and connects one display computer.
    void start_connected(ocutrax_sim::Options options = fast()) {
        start(options);
        ASSERT_TRUE(display.ok());
        auto answer = display.connect();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->bytes[20], 129);
        // The status notice that follows every acceptance, so that no test mistakes it for one
        // of its own.
        ASSERT_TRUE(display.reply(1));
    }
    static ocutrax_sim::Options fast() {
        ocutrax_sim::Options o;
        o.settle_ms = 5;
        return o;
    }
    // A command that must be accepted.
    Reply ok(const std::string& text) {
        auto r = display.command(text);
        EXPECT_TRUE(r) << "no answer to " << text;
        if (!r) {
            return {};
        }
        EXPECT_EQ(r->a, 0) << text << ": " << r->text;
        return *r;
    }

    DisplayClient display;
    std::unique_ptr<ocutrax_sim::Simulator> sim;
};

}  // namespace sim_test
