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
//   RATE <samples per second> <eyes: 0, 1 or 0,1>
//   SMP <time> <x0> <y0> <pupil0> <x1> <y1> <pupil1>
//   SFIX <eye> <time>        EFIX <eye> <start> <end> <duration> <avg x> <avg y> <avg pupil>
//   SSACC <eye> <time>       ESACC <eye> <start> <end> <duration> <start x> <start y> <end x>
//                                  <end y> <amplitude deg> <peak velocity deg/s>
//   SBLINK <eye> <time>      EBLINK <eye> <start> <end> <duration>
//   FUPD <eye> <start> <end> <avg x> <avg y> <avg pupil>
//   BUTTON <time> <button> <1 pressed, 0 released> <button state word, hex>
//   INPUT <time> <input port, hex>
//   END <time>
//   ** CLOSED <time>
//
// Times are the tracker's clock in milliseconds, positions display pixels with one decimal, a
// "." a position the tracker does not have (the eye is closed, or not recorded). Samples go in
// when the recording's first flag asks for them, events (with buttons and input) with the
// second, messages whenever the file is open.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "eye_model.h"
#include "tracker_sim.h"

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
    void recording_format(unsigned rate, bool eye0, bool eye1);
    void sample(const SentSample& sample, bool eye0, bool eye1, std::uint16_t position_prescaler);
    void eye_event(const EyeEvent& event);
    void button(std::uint32_t time_ms, std::uint8_t button, bool pressed, std::uint16_t states);
    void input(std::uint32_t time_ms, std::uint16_t value);
    void set_pixels_per_degree(double ppd) { pixels_per_degree_ = ppd; }

    // A file stored as it is (for tests that need a file of a given size).
    void store(const std::string& name, std::vector<std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> contents(const std::string& name) const;

  private:
    void append(const std::string& line);

    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::optional<std::string> open_;
    std::string last_;
    double pixels_per_degree_ = 25.6;
};

}  // namespace ocutrax_sim
