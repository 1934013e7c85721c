/*
 * Reads, checks and applies the tracker's settings. A recording setting passes through three
 * steps: its row in setting_words names a reader, the reader puts checked values into the Command,
 * and apply_recording_setting copies them into RecordingSettings by the same name. Whole option
 * sets are checked by check_options, which shares its range checks with the other callers. The
 * number and fault-name parsers at the end return false on bad input and then leave their output
 * untouched.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "backdrop_receiver.h"
#include "packets.h"
#include "udp_socket.h"

namespace ocutrax_sim {

namespace {

// Used in both directions, by read_groups to turn names into bits and by sample_group_names to
// turn bits into names, so one spelling serves both.
constexpr NamedBits group_names[] = {
    {"raw", sample_group::raw},     {"ref", sample_group::ref},
    {"gaze", sample_group::gaze},   {"resolution", sample_group::resolution},
    {"pupil", sample_group::pupil}, {"status", sample_group::status},
    {"input", sample_group::input}, {"buttons", sample_group::buttons},
    {"extra", sample_group::extra}, {"skip", sample_group::skip},
};

constexpr NamedBits class_names[] = {
    {"fixation", event_class::fixation}, {"update", event_class::fixation_update},
    {"saccade", event_class::saccade},   {"blink", event_class::blink},
    {"message", event_class::message},   {"button", event_class::button},
    {"input", event_class::input},
};

// One number after '=', from low to high.
bool one_number(Scanner& in, Command& c, long low, long high) {
    // The order matters: numbers[0] exists only once read_numbers has succeeded. at_end refuses
    // anything after the number.
    return in.accept('=') && read_numbers(in, 1, false, &c.numbers) && in.at_end() &&
           in_range(c.numbers[0], low, high);
}

// Like the other readers, returns an empty string on success and otherwise the text of what was
// expected. The range alone is not enough: 750 lies between 250 and 2000 and is still refused. If
// one_number fails, the || keeps numbers[0] from being read.
std::string read_sample_rate(Scanner& in, Command& c) {
    if (!one_number(in, c, 250, 2000) || (c.numbers[0] != 250 && c.numbers[0] != 500 &&
                                          c.numbers[0] != 1000 && c.numbers[0] != 2000)) {
        return "= 250, 500, 1000 or 2000 (samples per second)";
    }
    return {};
}

std::string read_active_eye(Scanner& in, Command& c) {
    return one_number(in, c, 0, 1) ? ""
                                   : "= 0 or = 1 (the eye recorded when binocular_enabled = NO)";
}

// "= name,name,..." or "= NONE" of the table, as bits into the command's numbers.
std::string read_bits(Scanner& in, Command& c, std::span<const NamedBits> table) {
    std::uint16_t bits = 0;
    if (!read_names(in, table, &bits)) {
        return "= NONE or a comma-separated list of " + all_names(table);
    }
    // The bits travel as an ordinary number, and apply_recording_setting casts them back to 16
    // bits.
    c.numbers.push_back(bits);
    return {};
}

std::string read_groups(Scanner& in, Command& c) {
    return read_bits(in, c, group_names);
}

std::string read_classes(Scanner& in, Command& c) {
    return read_bits(in, c, class_names);
}

std::string read_button_schedule(Scanner& in, Command& c) {
    const char* expected = "= milliseconds from 0 (off) to 600000 [button 1 to 15]";
    if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) ||
        !in_range(c.numbers[0], 0, 600000)) {
        return expected;
    }
    // The button may be left out, but its number is always stored, because apply_recording_setting
    // reads numbers[1] without checking. "= 500" gives 500 and 1; "= 500 3" gives 500 and 3.
    if (in.at_end()) {
        c.numbers.push_back(1);
        return {};
    }
    if (!read_numbers(in, 1, false, &c.numbers) || !in.at_end() || !in_range(c.numbers[1], 1, 15)) {
        return expected;
    }
    return {};
}

// The upper bound is the largest 32-bit value, matching the cast to uint32_t when the seed is
// applied. It is passed as a long, so long has to be wider than 32 bits.
std::string read_eye_seed(Scanner& in, Command& c) {
    return one_number(in, c, 0, 4294967295L) ? "" : "= a whole number from 0 to 4294967295";
}

std::string read_eye_profile(Scanner& in, Command& c) {
    // Without the '=' no word is taken and the profile stays empty, so a missing sign and an
    // unknown name end in the same answer below.
    const std::optional<EyeProfile> profile =
        in.accept('=') ? eye_profile_named(in.word()) : std::nullopt;
    if (!profile || !in.at_end()) {
        return "= scene, reading, search or fixation";
    }
    c.numbers.push_back(static_cast<long>(*profile));
    return {};
}

// Each row's name must also have a branch in apply_recording_setting: a row without one would be
// accepted and then change nothing. binocular_enabled uses the shared yes/no form and delivers its
// value in the command's flag instead of its numbers.
constexpr CommandWord setting_words[] = {
    {"sample_rate", "= 250|500|1000|2000", "samples per second of the next recordings (1000)",
     read_sample_rate},
    {"binocular_enabled", "= YES|NO", "record both eyes (YES), or only active_eye", form::yes_no},
    {"active_eye", "= 0|1", "the eye recorded when binocular_enabled = NO (0)", read_active_eye},
    {"link_sample_data", "= GROUP,...|NONE",
     "sample groups sent over the link: raw, ref, gaze, resolution, pupil, status, input, "
     "buttons (these eight by default), extra (an extra-data group on every 16th sample), skip "
     "(skip lists now and then)",
     read_groups},
    {"link_event_filter", "= CLASS,...|NONE",
     "event classes sent over the link: fixation, update, saccade, blink, message, button, "
     "input (all by default)",
     read_classes},
    {"button_schedule", "= MS [N]",
     "while recording, press button N (1) every MS ms and release it half a period later; 0 "
     "turns it off",
     read_button_schedule},
    {"eye_seed", "= N", "seed of the simulated eyes (1): one seed, one path", read_eye_seed},
    {"eye_profile", "= scene|reading|search|fixation",
     "what the simulated subject does: free viewing of a scene (the default), reading, visual "
     "search or steady fixation (see RECORDING)",
     read_eye_profile},
};

}  // namespace

bool valid_clock_drift(double ppm) {
    return ppm >= -1000.0 && ppm <= 1000.0;  // false for NaN too
}

// Returns the first problem found, or an empty string when the options can be used. Later problems
// show up only after the earlier ones are solved.
std::string check_options(const Options& o) {
    if (std::string backdrop = check_backdrop_settings(o.backdrop); !backdrop.empty()) {
        return backdrop;
    }
    in_addr address{};
    // Parsed only to see whether it can be; the resulting address is dropped.
    if (!parse_ipv4(o.address, &address)) {
        return "the address is not a dotted IPv4 address: " + o.address;
    }
    if (o.port == 0) {
        return "the port must not be 0";
    }
    if (o.remote_port == o.port) {
        return "the remote port must differ from the tracker port";
    }
    // A control packet has 40 bytes for the name including its NUL. build_control would cut a
    // longer one without a word, so it is refused here.
    if (o.name.size() > max_name) {
        return "the tracker name is longer than 39 characters";
    }
    // With the position 0, rfind looks only at the start of the text, so this is a "starts with"
    // test. It is needed because the version replaces the identification's last word in an
    // acceptance: any other beginning would spoil the identification that parse_control compares.
    if (o.version_text.rfind("OCUTRAX", 0) != 0) {
        return "the version text must begin with OCUTRAX";
    }
    if (o.version_text.size() > max_name) {
        return "the version text is longer than 39 characters";
    }
    // A space at byte 126 of the acceptance, the version text's ninth character, is what marks
    // a first-generation tracker; a later one must not send it by accident.
    if (o.version_text.size() > 8 && o.version_text[8] == ' ') {
        return "the version text's ninth character must not be a space (that marks a "
               "first-generation tracker; use the first-generation switch instead)";
    }
    if (o.loss_percent > 100) {
        return "the loss is a percentage from 0 to 100";
    }
    if (!valid_recording_settings(o.recording)) {
        return "the recording settings are invalid: the rate is 250, 500, 1000 or 2000, the "
               "eye 0 or 1, the scheduled button 1 to 15, the eye profile one of the four";
    }
    if (o.data_fault_percent > 100) {
        return "the data fault's share is a percentage from 0 to 100";
    }
    if (o.camera_fault_percent > 100) {
        return "the camera fault's share is a percentage from 0 to 100";
    }
    if (!valid_clock_drift(o.clock_drift_ppm)) {
        return "the clock's drift is -1000 to 1000 parts per million";
    }
    if (o.settle_ms > 60000 || o.auto_accept_ms > 60000) {
        return "settling and fixation times are at most 60000 ms";
    }
    if (!valid_gaze_offset(o.gaze_offset)) {
        return "the gaze offset is at most 10 degrees on each axis";
    }
    return {};
}

// The limits themselves are allowed. A NaN fails both comparisons and is refused.
bool valid_gaze_offset(const GazeOffset& offset) {
    return std::fabs(offset.x) <= max_gaze_offset_deg && std::fabs(offset.y) <= max_gaze_offset_deg;
}

// Takes two numbers separated by spaces, a comma or both: "1.5,-2" becomes "1.5 -2" and gives x
// 1.5 and y -2. Missing numbers, further text and offsets beyond the limit return false, and out
// is written only after all checks have passed.
bool read_gaze_offset(std::string_view text, GazeOffset* out) {
    std::string t(text);
    for (char& c : t) {
        if (c == ',') {
            c = ' ';
        }
    }
    double value[2] = {0, 0};
    const char* p = t.c_str();
    // Each round starts where the last number ended, and strtod skips the blanks before the next.
    // When no number is left, end stays at p, which also catches an empty text.
    for (double& v : value) {
        char* end = nullptr;
        v = std::strtod(p, &end);
        // strtod takes "inf" and "nan" too: those are not offsets.
        if (end == p || !std::isfinite(v)) {
            return false;
        }
        p = end;
    }
    // Blanks at the end are allowed, so after them only the final NUL may remain.
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    const GazeOffset read{value[0], value[1]};
    if (*p != '\0' || !valid_gaze_offset(read)) {
        return false;
    }
    *out = read;
    return true;
}

// Adding 0.0 is what removes the minus sign: -0.004 rounds to -0.0, and -0.0 + 0.0 is +0.0,
// printed as "0.00". The result has the form read_gaze_offset accepts.
std::string degrees_text(const GazeOffset& offset) {
    char text[48];
    // Rounded to hundredths, with no "-0.00".
    auto hundredths = [](double v) { return std::round(v * 100.0) / 100.0 + 0.0; };
    std::snprintf(text, sizeof text, "%.2f %.2f", hundredths(offset.x), hundredths(offset.y));
    return text;
}

// Checks the whole structure again, since settings can be filled without passing through the
// command readers. A button period of 0 is valid and means off.
bool valid_recording_settings(const RecordingSettings& s) {
    const bool rate = s.sample_rate == 250 || s.sample_rate == 500 || s.sample_rate == 1000 ||
                      s.sample_rate == 2000;
    // Bits outside the known groups or classes make the settings invalid instead of being ignored.
    // The profile test relies on fixation being the last enumerator; the unsigned cast turns a
    // negative value into a large one, which fails too.
    return rate && (s.active_eye == 0 || s.active_eye == 1) && s.scheduled_button >= 1 &&
           s.scheduled_button <= 15 && s.button_period_ms <= 600000 &&
           (s.sample_groups & ~sample_group::all) == 0 &&
           (s.event_classes & ~event_class::all) == 0 &&
           static_cast<unsigned>(s.eye_profile) <= static_cast<unsigned>(EyeProfile::fixation);
}

// The span refers to a constant table that lasts for the whole run, so callers may keep it.
std::span<const CommandWord> recording_setting_words() {
    return setting_words;
}

// Expects a command that its reader in setting_words has accepted: numbers is indexed without a
// check and the casts rely on the ranges tested there. A name that matches no branch leaves the
// settings as they were.
void apply_recording_setting(const Command& c, RecordingSettings* s) {
    if (c.name == "sample_rate") {
        s->sample_rate = static_cast<unsigned>(c.numbers[0]);
    } else if (c.name == "binocular_enabled") {
        s->binocular = c.flag;
    } else if (c.name == "active_eye") {
        s->active_eye = static_cast<int>(c.numbers[0]);
    } else if (c.name == "link_sample_data") {
        s->sample_groups = static_cast<std::uint16_t>(c.numbers[0]);
    } else if (c.name == "link_event_filter") {
        s->event_classes = static_cast<std::uint16_t>(c.numbers[0]);
    } else if (c.name == "button_schedule") {
        s->button_period_ms = static_cast<std::uint32_t>(c.numbers[0]);
        s->scheduled_button = static_cast<std::uint8_t>(c.numbers[1]);
    } else if (c.name == "eye_seed") {
        s->eye_seed = static_cast<std::uint32_t>(c.numbers[0]);
    } else if (c.name == "eye_profile") {
        s->eye_profile = static_cast<EyeProfile>(c.numbers[0]);
    }
}

// Accepts decimal digits, or hexadecimal ones after 0x: "31" and "0x1F" both give 31. A leading
// zero does not mean octal, so "010" is ten.
bool unsigned_number(const std::string& text, unsigned long max, unsigned long* out) {
    // strtoul would accept leading blanks and a sign, and would turn "-1" into a huge positive
    // number. Requiring a digit first rules these out.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // strtoul reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    // A bare "0x" does not count as hexadecimal. Read as decimal it stops at the x and is refused
    // by the check for the end of the text.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long value = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    *out = value;
    return true;
}

namespace {

// The text without its sign, and whether that sign was '-'.
std::string unsigned_part(const std::string& text, bool* negative) {
    *negative = !text.empty() && text[0] == '-';
    // Removes one sign only. "--5" becomes "-5", which the callers then refuse because it does not
    // begin with a digit or a point.
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
}

}  // namespace

bool signed_number(const std::string& text, unsigned long max_magnitude, long* out) {
    bool negative = false;
    unsigned long magnitude = 0;
    // The limit applies to the magnitude, so it holds equally for both signs. The second test
    // keeps the cast to long and the negation from overflowing; the most negative long is refused
    // as a result.
    if (!unsigned_number(unsigned_part(text, &negative), max_magnitude, &magnitude) ||
        magnitude > static_cast<unsigned long>(std::numeric_limits<long>::max())) {
        return false;
    }
    *out = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return true;
}

// Stricter than strtod, which would also take exponents, hexadecimal, "inf" and "nan". "5",
// "-2.5", ".5" and "5." pass; ".", "1e3" and "1.2.3" do not.
bool decimal_number(const std::string& text, double* out) {
    bool negative = false;
    const std::string digits = unsigned_part(text, &negative);
    const std::size_t point = digits.find('.');
    const bool well_formed =
        !digits.empty() && digits != "." &&
        std::all_of(
            digits.begin(), digits.end(),
            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }) &&
        (point == std::string::npos || digits.find('.', point + 1) == std::string::npos);
    if (!well_formed) {
        return false;
    }
    // The end pointer is not needed, because the text is already known to be digits with at most
    // one point.
    const double magnitude = std::strtod(digits.c_str(), nullptr);
    *out = negative ? -magnitude : magnitude;
    return true;
}

// "off" and "none" both switch the fault off. An unknown name returns false and leaves the
// caller's current fault unchanged.
bool data_fault_kind(std::string_view name, DataFault* fault) {
    if (same_word(name, "drop")) {
        *fault = DataFault::drop;
    } else if (same_word(name, "duplicate")) {
        *fault = DataFault::duplicate;
    } else if (same_word(name, "reorder")) {
        *fault = DataFault::reorder;
    } else if (same_word(name, "off") || same_word(name, "none")) {
        *fault = DataFault::none;
    } else {
        return false;
    }
    return true;
}

// Unlike the data fault there is no duplicate here, so that word is refused as unknown.
bool camera_fault_kind(std::string_view name, CameraFault* fault) {
    if (same_word(name, "drop")) {
        *fault = CameraFault::drop;
    } else if (same_word(name, "reorder")) {
        *fault = CameraFault::reorder;
    } else if (same_word(name, "off") || same_word(name, "none")) {
        *fault = CameraFault::none;
    } else {
        return false;
    }
    return true;
}

// Files can be dropped or duplicated but not reordered; "reorder" returns false.
bool file_fault_kind(std::string_view name, FileFault* fault) {
    if (same_word(name, "drop")) {
        *fault = FileFault::drop;
    } else if (same_word(name, "duplicate")) {
        *fault = FileFault::duplicate;
    } else if (same_word(name, "off") || same_word(name, "none")) {
        *fault = FileFault::none;
    } else {
        return false;
    }
    return true;
}

// The reverse of read_groups, from the same table.
std::string sample_group_names(std::uint16_t groups) {
    return names_of(group_names, groups);
}

std::string event_class_names(std::uint16_t classes) {
    return names_of(class_names, classes);
}

}  // namespace ocutrax_sim
