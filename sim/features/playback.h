// Playback of the last recording: start_playback and abort_playback, one burst of data packets
// at once and one more for each playback data request (61), the playback flag in the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "feature.h"
#include "item_log.h"
#include "item_spool.h"

namespace ocutrax_sim {

class Playback : public Feature {
  public:
    explicit Playback(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;
    void header(HeaderState& header) const override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    bool stop_activity() override;
    std::string_view manual() const override;

  private:
    struct Run {
        std::shared_ptr<const ItemSpool> items;  // the recording's, read a window at a time
        std::uint64_t read_at = 0;               // where the next window begins
        ItemLog window;
        std::size_t next = 0;  // the next entry of the window
        bool blocks_started = false;
        unsigned bursts_due = 0;
    };
    void play_burst();
    void stop();

    Tracker& tracker_;
    std::optional<Run> run_;
};

}  // namespace ocutrax_sim
