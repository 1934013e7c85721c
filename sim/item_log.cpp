/*
 * Samples and events are kept in separate arrays, and entries ties them back into one order, so
 * each add has to append to its arrays together.
 */
#include "item_log.h"

namespace ocutrax_sim {

void ItemLog::add_sample(const SentSample& sample, std::uint64_t number) {
    entries.push_back({false, 0, static_cast<std::uint32_t>(samples.size())});
    samples.push_back(sample);
    sample_numbers.push_back(number);
}

void ItemLog::add_event(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                        const SentEvent& sent) {
    entries.push_back({true, event_class, static_cast<std::uint32_t>(events.size())});
    event_offsets.push_back(static_cast<std::uint32_t>(event_bytes.size()));
    event_bytes.insert(event_bytes.end(), content.begin(), content.end());
    events.push_back(sent);
}

void ItemLog::clear() {
    entries.clear();
    samples.clear();
    sample_numbers.clear();
    event_bytes.clear();
    event_offsets.clear();
    events.clear();
}

// An event's content ends where the next begins, the last one's at the end of event_bytes: offsets
// 0 and 5 in 12 bytes give lengths 5 and 7. i must be below event_offsets.size().
std::size_t ItemLog::event_length(std::uint32_t i) const {
    const std::size_t end =
        i + 1 < event_offsets.size() ? event_offsets[i + 1] : event_bytes.size();
    return end - event_offsets[i];
}

}  // namespace ocutrax_sim
