#include "data_file.h"

#include <cmath>
#include <cstdio>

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

void DataFiles::recording_format(unsigned rate, bool eye0, bool eye1) {
    if (open_) {
        append("RATE\t" + std::to_string(rate) + "\t" + (eye0 && eye1 ? "0,1" : eye0 ? "0" : "1"));
    }
}

namespace {

std::string position(bool valid, double value) {
    if (!valid) {
        return ".";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

void DataFiles::sample(const SentSample& s, bool eye0, bool eye1, std::uint16_t prescaler) {
    if (!open_) {
        return;
    }
    std::string line = "SMP\t" + std::to_string(s.time);
    const bool eyes[2] = {eye0, eye1};
    for (int e = 0; e < 2; ++e) {
        const bool valid = eyes[e] && s.gaze_x[e] != -32768 && s.pupil[e] != 0;
        line += "\t" + position(valid, s.gaze_x[e] / static_cast<double>(prescaler));
        line += "\t" + position(valid, s.gaze_y[e] / static_cast<double>(prescaler));
        line += "\t" + std::to_string(eyes[e] ? s.pupil[e] : 0);
    }
    append(line);
}

void DataFiles::eye_event(const EyeEvent& ev) {
    if (!open_) {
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
            const double amplitude =
                std::hypot(ev.end.x - ev.start.x, ev.end.y - ev.start.y) / pixels_per_degree_;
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
    if (open_) {
        char text[64];
        std::snprintf(text, sizeof text, "BUTTON\t%u\t%u\t%d\t0x%04x", time_ms, button,
                      pressed ? 1 : 0, states);
        append(text);
    }
}

void DataFiles::input(std::uint32_t time_ms, std::uint16_t value) {
    if (open_) {
        char text[48];
        std::snprintf(text, sizeof text, "INPUT\t%u\t0x%04x", time_ms, value);
        append(text);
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
