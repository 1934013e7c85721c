// A display computer with its link open and, on request, the simulated tracker connected.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "tracker_sim.h"

namespace ocutrax_test {

class TrackerLink : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
        sim = std::make_unique<ocutrax_sim::Simulator>();
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
    }
    void TearDown() override {
        close_ocutrax_system();
        if (sim) {
            sim->stop();
        }
    }
    void connect() { ASSERT_EQ(ocutrax_open(), 0); }

    // The requests of one subtype that reached the tracker, in order.
    std::vector<ocutrax_sim::Received> requests(uint8_t subtype) const {
        std::vector<ocutrax_sim::Received> out;
        for (auto& r : sim->received()) {
            if (r.bytes.size() >= 30 && r.bytes[0] == 1 && r.bytes[25] == subtype) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::vector<std::string> command_texts() const {
        std::vector<std::string> out;
        for (auto& c : sim->commands()) {
            out.push_back(c.text);
        }
        return out;
    }

    std::unique_ptr<ocutrax_sim::Simulator> sim;
};

}  // namespace ocutrax_test
