// The items of a recording in the order they happened, as the data stream packs them: samples
// whole (every group), events as their items' content. A recording keeps one of the items not
// yet sent over the link; a playback reads its recording's items (item_spool.h) into one a
// window at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data_items.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

struct ItemLog {
    struct Entry {
        bool event = false;
        std::uint16_t event_class = 0;  // of an event
        std::uint32_t index = 0;        // into samples, or into events and event_offsets
    };
    std::vector<Entry> entries;
    std::vector<SentSample> samples;
    std::vector<std::uint64_t> sample_numbers;  // the sample's index in its recording
    std::vector<std::uint8_t> event_bytes;
    std::vector<std::uint32_t> event_offsets;  // where each event's content begins
    std::vector<SentEvent> events;

    void add_sample(const SentSample& sample, std::uint64_t number);
    void add_event(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                   const SentEvent& sent);
    void clear();  // keeps the storage for the next items
    std::size_t event_length(std::uint32_t i) const;
};

class ItemSpool;

// A recording that has ended, as the playback plays it back.
struct FinishedRecording {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool samples = false;  // it recorded samples (to the file or over the link)
    bool events = false;   // and events
    StreamFormat format;
    std::shared_ptr<const ItemSpool> items;  // every item, on disk
};

}  // namespace ocutrax_sim
