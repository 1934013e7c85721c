// A display computer with its link open and the simulated tracker running, connected on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator_link.h"

namespace ocutrax_test {

class TrackerLink : public SimulatorLink {
  protected:
    TrackerLink() { connect_at_setup = false; }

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
};

}  // namespace ocutrax_test
