// Messages (packet type 5): each is kept with the tracker's time of arrival, from anyone, and
// announced, so that a recording and an open data file take it in.
#pragma once

#include <cstdint>
#include <vector>

#include "feature.h"
#include "ring.h"

namespace ocutrax_sim {

class Messages : public Feature {
  public:
    explicit Messages(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;

    std::vector<Message> received() const { return messages_.all(); }

  private:
    Tracker& tracker_;
    Ring<Message> messages_{kept_messages};
    std::uint64_t count_ = 0;  // every message received
};

}  // namespace ocutrax_sim
