// The tracker's data files: what it writes into them and where it keeps them.
//
// The files live in the tracker's data directory, written as they are recorded (through a
// buffer that goes to disk at least every half second, at each recording's start and end and
// when the file closes), so a long recording needs no memory and a lab programmer can open a
// file while it grows. The display computer copies a closed one with the file transfer. Their
// format is the simulator's own, one line per record with tab-separated fields, so that a file
// reads as text:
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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk_file.h"
#include "eye_model.h"
#include "ring.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

// The name a data file gets from the one the display computer (or a test) gave: its last path
// component, after the last '/', '\' or ':', so that no name reaches outside the data
// directory. Nothing for an empty name, ".", "..", more than 120 characters or a control
// character.
std::optional<std::string> data_file_name(std::string_view asked);

class DataFiles {
  public:
    // directory empty: a directory of the simulator's own under the system's temporary
    // directory, removed with it. Either is made when the first file needs it.
    explicit DataFiles(std::string directory);
    ~DataFiles();
    DataFiles(const DataFiles&) = delete;
    DataFiles& operator=(const DataFiles&) = delete;

    // What is wrong with the directory as given (it exists and is no directory), or nothing.
    std::string check() const;
    // The directory, made if missing; empty, with *error, when it cannot be.
    std::filesystem::path directory(std::string* error);
    // Where files go, for people: the directory's full path (the temporary one's once made).
    std::string where() const;

    // Starts a new file (replacing one of the same name) and makes it the file written to.
    // False, with *error, when it cannot be made.
    bool open(const std::string& name, const std::string& tracker, std::uint32_t time_ms,
              std::string* error);
    void close(std::uint32_t time_ms);
    bool is_open() const { return out_.is_open(); }
    const std::string& last_name() const { return last_; }
    // The data file's state (the open one, or the last one closed).
    DataFileState state() const;
    // How many messages of it are kept (state().messages.size(), without the copy).
    std::size_t kept_message_count() const { return messages_.size(); }
    // What went wrong writing the open (or last) file; empty when nothing did.
    const std::string& write_error() const { return out_.error(); }

    void message(std::uint32_t time_ms, const std::string& text);
    void recording_started(std::uint32_t time_ms, const std::vector<long>& flags);
    void recording_ended(std::uint32_t time_ms);
    void recording_format(unsigned rate, bool eye0, bool eye1);
    void sample(const SentSample& sample, bool eye0, bool eye1, std::uint16_t position_prescaler);
    void eye_event(const EyeEvent& event);
    void button(std::uint32_t time_ms, std::uint8_t button, bool pressed, std::uint16_t states);
    void input(std::uint32_t time_ms, std::uint16_t value);
    void set_pixels_per_degree(double ppd) { pixels_per_degree_ = ppd; }

    // The open file's buffer goes to disk once it has waited half a second (now_ms: the
    // tracker's clock); flush_due_ms says when that is.
    void flush_if_due(std::uint64_t now_ms);
    std::optional<std::uint64_t> flush_due_ms() const;
    void flush() { out_.flush(); }

    // A file stored as it is (for tests that need a file of a given size); false, with *error,
    // when it cannot be written.
    bool store(const std::string& name, const std::vector<std::uint8_t>& bytes,
               std::string* error = nullptr);
    std::optional<std::vector<std::uint8_t>> contents(const std::string& name) const;
    // A file opened for reading (the file transfer), or nothing with *error.
    std::optional<InputFile> read(const std::string& name, std::string* error) const;
    // The last n lines of the open file, else of the last one.
    std::vector<std::string> last_lines(std::size_t n);

  private:
    void append(const std::string& line);

    std::string configured_;
    std::filesystem::path directory_;  // empty until made
    bool own_directory_ = false;       // made by the simulator, removed with it
    OutputFile out_;
    std::string last_;
    Ring<Message> messages_{kept_messages};        // received while the last file was open
    std::optional<std::uint64_t> dirty_since_ms_;  // when the buffer began to wait
    double pixels_per_degree_ = 25.6;
};

}  // namespace ocutrax_sim
