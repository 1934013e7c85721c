// The tracker's data files: what it writes into them and where it keeps them.
//
// The simulator keeps its files in memory, by name, as the bytes a display computer copies with
// the file transfer. Their format is the simulator's own, one line per record with
// tab-separated fields, so that a lab programmer can read a copied file as text:
//
//   ** OCUTRAX DATA FILE
//   ** TRACKER <name> <version text>
//   ** OPENED <time>
//   MSG <time> <text>
//   START <time> <four recording flags: samples, events to the file; samples, events over the link>
//   END <time>
//   ** CLOSED <time>
//
// Times are the tracker's clock in milliseconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ocutrax_sim {

class DataFiles {
  public:
    // Starts a new file (replacing one of the same name) and makes it the file written to.
    void open(const std::string& name, const std::string& tracker, std::uint32_t time_ms);
    void close(std::uint32_t time_ms);
    bool is_open() const { return open_.has_value(); }
    const std::string& last_name() const { return last_; }

    void message(std::uint32_t time_ms, const std::string& text);
    void recording_started(std::uint32_t time_ms, const std::vector<long>& flags);
    void recording_ended(std::uint32_t time_ms);

    // A file stored as it is (for tests that need a file of a given size).
    void store(const std::string& name, std::vector<std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> contents(const std::string& name) const;

  private:
    void append(const std::string& line);

    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::optional<std::string> open_;
    std::string last_;
};

}  // namespace ocutrax_sim
