/*
 * Turns a typed line into an action on the simulator and a text answer. The line is split into
 * words, the first is looked up in lower case in a constant table, and the row's function runs
 * only if the number of remaining words lies within the row's limits. Those functions rely on that
 * check when they read w[0] or w[1]; they parse the words, call the simulator and put its answer
 * into a sentence, keeping nothing between lines. The manual text and the Markdown table are built
 * from the same rows, so a change to a row changes parsing and documentation together.
 */
#include "console.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "command_language.h"
#include "settings.h"
#include "text_layout.h"

namespace ocutrax_sim {

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        // std::tolower is defined only for unsigned char values and EOF, so a byte above 127 in a
        // signed char has to be converted first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A run of blanks counts as one separator, and there is no quoting: a file name with a space in it
// becomes two words, so "backdrop save my file.png" has three arguments and is answered with the
// usage line.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) {
                out.push_back(current);
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    // The last word usually has no blank after it, so the loop has not stored it yet.
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// A key named at the console: a single character, a name, or a number.
bool key_code(const std::string& name, std::uint16_t* code) {
    // Only names are compared in lower case. A single character is taken from the text as typed
    // further down, so "A" gives 65 and "a" gives 97.
    const std::string n = lower(name);
    struct Named {
        const char* name;
        std::uint16_t code;
    };
    static const Named named[] = {
        {"enter", keys::enter},
        {"return", keys::enter},
        {"esc", keys::escape},
        {"escape", keys::escape},
        {"space", keys::space},
        {"backspace", keys::backspace},
        {"tab", 9},
        {"up", 0x4800},
        {"down", 0x5000},
        {"left", 0x4B00},
        {"right", 0x4D00},
        {"pageup", 0x4900},
        {"pagedown", 0x5100},
    };
    for (const Named& k : named) {
        if (n == k.name) {
            *code = k.code;
            return true;
        }
    }
    // A lone "f" is too short for this test and goes on to be the character f. The digit test
    // keeps other words that begin with f out of the number parser.
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
        unsigned long f = 0;
        // The codes rise by 0x100 per key: f1 gives 0x3B00 and f10 gives 0x3B00 + 9 * 0x100 =
        // 0x4400. f0 has to be refused here because f - 1 would wrap around; f11 is over the limit
        // of 10. Both fall through to the tests below.
        if (unsigned_number(n.substr(1), 10, &f) && f >= 1) {
            *code = static_cast<std::uint16_t>(0x3B00 + (f - 1) * 0x100);
            return true;
        }
    }
    // Takes the printable ASCII characters without the space, 33 to 126. This comes before the
    // number test, so "5" is the character with code 53 and not key code 5.
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        *code = static_cast<std::uint16_t>(name[0]);
        return true;
    }
    unsigned long value = 0;
    // One-character names have had their chance above, so a number needs two characters or more.
    // The limit of 0xFFFF makes the cast to 16 bits lossless.
    if (name.size() > 1 && unsigned_number(name, 0xFFFF, &value)) {
        *code = static_cast<std::uint16_t>(value);
        return true;
    }
    return false;
}

using Words = std::vector<std::string>;

// The answer shows the code in decimal whatever way the key was named: "key up" is answered with
// "key 18432 pressed", which is 0x4800.
std::string key(Simulator& sim, const Words& w) {
    std::uint16_t code = 0;
    if (!key_code(w[0], &code)) {
        return "unknown key: " + w[0];
    }
    const std::string pressed = "key " + std::to_string(code) + " pressed";
    // A false result does not mean a bad key, only that the key had no effect. The mode is asked
    // for after the key was handled, so the answer names the mode the tracker is in by then.
    if (!sim.operator_key(code)) {
        return pressed + ": it does nothing in " + std::string(mode_name(sim.mode()));
    }
    return pressed;
}

std::string menu(Simulator& sim, const Words& w) {
    unsigned long n = 0;
    // The parser is given only an upper limit, so 0 needs a test of its own.
    if (!unsigned_number(w[0], 9, &n) || n == 0) {
        return "menu selections are numbered 1 to 9";
    }
    if (!sim.choose_menu_item(static_cast<int>(n))) {
        return "no user menu is shown (" + std::string(mode_name(sim.mode())) + ")";
    }
    return "selection " + w[0] + " chosen";
}

// Serves both press and release, so the two commands share one range and one wording. The limit of
// 15 also guarantees that the number fits the eight-bit argument.
std::string button(Simulator& sim, const Words& w, bool press) {
    unsigned long n = 0;
    if (!unsigned_number(w[0], 15, &n) || n == 0) {
        return "buttons are numbered 1 to 15";
    }
    if (press) {
        sim.press_button(static_cast<std::uint8_t>(n));
    } else {
        sim.release_button(static_cast<std::uint8_t>(n));
    }
    return "button " + w[0] + (press ? " pressed" : " released");
}

// A fault switched on or off by name: says which, or how it is written.
template <typename Set>
std::string switch_fault(const std::string& word, const std::string& name, Set set) {
    // The word is checked before set is called, so a misspelt word leaves the fault as it was and
    // is answered with how the line is written.
    const std::string w = lower(word);
    if (w != "on" && w != "off") {
        return name + " on|off";
    }
    set(w == "on");
    return name + " " + w;
}

std::string input(Simulator& sim, const Words& w) {
    unsigned long value = 0;
    if (!unsigned_number(w[0], 0xFFFF, &value)) {
        return "the input port takes 0 to 65535 (or 0x0 to 0xFFFF)";
    }
    sim.set_input(static_cast<std::uint16_t>(value));
    // Repeats the word as typed, so "input 0x10" is answered with "input 0x10" and not with 16.
    return "input " + w[0];
}

// A packet fault's line: KIND PERCENT [SEED], or off; set(kind, percent, seed) applies it. The
// answer says what was set, or how the line is written.
template <typename Kind, typename Set>
std::string packet_fault(const Words& w, bool (*kind_of)(std::string_view, Kind*),
                         const std::string& usage, const std::string& name, Set set) {
    // Each packet fault has an enum of its own, which is why this is a template; it asks of Kind
    // only that it has a value none.
    Kind fault = Kind::none;
    unsigned long percent = 0;
    // The seed used when the line gives none, so repeating a line without a seed passes the same
    // seed again.
    unsigned long seed = 1;
    // Only a single word that kind_of reads as none switches the fault off. In that case set
    // receives none, 0 percent and seed 1.
    const bool off = w.size() == 1 && kind_of(w[0], &fault) && fault == Kind::none;
    // The order of the tests matters: the size is checked before w[1] is read. "drop 20" passes
    // and calls set(drop, 20, 1), and "drop 20 7" calls set(drop, 20, 7). "drop" alone, a
    // percentage of 101, or the word for none followed by a percentage all return the usage text
    // without calling set.
    if (!off && (w.size() < 2 || !kind_of(w[0], &fault) || fault == Kind::none ||
                 !unsigned_number(w[1], 100, &percent) ||
                 (w.size() == 3 && !unsigned_number(w[2], 0xFFFFFFFFul, &seed)))) {
        return usage;
    }
    set(fault, static_cast<unsigned>(percent), static_cast<std::uint32_t>(seed));
    return off ? name + " off" : name + " " + lower(w[0]) + " " + w[1] + " %";
}

// Supplies the parser, usage text and setter for this kind of fault. The lambda is called before
// packet_fault returns, so it can hold sim by reference; the camera and file versions work the
// same way.
std::string data_fault(Simulator& sim, const Words& w) {
    return packet_fault(w, data_fault_kind,
                        "data-fault drop|duplicate|reorder PERCENT [SEED], or data-fault off",
                        "data fault", [&](DataFault fault, unsigned percent, std::uint32_t seed) {
                            sim.set_data_fault(fault, percent, seed);
                        });
}

std::string camera_fault(Simulator& sim, const Words& w) {
    return packet_fault(
        w, camera_fault_kind, "camera-fault drop|reorder PERCENT [SEED], or camera-fault off",
        "camera fault", [&](CameraFault fault, unsigned percent, std::uint32_t seed) {
            sim.set_camera_fault(fault, percent, seed);
        });
}

std::string camera(Simulator& sim, const Words&) {
    const CameraState s = sim.camera_state();
    // Index 3 is reported as the right eye and every other index as the left.
    return std::string("camera: ") + (s.camera_index == 3 ? "right" : "left") +
           " eye, pupil threshold " + std::to_string(s.pupil_threshold) + ", CR threshold " +
           std::to_string(s.cr_threshold) + (s.false_colour ? ", false colour" : ", grey") + "; " +
           std::to_string(s.images_completed) + " pictures sent whole, " +
           std::to_string(s.images_given_up) + " given up";
}

std::string file_fault(Simulator& sim, const Words& w) {
    return packet_fault(w, file_fault_kind,
                        "file-fault drop|duplicate PERCENT [SEED], or file-fault off", "file fault",
                        [&](FileFault fault, unsigned percent, std::uint32_t seed) {
                            sim.set_file_fault(fault, percent, seed);
                        });
}

std::string eye_profile(Simulator& sim, const Words& w) {
    // The name is resolved before the simulator is touched, so an unknown one keeps the current
    // profile and is answered with the accepted words.
    const std::optional<EyeProfile> profile = eye_profile_named(w[0]);
    if (!profile) {
        return "eye-profile scene|reading|search|fixation";
    }
    sim.set_eye_profile(*profile);
    return std::string("eye profile ") + eye_profile_name(*profile) + " from the next recording";
}

std::string gaze_offset(Simulator& sim, const Words& w) {
    GazeOffset offset;
    // The two words are joined again because read_gaze_offset parses both numbers from one text.
    // The simulator is asked only if that succeeds, and its refusal gets the same answer as
    // unreadable text.
    if (!read_gaze_offset(w[0] + " " + w[1], &offset) || !sim.set_gaze_offset(offset)) {
        return "gaze-offset DX DY, degrees from -10 to 10";
    }
    return "the measured gaze lies " + degrees_text(offset) + " deg off where the eyes look";
}

std::string clock_drift(Simulator& sim, const Words& w) {
    double ppm = 0;
    // The number is parsed here, but the simulator decides whether it is in range. Either failure
    // gives the same answer, which states the limits.
    if (!decimal_number(w[0], &ppm) || !sim.set_clock_drift_ppm(ppm)) {
        return "the clock's drift is a decimal number of parts per million, -1000 to 1000";
    }
    // The sign picks the word: -50 is reported as slow, 50 as fast and 0 as steady.
    return "clock drift " + w[0] + " ppm (" +
           (ppm < 0   ? "slow"
            : ppm > 0 ? "fast"
                      : "steady") +
           ")";
}

std::string clock_jump(Simulator& sim, const Words& w) {
    // One day in milliseconds, which bounds the jump in both directions.
    constexpr unsigned long longest_ms = 86'400'000;
    long ms = 0;
    if (!signed_number(w[0], longest_ms, &ms)) {
        return "clock-jump takes whole milliseconds, -86400000 to 86400000";
    }
    // The value is widened before the multiplication: the longest jump is 86400000000
    // microseconds, more than a 32-bit long can hold.
    if (!sim.jump_clock_us(std::int64_t{ms} * 1000)) {
        return "the clock cannot jump while the tracker records or plays back, nor below 0";
    }
    // The direction is told by a word, so the amount is shown without its sign: -1500 reads "back
    // 1500 ms". A jump of 0 reads "forward 0 ms".
    return "clock set " + std::string(ms < 0 ? "back " : "forward ") +
           std::to_string(std::labs(ms)) + " ms, now " + std::to_string(sim.clock_ms()) + " ms";
}

std::string sent(Simulator& sim, const Words&) {
    // The counts, not the kept lists: those are bounded, and copying them would hold up the
    // tracker's thread.
    const SentCounts counts = sim.sent_counts();
    return std::to_string(counts.packets) + " data packets, " + std::to_string(counts.samples) +
           " samples, " + std::to_string(counts.events) + " events sent";
}

std::string status(Simulator& sim, const Words&) {
    // The mode is read once, so its name and number in the answer always agree. The connection,
    // the file and the clock come from separate calls and may belong to slightly later moments.
    const Mode mode = sim.mode();
    const auto peer = sim.peer();
    const DataFileState file = sim.data_file();
    return std::string(mode_name(mode)) + " (mode " + std::to_string(static_cast<int>(mode)) +
           (sim.mode_changing() ? ", changing" : "") + "), " +
           (peer ? "connected to " + *peer : std::string("not connected")) + ", " +
           (file.open ? "data file " + file.name + " open" : std::string("no data file open")) +
           ", clock " + std::to_string(sim.clock_ms()) + " ms";
}

// How many lines a listing shows: the argument (1 to 1000), else 10.
bool line_count(const Words& w, std::size_t* n) {
    unsigned long value = 10;
    // A refused argument leaves *n unwritten; the callers then return their usage line without
    // using it.
    if (!w.empty() && (!unsigned_number(w[0], 1000, &value) || value == 0)) {
        return false;
    }
    *n = value;
    return true;
}

std::string messages(Simulator& sim, const Words& w) {
    std::size_t n = 0;
    if (!line_count(w, &n)) {
        return "messages [N], N from 1 to 1000";
    }
    const std::vector<Message> all = sim.messages();
    if (all.empty()) {
        return "no messages received";
    }
    // The test keeps the unsigned subtraction from wrapping when fewer messages exist than were
    // asked for. With 25 messages and n = 10 the listing starts at index 15; with 3 messages it
    // starts at 0 and shows all three.
    const std::size_t from = all.size() > n ? all.size() - n : 0;
    std::string out = "the last " + std::to_string(all.size() - from) +
                      " messages received (the tracker's time in ms, the text):";
    for (std::size_t i = from; i < all.size(); ++i) {
        out += "\n  " + std::to_string(all[i].time_ms) + "  " + all[i].text;
    }
    return out;
}

std::string file(Simulator& sim, const Words& w) {
    std::size_t n = 0;
    if (!line_count(w, &n)) {
        return "file [N], N from 1 to 1000";
    }
    const DataFileState state = sim.data_file();
    // An empty name is taken to mean that no file has been made yet; a closed file still has its
    // name and is listed below.
    if (state.name.empty()) {
        return "no data file yet; data files go to " + sim.data_dir();
    }
    const std::vector<std::string> lines = sim.data_file_tail(n);
    // Counts the lines that came back rather than the number asked for, since a short file has
    // fewer.
    std::string out = "data file " + state.name + (state.open ? " (open)" : " (closed)") + " in " +
                      sim.data_dir() + ", its last " + std::to_string(lines.size()) + " lines:";
    for (const std::string& line : lines) {
        out += "\n  " + line;
    }
    return out;
}

// Uses neither argument; it has them so that it fits the table's function pointer type.
std::string help(Simulator&, const Words&) {
    return "console commands:\n" + console_manual();
}

// The table can check only the number of words, 0 to 2, so the three forms are told apart here by
// the count and the first word.
std::string backdrop(Simulator& sim, const Words& w) {
    if (w.empty()) {
        const BackdropStatus s = sim.backdrop_status();
        std::string line = s.active ? "a backdrop is arriving" : "no backdrop transfer runs";
        if (!s.outcome.empty()) {
            line += "; the last " + s.outcome;
        }
        return line + "; " + std::to_string(s.resend_requests) + " resend requests, " +
               std::to_string(s.lost) + " packets lost";
    }
    // Only the keyword is compared in lower case; the file name is passed on exactly as typed.
    if (w.size() == 2 && lower(w[0]) == "save") {
        std::string error;
        return sim.save_backdrop(w[1], &error) ? "backdrop saved in " + w[1] : error;
    }
    unsigned long percent = 0;
    // A lone "save", an unknown keyword or a percentage over 100 matches no form and ends at the
    // usage text below, with nothing changed.
    if (w.size() == 2 && lower(w[0]) == "loss" && unsigned_number(w[1], 100, &percent)) {
        sim.set_backdrop_loss_percent(static_cast<unsigned>(percent));
        return "backdrop loss " + w[1] + " %";
    }
    return "backdrop, backdrop save FILE, or backdrop loss PERCENT (0 to 100)";
}

// Names must be written in lower case, because console_line lowers the typed word and not the name
// here. A row's minimum must cover every argument its function reads without looking at the size.
// The functions and the captureless lambdas both convert to the plain function pointer in
// ConsoleCommand. The listings follow the order of the rows.
constexpr ConsoleCommand commands[] = {
    {"key", "K",
     "a key at the tracker's keyboard: a character, enter, esc, space, backspace, tab, up, "
     "down, left, right, pageup, pagedown, f1 to f10, or a key code of two or more digits (27, "
     "0x1B; one digit is that character). It drives the tracker's menus and goes to the "
     "display computer as a key packet",
     1, 1, key},
    {"abort", "", "operator abort of a recording (\"not recording\" when there is none)", 0, 0,
     [](Simulator& sim, const Words&) {
         return std::string(sim.operator_abort() ? "operator abort"
                                                 : "not recording: nothing to abort");
     }},
    {"accept", "",
     "accept the calibration, validation or drift-correction target shown (\"no target is "
     "shown\" when none is)",
     0, 0,
     [](Simulator& sim, const Words&) {
         return std::string(sim.accept_target() ? "target accepted" : "no target is shown");
     }},
    {"menu", "N",
     "choose selection N (1 to 9) of the user menu shown, as the key N does (\"no user menu is "
     "shown\" when none is); after an abort of a locked recording the display computer's "
     "record-abort menu reads selections 2, 3 and 4, and 1 opens the setup menu",
     1, 1, menu},
    {"press", "N", "press response button N, 1 to 15; while recording also a button event", 1, 1,
     [](Simulator& sim, const Words& w) { return button(sim, w, true); }},
    {"release", "N", "release response button N; while recording also a button event", 1, 1,
     [](Simulator& sim, const Words& w) { return button(sim, w, false); }},
    {"input", "N", "the input port, 0 to 65535 (or 0x0 to 0xFFFF); while recording an input event",
     1, 1, input},
    {"end", "",
     "end the connection with control 144 (\"no display computer is connected\" when none is)", 0,
     0,
     [](Simulator& sim, const Words&) {
         return std::string(sim.end_connection() ? "connection ended"
                                                 : "no display computer is connected");
     }},
    {"busy", "on|off", "the fault of --busy", 1, 1,
     [](Simulator& sim, const Words& w) {
         return switch_fault(w[0], "busy", [&](bool on) { sim.set_busy(on); });
     }},
    {"silent", "on|off", "the fault of --silent", 1, 1,
     [](Simulator& sim, const Words& w) {
         return switch_fault(w[0], "silent", [&](bool on) { sim.set_silent(on); });
     }},
    {"data-fault", "drop|duplicate|reorder PERCENT [SEED] | off",
     "the data packet fault of --data-fault; off ends it", 1, 3, data_fault},
    {"camera-fault", "drop|reorder PERCENT [SEED] | off",
     "the camera packet fault of --camera-fault; off ends it", 1, 3, camera_fault},
    {"camera", "",
     "the eye camera's eye, thresholds and colours, and how many pictures it has sent", 0, 0,
     camera},
    {"file-fault", "drop|duplicate PERCENT [SEED] | off",
     "the file packet fault of --file-fault; off ends it", 1, 3, file_fault},
    {"eye-profile", "scene|reading|search|fixation",
     "the simulated subject's task (--eye-profile) from the next recording on", 1, 1, eye_profile},
    {"gaze-offset", "DX DY",
     "simulated headset slip (--gaze-offset): the measured gaze lies DX DY degrees off, until a "
     "drift correction is applied or a calibration succeeds",
     2, 2, gaze_offset},
    {"clock-drift", "PPM",
     "run the tracker's clock fast (positive) or slow by PPM parts per million from now on "
     "(--clock-drift-ppm)",
     1, 1, clock_drift},
    {"clock-jump", "[-]MS",
     "set the tracker's clock forward or back (-) by MS milliseconds at once; refused while it "
     "records or plays back",
     1, 1, clock_jump},
    {"sent", "",
     "how many data packets, samples and events have gone over the link since it started", 0, 0,
     sent},
    {"status", "", "the mode in words, the connection, the data file and the tracker's clock", 0, 0,
     status},
    {"messages", "[N]", "the last N messages received (10), with the tracker's time of each", 0, 1,
     messages},
    {"file", "[N]",
     "the open data file (else the last one): its name, where it is, its last N lines (10)", 0, 1,
     file},
    {"backdrop", "[save FILE | loss PERCENT]",
     "how the last backdrop transfer went; save FILE writes the last backdrop that arrived as a "
     "PNG picture; loss PERCENT is the bitmap packet loss of --backdrop-loss-percent",
     0, 2, backdrop},
    {"help", "", "list these commands", 0, 0, help},
    {"quit", "", "end the simulator (as SIGINT or SIGTERM do): the data file is closed", 0, 0,
     [](Simulator& sim, const Words&) {
         // This is only a request, so the function goes on to return an answer that the caller can
         // still show.
         sim.request_quit();
         return std::string("quitting");
     }},
};

// A command without arguments gives its bare name, with no space left at the end.
std::string usage(const ConsoleCommand& c) {
    return c.arguments.empty() ? std::string(c.name)
                               : std::string(c.name) + " " + std::string(c.arguments);
}

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const ConsoleCommand> console_commands() {
    return commands;
}

// A line that is empty or all blanks does nothing and gives an empty answer, which is not an
// error.
std::string console_line(Simulator& sim, const std::string& line) {
    const Words w = words_of(line);
    if (w.empty()) {
        return {};
    }
    const std::string verb = lower(w[0]);
    for (const ConsoleCommand& c : commands) {
        // The whole word has to match; abbreviations are not accepted.
        if (verb != c.name) {
            continue;
        }
        // The command word is dropped, so w[0] inside a command's function is its first argument.
        const Words arguments(w.begin() + 1, w.end());
        // "gaze-offset 1" has one argument where the row asks for two, so it is answered with
        // "usage: gaze-offset DX DY" and the function does not run.
        if (arguments.size() < c.min_arguments || arguments.size() > c.max_arguments) {
            return "usage: " + usage(c);
        }
        return c.run(sim, arguments);
    }
    return "unknown console command: " + w[0] + " (help lists the commands)";
}

std::string console_manual() {
    std::string out;
    for (const ConsoleCommand& c : commands) {
        out += wrapped("  " + usage(c), c.help, 18);
    }
    return out;
}

std::string console_markdown() {
    std::string out = "| Line | What it does |\n| --- | --- |\n";
    for (const ConsoleCommand& c : commands) {
        // Usage texts such as "busy on|off" contain the character that separates Markdown columns,
        // so both cells go through markdown_cell first.
        out += "| `" + markdown_cell(usage(c)) + "` | " + markdown_cell(c.help) + " |\n";
    }
    return out;
}

}  // namespace ocutrax_sim
