#include "data_file.h"

namespace ocutrax_sim {

namespace {

// A message text goes on one line: line breaks and tabs inside it would split its record.
std::string one_line(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return out;
}

}  // namespace

void DataFiles::open(const std::string& name, const std::string& tracker, std::uint32_t time_ms) {
    if (open_) {
        close(time_ms);
    }
    files_[name].clear();
    open_ = name;
    last_ = name;
    append("** OCUTRAX DATA FILE");
    append("** TRACKER " + one_line(tracker));
    append("** OPENED " + std::to_string(time_ms));
}

void DataFiles::close(std::uint32_t time_ms) {
    if (!open_) {
        return;
    }
    append("** CLOSED " + std::to_string(time_ms));
    open_.reset();
}

void DataFiles::message(std::uint32_t time_ms, const std::string& text) {
    if (open_) {
        append("MSG\t" + std::to_string(time_ms) + "\t" + one_line(text));
    }
}

void DataFiles::recording_started(std::uint32_t time_ms, const std::vector<long>& flags) {
    if (!open_) {
        return;
    }
    std::string line = "START\t" + std::to_string(time_ms) + "\t";
    for (std::size_t i = 0; i < flags.size(); ++i) {
        line += (i > 0 ? "," : "") + std::to_string(flags[i]);
    }
    append(line);
}

void DataFiles::recording_ended(std::uint32_t time_ms) {
    if (open_) {
        append("END\t" + std::to_string(time_ms));
    }
}

void DataFiles::store(const std::string& name, std::vector<std::uint8_t> bytes) {
    files_[name] = std::move(bytes);
    last_ = name;
}

std::optional<std::vector<std::uint8_t>> DataFiles::contents(const std::string& name) const {
    const auto it = files_.find(name);
    if (it == files_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DataFiles::append(const std::string& line) {
    std::vector<std::uint8_t>& bytes = files_[*open_];
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back('\n');
}

}  // namespace ocutrax_sim
