#include "command_language.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "tracker_sim.h"

namespace ocutrax_sim {

namespace {

// Reads a command text left to right. Blanks (spaces and tabs) separate words; '=' and ',' are
// words of their own.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool at_end() {
        skip_blanks();
        return pos_ >= text_.size();
    }
    bool accept(char c) {
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A word: letters, digits, '_', '.', '-', '+'.
    std::string word() {
        skip_blanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
                c == '+') {
                ++pos_;
            } else {
                break;
            }
        }
        return std::string(text_.substr(start, pos_ - start));
    }
    // A whole number, decimal or with a 0x prefix; false if the next word is not one.
    bool number(long* out) {
        const std::size_t saved = pos_;
        const std::string w = word();
        if (!whole_number(w, out)) {
            pos_ = saved;
            return false;
        }
        return true;
    }
    std::string_view rest() {
        skip_blanks();
        std::string_view r = text_.substr(pos_);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) {
            r.remove_suffix(1);
        }
        pos_ = text_.size();
        return r;
    }

    static bool whole_number(const std::string& w, long* out) {
        if (w.empty()) {
            return false;
        }
        errno = 0;
        char* end = nullptr;
        const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
        const long value = std::strtol(w.c_str(), &end, hex ? 16 : 10);
        if (errno != 0 || end == nullptr || *end != '\0') {
            return false;
        }
        *out = value;
        return true;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Word {
    std::string_view name;
    Verb verb;
};

constexpr Word words[] = {
    {"set_idle_mode", Verb::set_idle_mode},
    {"setup_menu_mode", Verb::setup_menu_mode},
    {"accept_target_fixation", Verb::accept_target_fixation},
    {"start_drift_correction", Verb::start_drift_correction},
    {"apply_last_drift_correction", Verb::apply_last_drift_correction},
    {"drift_correction_targets", Verb::drift_correction_targets},
    {"heuristic_filter", Verb::heuristic_filter},
    {"lock_record_exit", Verb::lock_record_exit},
    {"start_recording", Verb::start_recording},
    {"start_playback", Verb::start_playback},
    {"abort_playback", Verb::abort_playback},
    {"open_data_file", Verb::open_data_file},
    {"close_data_file", Verb::close_data_file},
    {"display_user_menu", Verb::display_user_menu},
    {"start_file_transfer", Verb::start_file_transfer},
    {"abort_file_transfer", Verb::abort_file_transfer},
    {"send_camera_image", Verb::send_camera_image},
    {"start_bitmap_transfer", Verb::start_bitmap_transfer},
    {"stop_bitmap_transfer", Verb::stop_bitmap_transfer},
    {"display_coords", Verb::display_coords},
    {"calibration_points", Verb::calibration_points},
    {"auto_accept", Verb::auto_accept},
    {"settle_time", Verb::settle_time},
    {"start_calibration", Verb::start_calibration},
    {"start_validation", Verb::start_validation},
    {"sample_rate", Verb::sample_rate},
    {"binocular_enabled", Verb::binocular_enabled},
    {"active_eye", Verb::active_eye},
    {"link_sample_data", Verb::link_sample_data},
    {"link_event_filter", Verb::link_event_filter},
    {"button_schedule", Verb::button_schedule},
    {"eye_seed", Verb::eye_seed},
};

struct Named {
    std::string_view name;
    std::uint16_t bits;
};

constexpr Named group_names[] = {
    {"raw", sample_group::raw},     {"ref", sample_group::ref},
    {"gaze", sample_group::gaze},   {"resolution", sample_group::resolution},
    {"pupil", sample_group::pupil}, {"status", sample_group::status},
    {"input", sample_group::input}, {"buttons", sample_group::buttons},
    {"extra", sample_group::extra}, {"skip", sample_group::skip},
};

constexpr Named class_names[] = {
    {"fixation", event_class::fixation}, {"update", event_class::fixation_update},
    {"saccade", event_class::saccade},   {"blink", event_class::blink},
    {"message", event_class::message},   {"button", event_class::button},
    {"input", event_class::input},
};

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

ParsedCommand malformed(std::string_view verb, const std::string& expected) {
    ParsedCommand out;
    out.code = command_malformed;
    out.error = std::string(verb) + ": expected " + expected;
    return out;
}

ParsedCommand accepted(Command command) {
    ParsedCommand out;
    out.command = std::move(command);
    return out;
}

// "= ON" style switches; the '=' may be left out.
bool read_switch(Scanner& in, const char* on, const char* off, bool* value) {
    in.accept('=');
    const std::string w = in.word();
    if (same_word(w, on) || same_word(w, "1")) {
        *value = true;
    } else if (same_word(w, off) || same_word(w, "0")) {
        *value = false;
    } else {
        return false;
    }
    return in.at_end();
}

// count whole numbers separated by blanks (or by commas when commas is set).
bool read_numbers(Scanner& in, std::size_t count, bool commas, std::vector<long>* out) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && commas && !in.accept(',')) {
            return false;
        }
        long value = 0;
        if (!in.number(&value)) {
            return false;
        }
        out->push_back(value);
    }
    return true;
}

bool in_range(long value, long low, long high) {
    return value >= low && value <= high;
}

// The last path component of a file name given by the display computer, so that a name can never
// reach outside the tracker's own directory.
std::string last_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

bool plain_text(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            return false;
        }
    }
    return true;
}

// "= name,name,..." or "= NONE" into the bits of the names.
template <std::size_t N>
bool read_names(Scanner& in, const Named (&table)[N], std::uint16_t* out) {
    if (!in.accept('=')) {
        return false;
    }
    std::uint16_t bits = 0;
    std::string w = in.word();
    if (same_word(w, "NONE")) {
        *out = 0;
        return in.at_end();
    }
    while (true) {
        const Named* found = nullptr;
        for (const Named& n : table) {
            if (same_word(n.name, w)) {
                found = &n;
            }
        }
        if (found == nullptr) {
            return false;
        }
        bits |= found->bits;
        if (in.at_end()) {
            break;
        }
        if (!in.accept(',')) {
            return false;
        }
        w = in.word();
    }
    *out = bits;
    return true;
}

template <std::size_t N>
std::string names_of(const Named (&table)[N], std::uint16_t bits) {
    std::string out;
    for (const Named& n : table) {
        if ((bits & n.bits) == n.bits) {
            out += (out.empty() ? "" : ",") + std::string(n.name);
        }
    }
    return out.empty() ? "NONE" : out;
}

template <std::size_t N>
std::string all_names(const Named (&table)[N]) {
    std::string out;
    for (const Named& n : table) {
        out += (out.empty() ? "" : ",") + std::string(n.name);
    }
    return out;
}

}  // namespace

std::string sample_group_names(std::uint16_t groups) {
    return names_of(group_names, groups);
}

std::string event_class_names(std::uint16_t classes) {
    return names_of(class_names, classes);
}

ParsedCommand parse_command(std::string_view text) {
    Scanner in(text);
    const std::string name = in.word();
    const Word* found = nullptr;
    for (const Word& w : words) {
        if (same_word(w.name, name)) {
            found = &w;
            break;
        }
    }
    if (found == nullptr) {
        ParsedCommand out;
        out.code = command_unknown;
        std::string shown(text.substr(0, 60));
        out.error = "unknown command: " + (name.empty() ? shown : name);
        return out;
    }
    Command c;
    c.verb = found->verb;
    const std::string_view v = found->name;
    switch (c.verb) {
        case Verb::set_idle_mode:
        case Verb::setup_menu_mode:
        case Verb::accept_target_fixation:
        case Verb::start_playback:
        case Verb::abort_playback:
        case Verb::close_data_file:
        case Verb::abort_file_transfer:
        case Verb::stop_bitmap_transfer:
        case Verb::start_calibration:
        case Verb::start_validation:
            if (!in.at_end()) {
                return malformed(v, "no arguments");
            }
            return accepted(c);

        case Verb::start_drift_correction:
            if (!in.at_end()) {
                if (!same_word(in.word(), "data") || !in.accept('=') ||
                    !read_numbers(in, 4, true, &c.numbers) || !in.at_end()) {
                    return malformed(v, "data=a,b,c,d with four whole numbers");
                }
            }
            return accepted(c);

        case Verb::apply_last_drift_correction: {
            if (!in.at_end()) {
                const std::string w = in.word();
                char* end = nullptr;
                const double fraction = std::strtod(w.c_str(), &end);
                if (w.empty() || *end != '\0' || !(fraction >= 0.0 && fraction <= 1.0) ||
                    !in.at_end()) {
                    return malformed(v, "a fraction from 0 to 1");
                }
            }
            return accepted(c);
        }

        case Verb::drift_correction_targets:
            if (!in.accept('=') || !read_numbers(in, 2, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], -32767, 32767) || !in_range(c.numbers[1], -32767, 32767)) {
                return malformed(v, "= x y (display coordinates)");
            }
            return accepted(c);

        case Verb::heuristic_filter:
            if (!read_switch(in, "ON", "OFF", &c.flag)) {
                return malformed(v, "= ON or = OFF");
            }
            return accepted(c);

        case Verb::lock_record_exit:
            if (!read_switch(in, "YES", "NO", &c.flag)) {
                return malformed(v, "= YES or = NO");
            }
            return accepted(c);

        case Verb::start_recording: {
            std::string w = in.word();
            if (same_word(w, "break")) {
                c.flag = true;
                w = in.word();
            }
            // The display computer's library lays its four flags out in a fixed-width text
            // that ends in a comma ("data =  1,1,1,1, "), so one trailing comma is taken.
            if (!same_word(w, "data") || !in.accept('=') ||
                !read_numbers(in, 4, true, &c.numbers) || (in.accept(','), !in.at_end())) {
                return malformed(v, "[break] data = f,f,f,f with four flags 0 or 1");
            }
            for (const long f : c.numbers) {
                if (f != 0 && f != 1) {
                    return malformed(v, "[break] data = f,f,f,f with four flags 0 or 1");
                }
            }
            return accepted(c);
        }

        case Verb::open_data_file: {
            std::string_view rest = in.rest();
            if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') &&
                rest.back() == rest.front()) {
                rest = rest.substr(1, rest.size() - 2);
            } else if (rest.find_first_of(" \t'\"") != std::string_view::npos) {
                return malformed(v, "'file name'");
            }
            c.text = last_component(rest);
            if (c.text.empty() || c.text.size() > 120 || !plain_text(c.text) || c.text == "." ||
                c.text == "..") {
                return malformed(v, "'file name' (1 to 120 printable characters)");
            }
            return accepted(c);
        }

        case Verb::display_user_menu:
            if (!read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], 1, 3)) {
                return malformed(v, "a menu number from 1 to 3");
            }
            return accepted(c);

        case Verb::start_file_transfer:
            c.text = last_component(in.rest());
            if (!plain_text(c.text)) {
                return malformed(v, "an optional file name");
            }
            return accepted(c);

        case Verb::send_camera_image:
            if (!read_numbers(in, 3, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], 0x10, 0x1F) || !in_range(c.numbers[1], 1, 32767) ||
                !in_range(c.numbers[2], 1, 32767)) {
                return malformed(v, "0x1T width height");
            }
            return accepted(c);

        case Verb::start_bitmap_transfer:
            if (!read_numbers(in, 5, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], 0, 1) || !in_range(c.numbers[3], 1, 32767) ||
                !in_range(c.numbers[4], 1, 32767)) {
                return malformed(v, "grey x y width height");
            }
            return accepted(c);

        case Verb::display_coords:
            if (!in.accept('=') || !read_numbers(in, 4, false, &c.numbers) || !in.at_end() ||
                c.numbers[2] <= c.numbers[0] || c.numbers[3] <= c.numbers[1] ||
                !in_range(c.numbers[0], -32767, 32767) || !in_range(c.numbers[2], -32767, 32767) ||
                !in_range(c.numbers[1], -32767, 32767) || !in_range(c.numbers[3], -32767, 32767)) {
                return malformed(v, "= left top right bottom, right above left, bottom above top");
            }
            return accepted(c);

        case Verb::calibration_points:
            if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                (c.numbers[0] != 3 && c.numbers[0] != 5 && c.numbers[0] != 9)) {
                return malformed(v, "= 3, 5 or 9");
            }
            return accepted(c);

        case Verb::sample_rate:
            if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                (c.numbers[0] != 250 && c.numbers[0] != 500 && c.numbers[0] != 1000 &&
                 c.numbers[0] != 2000)) {
                return malformed(v, "= 250, 500, 1000 or 2000 (samples per second)");
            }
            return accepted(c);

        case Verb::binocular_enabled:
            if (!read_switch(in, "YES", "NO", &c.flag)) {
                return malformed(v, "= YES or = NO");
            }
            return accepted(c);

        case Verb::active_eye:
            if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], 0, 1)) {
                return malformed(v, "= 0 or = 1 (the eye recorded when binocular_enabled = NO)");
            }
            return accepted(c);

        case Verb::link_sample_data: {
            std::uint16_t bits = 0;
            if (!read_names(in, group_names, &bits)) {
                return malformed(v,
                                 "= NONE or a comma-separated list of " + all_names(group_names));
            }
            c.numbers.push_back(bits);
            return accepted(c);
        }

        case Verb::link_event_filter: {
            std::uint16_t bits = 0;
            if (!read_names(in, class_names, &bits)) {
                return malformed(v,
                                 "= NONE or a comma-separated list of " + all_names(class_names));
            }
            c.numbers.push_back(bits);
            return accepted(c);
        }

        case Verb::button_schedule:
            if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) ||
                !in_range(c.numbers[0], 0, 600000)) {
                return malformed(v, "= milliseconds from 0 (off) to 600000 [button 1 to 15]");
            }
            if (!in.at_end()) {
                if (!read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                    !in_range(c.numbers[1], 1, 15)) {
                    return malformed(v, "= milliseconds from 0 (off) to 600000 [button 1 to 15]");
                }
            } else {
                c.numbers.push_back(1);
            }
            return accepted(c);

        case Verb::eye_seed:
            if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], 0, 4294967295L)) {
                return malformed(v, "= a whole number from 0 to 4294967295");
            }
            return accepted(c);

        case Verb::auto_accept:
        case Verb::settle_time:
            if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
                !in_range(c.numbers[0], 0, 60000)) {
                return malformed(v, "= milliseconds from 0 to 60000");
            }
            return accepted(c);
    }
    return malformed(v, "a known form");
}

std::string command_summary() {
    return R"(  set_idle_mode                      leave whatever runs; idle (mode 1)
  setup_menu_mode                    the setup menu (mode 3)
  start_calibration                  calibration targets (mode 11)
  start_validation                   validation targets (mode 12)
  accept_target_fixation             accept the target shown (modes 11, 12, 13)
  drift_correction_targets = X Y     where the next drift correction shows its target
  start_drift_correction [data=a,b,c,d]
                                     drift correction (mode 13) at that target
  apply_last_drift_correction [F]    apply the last successful drift correction
  heuristic_filter = ON|OFF          the sample filter switch (kept, reported by reads)
  lock_record_exit = YES|NO          YES: an operator abort of a recording shows user menu 1
  start_recording [break] data = a,b,c,d
                                     record; a,b: samples, events to the file; c,d: samples,
                                     events over the link (mode 14, or 10 when c and d are 0)
  start_playback / abort_playback    play the last recording back (mode 9) / stop it
  open_data_file 'NAME'              open the data file (only the last path component is kept)
  close_data_file                    close it
  display_user_menu N                user menu N, 1 to 3 (modes 5 to 7)
  start_file_transfer [NAME]         copy a closed data file (the last one when no name is
                                     given) to the display computer (mode 4): a name block,
                                     then 512-byte blocks as the display computer asks for them
  abort_file_transfer                end a file transfer (idle)
  send_camera_image 0x1T W H         camera images (not simulated yet: code 5)
  start_bitmap_transfer G X Y W H    a backdrop (grey 0|1) at X Y of the display, W x H
                                     pixels; answered "W H T F L 0" (see BACKDROPS)
  stop_bitmap_transfer               end a bitmap transfer
  display_coords = L T R B           the subject display's coordinates (0 0 1023 767)
  calibration_points = 3|5|9         targets per calibration or validation (9)
  auto_accept = MS                   accept targets after MS of simulated fixation (0: off)
  settle_time = MS                   how long a mode change keeps the mode-change flag raised
  sample_rate = 250|500|1000|2000    samples per second of the next recordings (1000)
  binocular_enabled = YES|NO         record both eyes (YES), or only active_eye
  active_eye = 0|1                   the eye recorded when binocular_enabled = NO (0)
  link_sample_data = GROUP,...|NONE  sample groups sent over the link: raw, ref, gaze,
                                     resolution, pupil, status, input, buttons (these eight by
                                     default), extra (an extra-data group on every 16th sample),
                                     skip (skip lists now and then)
  link_event_filter = CLASS,...|NONE event classes sent over the link: fixation, update,
                                     saccade, blink, message, button, input (all by default)
  button_schedule = MS [N]           while recording, press button N (1) every MS ms and
                                     release it half a period later; 0 turns it off
  eye_seed = N                       seed of the simulated eyes (1): one seed, one path
  The recording settings are refused (code 3) while recording or playing back.
)";
}

}  // namespace ocutrax_sim
