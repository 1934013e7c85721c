// Messages (packet type 5): each is kept with the tracker's time of arrival, from anyone, and
// announced, so that a recording and an open data file take it in.
#pragma once

#include <vector>

#include "feature.h"

namespace ocutrax_sim {

class Messages : public Feature {
  public:
    explicit Messages(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;

    const std::vector<Message>& received() const { return messages_; }

  private:
    Tracker& tracker_;
    std::vector<Message> messages_;
};

}  // namespace ocutrax_sim
