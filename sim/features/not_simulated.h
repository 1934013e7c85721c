// Commands of the tracker that the simulator knows but does not simulate yet: camera images.
// They are read like any command, so a malformed one is still refused as
// such, and answered with code 5. A feature that comes to simulate one takes its word from here.
#pragma once

#include "feature.h"

namespace ocutrax_sim {

class NotSimulated : public Feature {
  public:
    explicit NotSimulated(Tracker&) {}
    void routes(Routes& routes) override;
};

}  // namespace ocutrax_sim
