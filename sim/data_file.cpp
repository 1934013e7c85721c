/*
 * Writes the tracker's data file as lines of tab-separated fields, and stores and reads whole
 * files in the same directory. That directory is made at the first open or store and then kept for
 * the life of the object. open writes the header, the recording methods add lines only while a
 * file is open, and close adds the last line. Lines collect in the buffer of out_, so the owner
 * has to keep calling flush_if_due, at the times flush_due_ms gives, for them to reach the disk in
 * time. The last file's name outlives closing, so its end can still be listed.
 */
#include "data_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_language.h"

namespace ocutrax_sim {

namespace {

// The longest a line written to the open file waits in its buffer before it goes to disk.
constexpr std::uint64_t flush_wait_ms = 500;

// A message text goes on one line: line breaks and tabs inside it would split its record.
std::string one_line(const std::string& text) {
    // Each character is replaced one for one, so the text keeps its length and "\r\n" becomes two
    // spaces.
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return out;
}

}  // namespace

// open, store and read join the name they are given to the directory as it is, so a requested name
// is reduced to a plain file name here. "." and ".." are refused because they name directories;
// 120 characters are accepted and 121 are not.
std::optional<std::string> data_file_name(std::string_view asked) {
    std::string name = last_component(asked);
    if (name.empty() || name.size() > 120 || !plain_text(name) || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

DataFiles::DataFiles(std::string directory) : configured_(std::move(directory)) {}

DataFiles::~DataFiles() {
    // The file is closed before its directory is removed. Only a temporary directory made by this
    // object is deleted, never a configured one, and the error code keeps the destructor from
    // throwing.
    out_.close();
    if (own_directory_) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

// Makes nothing: a path that does not exist yet passes, because directory() creates it later.
std::string DataFiles::check() const {
    std::error_code error;
    if (!configured_.empty() && std::filesystem::exists(configured_, error) &&
        !std::filesystem::is_directory(configured_, error)) {
        return "the data directory " + configured_ + " is not a directory";
    }
    return {};
}

// Returns an empty path and fills *error on failure, so error must not be null here. A failure is
// not remembered, and the next call tries again.
std::filesystem::path DataFiles::directory(std::string* error) {
    if (!directory_.empty()) {
        return directory_;
    }
    if (configured_.empty()) {
        std::error_code ignored;
        std::string pattern =
            (std::filesystem::temp_directory_path(ignored) / "ocutrax-sim-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable string, and
        // pattern holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            *error = "cannot make a temporary data directory: " + std::string(std::strerror(errno));
            return {};
        }
        directory_ = pattern;
        own_directory_ = true;
        return directory_;
    }
    std::error_code failed;
    std::filesystem::create_directories(configured_, failed);
    std::error_code missing;
    // What counts is whether a directory is there now; the result of the creation only supplies
    // the reason for the message.
    if (!std::filesystem::is_directory(configured_, missing)) {
        *error = "cannot make the data directory " + configured_ + ": " +
                 (failed ? failed.message() : "it is not a directory");
        return {};
    }
    // Kept as an absolute path, so a later change of the working directory does not move the data.
    directory_ = std::filesystem::absolute(configured_, failed);
    if (failed) {
        directory_ = configured_;
    }
    return directory_;
}

std::string DataFiles::where() const {
    if (!directory_.empty()) {
        return directory_.string();
    }
    if (configured_.empty()) {
        // The name of a temporary directory is not known until it has been made, and asking for it
        // here must not make it.
        return "a temporary directory of its own";
    }
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(configured_, failed);
    return failed ? configured_ : full.lexically_normal().string();
}

bool DataFiles::open(const std::string& name, const std::string& tracker, std::uint32_t time_ms,
                     std::string* error) {
    // The earlier file is closed first and gets its closing line with the same time. It stays
    // closed even if the new one then cannot be made.
    if (is_open()) {
        close(time_ms);
    }
    const std::filesystem::path dir = directory(error);
    if (dir.empty()) {
        return false;
    }
    if (!out_.create(dir / name)) {
        *error = out_.error();
        return false;
    }
    // Changed only once the new file exists, so a failed open keeps the previous name and
    // messages.
    last_ = name;
    messages_.clear();
    append("** OCUTRAX DATA FILE");
    append("** TRACKER " + one_line(tracker));
    append("** OPENED " + std::to_string(time_ms));
    out_.flush();
    return true;
}

void DataFiles::close(std::uint32_t time_ms) {
    if (!is_open()) {
        return;
    }
    append("** CLOSED " + std::to_string(time_ms));
    out_.close();
    // Without this the next file would inherit the waiting time of this one.
    dirty_since_ms_.reset();
}

DataFileState DataFiles::state() const {
    return DataFileState{is_open(), last_, messages_.all()};
}

void DataFiles::message(std::uint32_t time_ms, const std::string& text) {
    if (is_open()) {
        // The list keeps the text as received; only the line in the file has its breaks and tabs
        // replaced.
        messages_.push({time_ms, text});
        append("MSG\t" + std::to_string(time_ms) + "\t" + one_line(text));
    }
}

void DataFiles::recording_started(std::uint32_t time_ms, const std::vector<long>& flags) {
    if (!is_open()) {
        return;
    }
    std::string line = "START\t" + std::to_string(time_ms) + "\t";
    // The flags share one field, joined by commas: 1, 0 and 1 give "1,0,1", and an empty list
    // gives an empty field.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        line += (i > 0 ? "," : "") + std::to_string(flags[i]);
    }
    append(line);
    out_.flush();  // a recording's start and end are where a reader looks first
}

void DataFiles::recording_ended(std::uint32_t time_ms) {
    if (is_open()) {
        append("END\t" + std::to_string(time_ms));
        out_.flush();
    }
}

void DataFiles::recording_format(unsigned rate, bool eye0, bool eye1) {
    if (is_open()) {
        append("RATE\t" + std::to_string(rate) + "\t" + (eye0 && eye1 ? "0,1" : eye0 ? "0" : "1"));
    }
}

namespace {

std::string position(bool valid, double value) {
    // A missing value is written as a dot, so the columns after it keep their places.
    if (!valid) {
        return ".";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

void DataFiles::sample(const SentSample& s, bool eye0, bool eye1, std::uint16_t prescaler) {
    if (!is_open()) {
        return;
    }
    std::string line = "SMP\t" + std::to_string(s.time);
    const bool eyes[2] = {eye0, eye1};
    for (int e = 0; e < 2; ++e) {
        // An eye has a position only if it is recorded, its x is not the marker -32768 and its
        // pupil is not 0. Both eyes are written in any case, an unrecorded one as two dots and a
        // 0, so each line has eight fields.
        const bool valid = eyes[e] && s.gaze_x[e] != -32768 && s.pupil[e] != 0;
        // Dividing as double keeps the fraction: 5123 with a prescaler of 10 gives 512.3.
        line += "\t" + position(valid, s.gaze_x[e] / static_cast<double>(prescaler));
        line += "\t" + position(valid, s.gaze_y[e] / static_cast<double>(prescaler));
        line += "\t" + std::to_string(eyes[e] ? s.pupil[e] : 0);
    }
    append(line);
}

void DataFiles::eye_event(const EyeEvent& ev) {
    if (!is_open()) {
        return;
    }
    const std::string eye = std::to_string(ev.eye);
    const std::string start = std::to_string(ev.start_time);
    const std::string end = std::to_string(ev.end_time);
    const std::string duration = std::to_string(ev.end_time - ev.start_time);
    const std::string pupil = std::to_string(std::lround(ev.average.pupil));
    char velocity[32];
    switch (ev.type) {
        case 3:
            append("SBLINK\t" + eye + "\t" + start);
            return;
        case 4:
            append("EBLINK\t" + eye + "\t" + start + "\t" + end + "\t" + duration);
            return;
        case 5:
            append("SSACC\t" + eye + "\t" + start);
            return;
        case 6: {
            // The straight distance in pixels, turned into degrees: from (100, 100) to (400, 500)
            // is 500 pixels, which at 25 pixels per degree gives 20.00.
            const double amplitude =
                std::hypot(ev.end.x - ev.start.x, ev.end.y - ev.start.y) / pixels_per_degree_;
            // The buffer receives two fields, the amplitude and the peak velocity, with their tab
            // between them.
            std::snprintf(velocity, sizeof velocity, "%.2f\t%.0f", amplitude, ev.peak_velocity);
            append("ESACC\t" + eye + "\t" + start + "\t" + end + "\t" + duration + "\t" +
                   position(ev.start.valid, ev.start.x) + "\t" +
                   position(ev.start.valid, ev.start.y) + "\t" + position(ev.end.valid, ev.end.x) +
                   "\t" + position(ev.end.valid, ev.end.y) + "\t" + velocity);
            return;
        }
        case 7:
            append("SFIX\t" + eye + "\t" + start);
            return;
        case 8:
            append("EFIX\t" + eye + "\t" + start + "\t" + end + "\t" + duration + "\t" +
                   position(ev.average.valid, ev.average.x) + "\t" +
                   position(ev.average.valid, ev.average.y) + "\t" + pupil);
            return;
        case 9:
            // Unlike EFIX this line has no duration field, so the two cannot be read with the same
            // column numbers.
            append("FUPD\t" + eye + "\t" + start + "\t" + end + "\t" +
                   position(ev.average.valid, ev.average.x) + "\t" +
                   position(ev.average.valid, ev.average.y) + "\t" + pupil);
            return;
        default:
            return;
    }
}

void DataFiles::button(std::uint32_t time_ms, std::uint8_t button, bool pressed,
                       std::uint16_t states) {
    if (is_open()) {
        char text[64];
        // The states are padded to four hexadecimal digits: 5 is written as 0x0005.
        std::snprintf(text, sizeof text, "BUTTON\t%u\t%u\t%d\t0x%04x", time_ms, button,
                      pressed ? 1 : 0, states);
        append(text);
    }
}

void DataFiles::input(std::uint32_t time_ms, std::uint16_t value) {
    if (is_open()) {
        char text[48];
        std::snprintf(text, sizeof text, "INPUT\t%u\t0x%04x", time_ms, value);
        append(text);
    }
}

void DataFiles::flush_if_due(std::uint64_t now_ms) {
    if (!out_.dirty()) {
        dirty_since_ms_.reset();
        return;
    }
    // The wait starts at the first call that finds unwritten lines, and later lines do not extend
    // it. If that call comes at 1000, the first call at 1500 or later flushes.
    if (!dirty_since_ms_) {
        dirty_since_ms_ = now_ms;
    }
    if (now_ms >= *dirty_since_ms_ + flush_wait_ms) {
        out_.flush();
        dirty_since_ms_.reset();
    }
}

std::optional<std::uint64_t> DataFiles::flush_due_ms() const {
    if (!out_.dirty()) {
        return std::nullopt;
    }
    // A result of 0 means at once: flush_if_due has not seen the unwritten lines yet and has to be
    // called to start the wait.
    return dirty_since_ms_ ? *dirty_since_ms_ + flush_wait_ms : 0;
}

bool DataFiles::store(const std::string& name, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
    std::string why;
    const std::filesystem::path dir = directory(&why);
    OutputFile file;
    if (!dir.empty() && file.create(dir / name)) {
        file.write(std::as_bytes(std::span(bytes)));
        // Closed before the error is looked at, so that a failure while writing out the last bytes
        // is reported too.
        file.close();
    }
    if (why.empty()) {
        why = file.error();
    }
    if (!why.empty()) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    // From here on last_lines reads the stored file; a failed store leaves the earlier name.
    last_ = name;
    return true;
}

std::optional<InputFile> DataFiles::read(const std::string& name, std::string* error) const {
    // Before this run has made a file the configured directory may hold files all the same
    // (an earlier run's, or the operator's): they are served too, and nothing is made for it.
    const std::filesystem::path base =
        !directory_.empty() ? directory_ : std::filesystem::path(configured_);
    InputFile file;
    if (base.empty() || !file.open(base / name, error)) {
        if (base.empty() && error != nullptr) {
            *error = "no such file";
        }
        return std::nullopt;
    }
    return file;
}

std::optional<std::vector<std::uint8_t>> DataFiles::contents(const std::string& name) const {
    const auto file = read(name, nullptr);
    if (!file) {
        return std::nullopt;
    }
    return file->contents();
}

std::vector<std::string> DataFiles::last_lines(std::size_t n) {
    if (last_.empty() || directory_.empty()) {
        return {};
    }
    // The lines are read back from disk, so those still in the buffer have to be written first.
    out_.flush();
    return ocutrax_sim::last_lines(directory_ / last_, n);
}

void DataFiles::append(const std::string& line) {
    out_.write(line);
    out_.write("\n");
}

}  // namespace ocutrax_sim
