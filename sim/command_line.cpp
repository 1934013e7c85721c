/*
 * Reads the program's arguments into a CommandLine and prints the same options as a manual or as
 * Markdown. The options table drives all three: parse_command_line finds an argument's entry,
 * takes the next argument as its value if the entry names one, and calls the entry's function,
 * which stores the value or returns why it does not fit. Recording settings are passed on to
 * parse_command, so their rules are kept in one place. The first error ends the reading, and
 * options that must suit each other are checked only after the last one is read.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>

#include "command_language.h"
#include "settings.h"
#include "text_layout.h"
#include "udp_socket.h"

namespace ocutrax_sim {

namespace {

// A whole number from 0 to max into *field.
template <unsigned long max, typename T>
std::string number(const std::string& text, T* field) {
    // Read at full width and narrowed only after the check against max, so each use must pick a
    // max that T can hold. On an error *field keeps its value.
    unsigned long n = 0;
    if (!unsigned_number(text, max, &n)) {
        return "needs a whole number from 0 to " + std::to_string(max) + ", not \"" + text + "\"";
    }
    *field = static_cast<T>(n);
    return {};
}

// The plain options: a text, a switch or a whole number from 0 to max into a field of the
// options (or of the command line).
template <std::string Options::*field>
std::string text(const std::string& v, CommandLine& c) {
    // Takes the text as it is, even an empty one; options that refuse an empty text have a
    // function of their own in the table.
    c.options.*field = v;
    return {};
}
// The field is a template argument, so each use becomes a separate function with the signature the
// table stores. The value defaults to true; --no-broadcast passes false to clear a field that is
// otherwise on.
template <bool Options::*field, bool value = true>
std::string set(const std::string&, CommandLine& c) {
    c.options.*field = value;
    return {};
}
// Like set, but for switches that belong to the CommandLine itself, such as --help, and not to the
// simulator's options.
template <bool CommandLine::*field>
std::string flag(const std::string&, CommandLine& c) {
    c.*field = true;
    return {};
}
// auto lets one template serve fields of different integer types; number deduces the type to
// narrow to from the field.
template <auto field, unsigned long max>
std::string whole(const std::string& v, CommandLine& c) {
    return number<max>(v, &(c.options.*field));
}

// A recording setting, read by the command language itself so that both take the same words:
// "--link-sample-data gaze,pupil" is "link_sample_data = gaze,pupil".
std::string recording_setting(std::string_view command, const std::string& value,
                              CommandLine& out) {
    // The command must be one of recording_setting_words. For any other name the error would be
    // "unknown command: ...", which lacks the "expected " that the code below cuts at.
    const ParsedCommand parsed =
        parse_command(std::string(command) + " = " + value, recording_setting_words());
    if (!parsed.command) {
        // "sample_rate: expected = 250, ..." says what the command wants; the option takes it
        // without the '='.
        std::string expected = parsed.error.substr(parsed.error.find("expected ") + 9);
        // rfind from position 0 matches only at the very start, so an '=' later in the text stays.
        // "= 250, ..." becomes "250, ...".
        if (expected.rfind("= ", 0) == 0) {
            expected.erase(0, 2);
        }
        return "needs " + expected + ", not \"" + value + "\"";
    }
    // Reached only when the whole value was accepted, so a refused one leaves the recording
    // settings as they were.
    apply_recording_setting(*parsed.command, &out.options.recording);
    return {};
}

// ADDRESS:PORT, or a port alone (on 127.0.0.1).
std::string http(const std::string& text, CommandLine& out) {
    const std::size_t colon = text.rfind(':');
    const std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    unsigned long port = 0;
    in_addr parsed{};
    if (!parse_ipv4(address, &parsed) ||
        !unsigned_number(colon == std::string::npos ? text : text.substr(colon + 1), 65535,
                         &port)) {
        return "needs an IPv4 address, a colon and a port (127.0.0.1:8589), or a port, not \"" +
               text + "\"";
    }
    // Nothing is stored until address and port have both been read. The flag is separate because
    // port 0 is a valid choice and cannot stand for "off".
    out.http = true;
    out.http_address = address;
    out.http_port = static_cast<std::uint16_t>(port);
    return {};
}

// A packet fault, KIND:PERCENT[:SEED], into the options' fields for it; kind_of reads the kind
// (none, "off", is no fault to set here), kinds says which there are.
template <typename Kind, Kind Options::*kind, unsigned Options::*share,
          std::uint32_t Options::*seed_of>
std::string packet_fault(const std::string& text, CommandLine& out,
                         bool (*kind_of)(std::string_view, Kind*), const char* kinds) {
    Options& o = out.options;
    // For "drop:10:7" colon is 4 and second is 7, so the percentage is the 2 characters from 5 on,
    // "10", and the seed is what follows position 7, "7". For "drop:10" second is npos, the
    // percentage runs to the end and the seed stays 1.
    const std::size_t colon = text.find(':');
    // Without a first colon the search is skipped: npos + 1 wraps to 0 and would start it again
    // from the beginning.
    const std::size_t second = colon == std::string::npos ? colon : text.find(':', colon + 1);
    unsigned long percent = 0;
    unsigned long seed = 1;
    // The tests run in order: kind_of writes the kind straight into the options, and only then can
    // it be compared with none. A kind can therefore be set although the percentage after it is
    // refused; the error returned then ends the reading of the command line.
    if (colon == std::string::npos || !kind_of(text.substr(0, colon), &(o.*kind)) ||
        o.*kind == Kind::none ||
        !unsigned_number(text.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                            : second - colon - 1),
                         100, &percent) ||
        (second != std::string::npos &&
         !unsigned_number(text.substr(second + 1), 0xFFFFFFFFul, &seed))) {
        return std::string("needs ") + kinds +
               ", a colon and a percentage (0 to 100), optionally a colon and a seed, not \"" +
               text + "\"";
    }
    o.*share = static_cast<unsigned>(percent);
    o.*seed_of = static_cast<std::uint32_t>(seed);
    return {};
}

// Binds the template to one fault's fields and its reader, which leaves the two parameters that a
// table entry calls with. The list of kinds is used only in the error text.
std::string data_fault(const std::string& text, CommandLine& out) {
    return packet_fault<DataFault, &Options::data_fault, &Options::data_fault_percent,
                        &Options::data_fault_seed>(text, out, data_fault_kind,
                                                   "drop, duplicate or reorder");
}

// The kinds named here must match what camera_fault_kind accepts, since the user sees them when a
// value is refused.
std::string camera_fault(const std::string& text, CommandLine& out) {
    return packet_fault<CameraFault, &Options::camera_fault, &Options::camera_fault_percent,
                        &Options::camera_fault_seed>(text, out, camera_fault_kind,
                                                     "drop or reorder");
}

std::string file_fault(const std::string& text, CommandLine& out) {
    return packet_fault<FileFault, &Options::file_fault, &Options::file_fault_percent,
                        &Options::file_fault_seed>(text, out, file_fault_kind, "drop or duplicate");
}

// Each entry holds the name, a second name, the value's placeholder, the default as text, the help
// and the function that applies it. An empty placeholder means that the option takes no value. The
// default text is only printed, never applied, so it must be kept in step with the field's real
// initial value. The order here is the order in the manual and in the Markdown table.
constexpr OptionSpec options[] = {
    {"--address", "", "IP", "127.0.0.2", "its own address, where it listens and answers from",
     text<&Options::address>},
    {"--port", "", "N", "589", "the tracker port", whole<&Options::port, 65535>},
    {"--no-broadcast", "", "", "", "do not also listen on the wildcard address for broadcasts",
     set<&Options::listen_broadcast, false>},
    {"--remote-port", "", "N", "off",
     "also answer remote polls on port N, as a display computer would",
     whole<&Options::remote_port, 65535>},
    {"--name", "", "TEXT", "OcutraxSim", "tracker name in control packets, at most 39 characters",
     text<&Options::name>},
    {"--version-text", "", "TEXT", "OCUTRAX 4.2.0 (simulated)",
     "version text of the connection acceptance; begins with OCUTRAX, at most 39 characters",
     text<&Options::version_text>},
    {"--protocol-version", "", "N", "3",
     "protocol version in connection acceptances; the library needs 3",
     whole<&Options::protocol_version, 255>},
    {"--first-generation", "", "", "",
     "answer as a first-generation tracker (a space at byte 126 of the acceptance)",
     set<&Options::first_generation>},
    {"--silent", "", "", "", "take everything in and log it, answer nothing",
     set<&Options::silent>},
    {"--busy", "", "", "", "refuse connection requests that ask to be refused when busy",
     set<&Options::busy>},
    {"--settle-ms", "", "N", "30", "how long a mode change keeps the mode-change flag raised",
     whole<&Options::settle_ms, 60000>},
    {"--auto-accept-ms", "", "N", "0",
     "accept each target once the simulated gaze has held still on it N ms; 0 waits for an "
     "accept",
     whole<&Options::auto_accept_ms, 60000>},
    {"--gaze-offset", "", "DX,DY", "0,0",
     "simulated headset slip: the measured gaze lies DX DY degrees (-10 to 10) off where the "
     "eyes look, until a drift correction is applied or a calibration succeeds",
     [](const std::string& v, CommandLine& c) {
         // Both numbers are read by one call because they arrive as a single argument, "DX,DY".
         return read_gaze_offset(v, &c.options.gaze_offset)
                    ? std::string()
                    : "needs two numbers of degrees from -10 to 10, as DX,DY, not \"" + v + "\"";
     }},
    {"--reply-delay-ms", "", "N", "0",
     "answer commands, read requests, time requests and file blocks N ms late",
     [](const std::string& v, CommandLine& c) { return number<60000>(v, &c.reply_delay_ms); }},
    {"--clock-start-ms", "", "N", "3600000",
     "what the tracker's clock reads when it starts: an hour, as if the tracker had been on for "
     "a while (a real tracker's clock is never 0 when it records). The clock counts "
     "milliseconds in 32 bits and wraps after 49.7 days of tracker time",
     whole<&Options::clock_start_ms, 0xFFFFFFFFul>},
    {"--clock-drift-ppm", "", "PPM", "0",
     "run the tracker's clock fast (positive) or slow by PPM parts per million, -1000 to 1000 "
     "(a decimal): at 50 it gains 3 ms a minute; see CLOCK",
     [](const std::string& v, CommandLine& c) {
         // Parsed into a local first, so the option changes only when the text is a decimal number
         // and also within the range.
         double ppm = 0;
         if (!decimal_number(v, &ppm) || !valid_clock_drift(ppm)) {
             return "needs a decimal number from -1000 to 1000, not \"" + v + "\"";
         }
         c.options.clock_drift_ppm = ppm;
         // A lambda's return type is deduced and must be the same at each return, so the empty
         // answer is spelled out; a bare {} would not compile here.
         return std::string();
     }},
    {"--loss-percent", "", "N", "0",
     "lose each packet it sends with a chance of N %; a fixed seed makes runs repeat",
     whole<&Options::loss_percent, 100>},
    {"--sample-rate", "", "N", "1000", "samples per second of recordings: 250, 500, 1000 or 2000",
     [](const std::string& v, CommandLine& c) { return recording_setting("sample_rate", v, c); }},
    {"--eyes", "", "both|0|1", "both", "record both eyes, or only eye 0 or eye 1",
     [](const std::string& v, CommandLine& c) {
         // Choosing both leaves active_eye alone, so it keeps its earlier value while binocular is
         // set. When the option is repeated, the last one decides.
         RecordingSettings& r = c.options.recording;
         if (v == "both") {
             r.binocular = true;
         } else if (v == "0" || v == "1") {
             r.binocular = false;
             r.active_eye = v == "0" ? 0 : 1;
         } else {
             return "needs both, 0 or 1, not \"" + v + "\"";
         }
         return std::string();
     }},
    {"--eye-seed", "", "N", "1", "seed of the simulated eyes: one seed and rate, one path",
     [](const std::string& v, CommandLine& c) { return recording_setting("eye_seed", v, c); }},
    {"--eye-profile", "", "NAME", "scene",
     "what the simulated subject does: scene (free viewing of a picture), reading, search or "
     "fixation; see RECORDING",
     [](const std::string& v, CommandLine& c) { return recording_setting("eye_profile", v, c); }},
    {"--link-sample-data", "", "LIST", "raw to buttons",
     "sample groups sent over the link, comma-separated: raw, ref, gaze, resolution, pupil, "
     "status, input, buttons, extra, skip, or NONE",
     [](const std::string& v, CommandLine& c) {
         return recording_setting("link_sample_data", v, c);
     }},
    {"--link-event-filter", "", "LIST", "all",
     "event classes sent over the link, comma-separated: fixation, update, saccade, blink, "
     "message, button, input, or NONE",
     [](const std::string& v, CommandLine& c) {
         return recording_setting("link_event_filter", v, c);
     }},
    {"--button-schedule", "", "MS[:N]", "off",
     "while recording, press button N (1) every MS ms and release it half a period later",
     [](const std::string& v, CommandLine& c) {
         // A colon is not part of a word in the command language, so it is turned into a blank:
         // "500:2" is read as "button_schedule = 500 2", and "500" alone passes unchanged.
         std::string words = v;
         std::replace(words.begin(), words.end(), ':', ' ');
         return recording_setting("button_schedule", words, c);
     }},
    {"--data-fault", "", "KIND:PERCENT[:SEED]", "off",
     "drop, duplicate or reorder PERCENT % of the data packets, chosen by a generator of SEED "
     "(1), so runs repeat",
     data_fault},
    {"--camera-fault", "", "KIND:PERCENT[:SEED]", "off",
     "drop or reorder PERCENT % of the camera image packets, chosen by a generator of SEED (1), "
     "so runs repeat; see CAMERA",
     camera_fault},
    {"--file-fault", "", "KIND:PERCENT[:SEED]", "off",
     "drop or duplicate PERCENT % of the file-transfer packets (name blocks and file blocks), "
     "chosen by a generator of SEED (1), so runs repeat",
     file_fault},
    {"--backdrop-png", "", "FILE", "off",
     "save each backdrop that arrives whole as a PNG picture in FILE",
     [](const std::string& v, CommandLine& c) {
         // An argument can be present and still be empty, as "" in a shell, so having a value is
         // not enough.
         if (v.empty()) {
             return std::string("needs a file name");
         }
         c.options.backdrop.png_path = v;
         return std::string();
     }},
    {"--backdrop-loss-percent", "", "N", "0",
     "lose each bitmap packet on its way in with a chance of N % (a fixed seed, so runs "
     "repeat), so that the tracker asks for it again",
     [](const std::string& v, CommandLine& c) {
         // The field lies inside options.backdrop, which whole cannot reach because it takes a
         // direct member of the options; hence the call to number.
         return number<100>(v, &c.options.backdrop.loss_percent);
     }},
    {"--log", "", "FILE", "off",
     "write a readable line for every packet received and sent; - writes to standard error",
     [](const std::string& v, CommandLine& c) {
         if (v.empty()) {
             return std::string("needs a file name, or - for standard error");
         }
         // "-" is stored like a file name; its special meaning is left to the code that opens the
         // log.
         c.log_path = v;
         return std::string();
     }},
    {"--log-data", "", "", "",
     "with --log, also one line for each sample and event of every data packet it sends",
     set<&Options::log_data>},
    {"--data-dir", "", "DIR", default_data_dir,
     "where the data files go (made when the first one opens), as they are recorded",
     [](const std::string& v, CommandLine& c) {
         if (v.empty()) {
             return std::string("needs a directory");
         }
         c.options.data_dir = v;
         return std::string();
     }},
    {"--http", "", "ADDRESS:PORT", "off",
     "serve the operator page there (a port alone: on 127.0.0.1; port 0: any free port); on "
     "another address than 127.0.0.1 it needs the token it prints (see OPERATOR PAGE)",
     http},
    {"--help", "-h", "", "", "show this manual page", flag<&CommandLine::help>},
    {"--version", "", "", "", "print the program's version", flag<&CommandLine::version>},
    {"--help-markdown", "", "", "",
     "print the README's tables of options and console commands (Markdown)",
     flag<&CommandLine::help_markdown>},
};

// Gives "--help, -h" or "--port N". The manual and the Markdown table both use it, so they show an
// option alike.
std::string synopsis(const OptionSpec& o) {
    std::string s(o.name);
    if (!o.also.empty()) {
        s += ", " + std::string(o.also);
    }
    if (!o.value.empty()) {
        s += " " + std::string(o.value);
    }
    return s;
}

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const OptionSpec> option_table() {
    return options;
}

// Reads from left to right, so a repeated option overrides the earlier one. On an error the
// options read so far stay in the result, so look at error before using anything else.
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine out;
    // Set before the loop, so that --data-dir can replace it.
    out.options.data_dir = default_data_dir;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const auto params =
            std::find_if(std::begin(options), std::end(options),
                         [&](const OptionSpec& o) { return a == o.name || a == o.also; });
        if (params == std::end(options)) {
            out.error = "unknown option: " + a;
            return out;
        }
        std::string value;
        // The placeholder alone decides whether an argument is taken; an option without one gets
        // an empty text.
        if (!params->value.empty()) {
            if (i + 1 >= arguments.size()) {
                out.error = a + " needs a value";
                return out;
            }
            // The next argument is taken whatever it looks like: "--name --busy" names the tracker
            // "--busy" and does not make it busy. Moving i keeps the loop from reading the value
            // as an option.
            value = arguments[++i];
        }
        // The reasons begin with "needs", so that with the option in front they read as a
        // sentence: "--port needs a whole number from 0 to 65535, not "x"".
        if (std::string why = params->apply(value, out); !why.empty()) {
            out.error = a + " " + why;
            return out;
        }
    }
    // Done last because options may come in any order, and one may suit another that follows it. A
    // request for help or the version skips this check, but a malformed option before or after it
    // is still an error.
    if (!out.help && !out.help_markdown && !out.version) {
        out.error = check_options(out.options);
    }
    return out;
}

std::string options_manual() {
    std::string out;
    for (const OptionSpec& o : options) {
        std::string help(o.help);
        // Switches and other entries with an empty default text get no "(default )" behind their
        // help.
        if (!o.default_text.empty()) {
            help += " (default " + std::string(o.default_text) + ")";
        }
        out += wrapped("  " + synopsis(o), help, 26);
    }
    return out;
}

std::string options_markdown() {
    std::string out = "| Option | Default | What it does |\n| --- | --- | --- |\n";
    for (const OptionSpec& o : options) {
        // The bars between columns are added outside markdown_cell, which gets only the texts of
        // the cells; some of these hold bars themselves, such as "both|0|1". The default has its
        // own column here and is not added to the help.
        out += "| `" + markdown_cell(synopsis(o)) + "` | " + markdown_cell(o.default_text) + " | " +
               markdown_cell(o.help) + " |\n";
    }
    return out;
}

}  // namespace ocutrax_sim
