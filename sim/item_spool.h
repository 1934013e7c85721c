// A recording's items kept for its playback, in a file with no name in the data directory: each
// item goes to disk as it is made and is read back a window at a time when the recording plays,
// so a recording of any length plays back whole while the tracker's memory stays as it was.
// The file is the simulator's own and goes away with the spool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_file.h"
#include "item_log.h"

namespace ocutrax_sim {

class ItemSpool {
  public:
    // False, with *error, when its file cannot be made; it then keeps nothing.
    bool open(const std::filesystem::path& directory, std::string* error);

    void add_sample(const SentSample& sample, std::uint64_t number);
    void add_event(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                   const SentEvent& sent);
    // The last items go to disk (the recording has ended).
    void finish();

    std::uint64_t items() const { return items_; }
    // Reads up to max_items whole items from the position at (0: the first) into *out, which is
    // emptied first, and returns the position after them: *out stays empty at the end.
    std::uint64_t read(std::uint64_t at, std::size_t max_items, ItemLog* out) const;
    // What went wrong writing it; empty when nothing did.
    const std::string& error() const { return file_.error(); }

  private:
    void put();  // record_, with its length

    OutputFile file_;
    std::vector<std::uint8_t> record_;  // one item being written, kept from item to item
    std::uint64_t items_ = 0;
};

}  // namespace ocutrax_sim
