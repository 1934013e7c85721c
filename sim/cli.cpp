/*
 * Turns text into settings and actions for the simulated tracker. The program's arguments become a
 * CommandLine with options and an error text, and a line typed at the console becomes a call on
 * the Simulator and a one-line answer. Both ways in share one strict number reader and one reader
 * of fault names, while recording options are rewritten as command language text and parsed there.
 * Nothing is kept between calls: results go into the returned value, through the out pointers or
 * into the Simulator. Parsing of arguments ends at the first fault, so the error has to be looked
 * at before the options are used.
 */
#include "cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "command_language.h"
#include "engine.h"

namespace ocutrax_sim {

namespace {

// Takes the text as a decimal number, or a hexadecimal one after 0x, and only when no character is
// left over and the value is at most max. "12" and "0x1F" (31) pass; "", "-1", "+5", " 7" and
// "12ms" fail. *out is written on success alone, so a caller can preset a default there, as the
// data fault seeds do.
bool whole_number(const std::string& text, unsigned long max, unsigned long* out) {
    // strtoul would skip leading blanks and take a sign, turning "-1" into a huge number, so the
    // first character must be a digit. The cast is needed because isdigit is undefined for
    // negative values, which a plain char above 127 can be.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // strtoul reports overflow through errno and does not clear it on success, so a value left by
    // an earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    // The base is chosen here because base 0 would read a leading zero as octal; this way "010" is
    // 10. A bare "0x" is too short to count as hexadecimal, so it is read in base 10, stops at the
    // x and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long value = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    // errno catches what does not fit an unsigned long, which the comparison with max would miss
    // where max is that type's largest value. *end catches trailing characters such as the "ms" of
    // "12ms". The limit itself is allowed.
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    *out = value;
    return true;
}

// Works on a copy, so the caller keeps the text as typed; key_code needs both forms.
std::string lower(std::string text) {
    for (char& c : text) {
        // The inner cast keeps bytes above 127 in the range tolower is defined for; the outer one
        // brings its int back to a char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A run of separators counts as one, so no word is ever empty, and a line of blanks gives an empty
// list. There is no quoting: a file name with a blank in it becomes two words. Taking '\r' as a
// separator keeps it off the last word of a line that ends in CR LF.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Storing only a word that has characters is what swallows leading and repeated
            // blanks: "  key   a" gives "key" and "a".
            if (!current.empty()) {
                out.push_back(current);
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    // The last word has no separator after it when the line comes without its newline; without
    // this step "status" would give no words at all.
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// A key named at the console: a single character, a name, or a number.
bool key_code(const std::string& name, std::uint16_t* code) {
    // The order of the tries below settles what a name means: table, function keys, single
    // characters, numbers. The lowered copy serves the first two, so "ESC" works, while a single
    // character is taken from the name as typed, so C and c give different codes (67 and 99).
    const std::string n = lower(name);
    struct Named {
        const char* name;
        std::uint16_t code;
    };
    // Entries must be in lower case, since they are compared with the lowered name. Two spellings
    // may share a code.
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
    // Function keys lie 0x100 apart from 0x3B00 on: f1 is 0x3B00 and f10 is 0x3B00 + 9 * 0x100 =
    // 0x4400. A lone "f" is too short for this test and goes on as a character. "f0" and "f11"
    // fail here, and then fail as numbers too because they do not begin with a digit, so they end
    // as unknown keys.
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
        unsigned long f = 0;
        if (whole_number(n.substr(1), 10, &f) && f >= 1) {
            *code = static_cast<std::uint16_t>(0x3B00 + (f - 1) * 0x100);
            return true;
        }
    }
    // A visible ASCII character is its own code, digits included: "5" gives 53, not 5. Whether
    // char is signed or not, a byte outside ASCII fails one of the two bounds. The blank is left
    // out, and as words_of splits there, it can be typed at the console only by its name.
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        *code = static_cast<std::uint16_t>(name[0]);
        return true;
    }
    // Two characters or more are read as a code, so "27" and "0x1B" both give 27. A code below 10
    // needs a leading zero: "09" is 9, where "9" is the character.
    unsigned long value = 0;
    if (name.size() > 1 && whole_number(name, 0xFFFF, &value)) {
        *code = static_cast<std::uint16_t>(value);
        return true;
    }
    // *code has not been touched on this path.
    return false;
}

// A recording setting given on the command line, read by the command language itself so that
// both take the same words: "--link-sample-data gaze,pupil" is "link_sample_data = gaze,pupil".
bool recording_option(const std::string& command, const std::string& value, RecordingSettings* s,
                      std::string* error) {
    // The value goes in as it was typed; judging it is left to parse_command, whose error text is
    // handed back. *s changes only once the command has been parsed and its verb is one of those
    // below.
    const ParsedCommand parsed = parse_command(command + " = " + value);
    if (!parsed.command) {
        *error = parsed.error;
        return false;
    }
    const Command& c = *parsed.command;
    // The cases index numbers without looking at its size and narrow the values without a check.
    // They count on parse_command to deliver one number for each of these verbs, two for
    // button_schedule, and to have settled the ranges.
    switch (c.verb) {
        case Verb::sample_rate:
            s->sample_rate = static_cast<unsigned>(c.numbers[0]);
            return true;
        case Verb::link_sample_data:
            s->sample_groups = static_cast<std::uint16_t>(c.numbers[0]);
            return true;
        case Verb::link_event_filter:
            s->event_classes = static_cast<std::uint16_t>(c.numbers[0]);
            return true;
        case Verb::button_schedule:
            // The second number is read even if the user gave only a period, so the parser has to
            // supply the button when the text leaves it out.
            s->button_period_ms = static_cast<std::uint32_t>(c.numbers[0]);
            s->scheduled_button = static_cast<std::uint8_t>(c.numbers[1]);
            return true;
        case Verb::eye_seed:
            s->eye_seed = static_cast<std::uint32_t>(c.numbers[0]);
            return true;
        // Reached by a command that the language knows but that has no case here.
        // parse_command_line passes just the five names handled above, so an option added there
        // needs a case here too.
        default:
            *error = "not a recording setting: " + command;
            return false;
    }
}

// "off" and "none" are known names and return true with DataFault::none, so a true result alone
// does not mean there is a fault to apply; both callers test for none as well. An unknown name
// returns false and leaves *fault as it was.
bool fault_kind(const std::string& name, DataFault* fault) {
    const std::string n = lower(name);
    if (n == "drop") {
        *fault = DataFault::drop;
    } else if (n == "duplicate") {
        *fault = DataFault::duplicate;
    } else if (n == "reorder") {
        *fault = DataFault::reorder;
    } else if (n == "off" || n == "none") {
        *fault = DataFault::none;
    } else {
        return false;
    }
    return true;
}

// w holds the whole line, with the verb in w[0]. The form is chosen by the number of words and the
// second word, and whatever fits none of them, "backdrop loss 101" included, gets the usage text
// at the end.
std::string backdrop_console(Simulator& sim, const std::vector<std::string>& w) {
    if (w.size() == 1) {
        // The status is taken once, so all parts of the answer come from the same copy.
        const BackdropStatus s = sim.backdrop_status();
        std::string line = s.active ? "a backdrop is arriving" : "no backdrop transfer runs";
        // The outcome text is set right after "the last ", so it has to be worded to read on from
        // there.
        if (!s.outcome.empty()) {
            line += "; the last " + s.outcome;
        }
        return line + "; " + std::to_string(s.resend_requests) + " resend requests, " +
               std::to_string(s.lost) + " packets lost";
    }
    if (w.size() == 3 && lower(w[1]) == "save") {
        std::string error;
        // The error is read only when saving failed. The file name is passed on as typed; only the
        // word "save" ignores case.
        return sim.save_backdrop(w[2], &error) ? "backdrop saved in " + w[2] : error;
    }
    unsigned long percent = 0;
    // The tests run from left to right, so w[2] is read only when it exists. A percentage that is
    // no number or is above 100 falls through to the usage text and leaves the loss as it was.
    if (w.size() == 3 && lower(w[1]) == "loss" && whole_number(w[2], 100, &percent)) {
        sim.set_backdrop_loss_percent(static_cast<unsigned>(percent));
        return "backdrop loss " + w[2] + " %";
    }
    return "backdrop, backdrop save FILE, or backdrop loss PERCENT (0 to 100)";
}

}  // namespace

// The list must not hold the program's name, since its first entry is already read as an option.
// The first fault returns at once with the error set and the options read so far in place. When an
// option with a value is repeated the later one wins: "--port 600 --port 700" gives 700.
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine out;
    Options& o = out.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // This reference stays on the option after value() has moved i on, so error texts name the
        // option and not its value.
        const std::string& a = arguments[i];
        // Takes the next argument whatever it looks like: "--name --busy" sets the name to
        // "--busy". Moving i on makes the loop skip the value. When there is none the error is
        // already set, and the branch that called has only to return.
        auto value = [&](std::string* v) {
            if (i + 1 >= arguments.size()) {
                out.error = a + " needs a value";
                return false;
            }
            *v = arguments[++i];
            return true;
        };
        // Builds on value() and reports two different faults, a missing value and a wrong one. The
        // limit appears in both the test and the message, so the two cannot drift apart.
        auto number = [&](unsigned long max, unsigned long* v) {
            std::string text;
            if (!value(&text)) {
                return false;
            }
            if (!whole_number(text, max, v)) {
                out.error = a + " needs a whole number from 0 to " + std::to_string(max) +
                            ", not \"" + text + "\"";
                return false;
            }
            return true;
        };
        // Shared by the branches below, which read it only after number() has succeeded.
        unsigned long n = 0;
        // This does not end the loop: the arguments after it are still parsed, and an unknown one
        // among them still sets the error.
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--address") {
            if (!value(&o.address)) {
                return out;
            }
        } else if (a == "--port") {
            if (!number(65535, &n)) {
                return out;
            }
            // number() has held n to 65535, so the cast loses nothing. The other casts of n in
            // this chain rest on their limits in the same way, so a limit must not be raised
            // beyond the type of its field.
            o.port = static_cast<std::uint16_t>(n);
        } else if (a == "--remote-port") {
            if (!number(65535, &n)) {
                return out;
            }
            o.remote_port = static_cast<std::uint16_t>(n);
        } else if (a == "--no-broadcast") {
            o.listen_broadcast = false;
        } else if (a == "--name") {
            if (!value(&o.name)) {
                return out;
            }
        } else if (a == "--version-text") {
            if (!value(&o.version_text)) {
                return out;
            }
        } else if (a == "--protocol-version") {
            if (!number(255, &n)) {
                return out;
            }
            o.protocol_version = static_cast<std::uint8_t>(n);
        } else if (a == "--first-generation") {
            o.first_generation = true;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--busy") {
            o.busy = true;
        } else if (a == "--settle-ms") {
            if (!number(60000, &n)) {
                return out;
            }
            o.settle_ms = static_cast<std::uint32_t>(n);
        } else if (a == "--auto-accept-ms") {
            if (!number(60000, &n)) {
                return out;
            }
            o.auto_accept_ms = static_cast<std::uint32_t>(n);
        } else if (a == "--loss-percent") {
            if (!number(100, &n)) {
                return out;
            }
            o.loss_percent = static_cast<unsigned>(n);
        } else if (a == "--backdrop-loss-percent") {
            if (!number(100, &n)) {
                return out;
            }
            o.backdrop.loss_percent = static_cast<unsigned>(n);
        } else if (a == "--backdrop-png") {
            if (!value(&o.backdrop.png_path)) {
                return out;
            }
        } else if (a == "--clock-start-ms") {
            // The whole 32-bit range is allowed, which makes it possible to rehearse the clock's
            // wrap: a start of 4294957296 is 10000 ms short of it.
            if (!number(0xFFFFFFFFul, &n)) {
                return out;
            }
            o.clock_start_ms = static_cast<std::uint32_t>(n);
        } else if (a == "--reply-delay-ms") {
            if (!number(60000, &n)) {
                return out;
            }
            out.reply_delay_ms = static_cast<std::uint32_t>(n);
        } else if (a == "--sample-rate" || a == "--link-sample-data" ||
                   a == "--link-event-filter" || a == "--eye-seed" || a == "--button-schedule") {
            std::string text;
            if (!value(&text)) {
                return out;
            }
            // Turns the option into the command's name: "--link-sample-data" loses its two dashes,
            // then the others become underscores, giving "link_sample_data".
            std::string command = a.substr(2);
            std::replace(command.begin(), command.end(), '-', '_');
            // On the command line the button follows a colon, in the command language a blank:
            // "500:2" becomes "500 2". The values of the other options go through unchanged.
            if (a == "--button-schedule") {
                std::replace(text.begin(), text.end(), ':', ' ');
            }
            std::string why;
            if (!recording_option(command, text, &o.recording, &why)) {
                // The parser knows only the command's name, so the option is put in front as the
                // user typed it.
                out.error = a + ": " + why;
                return out;
            }
        } else if (a == "--eyes") {
            std::string text;
            if (!value(&text)) {
                return out;
            }
            // Compared exactly, so "Both" is refused. "both" leaves active_eye as it was; only a
            // single eye sets it.
            if (text == "both") {
                o.recording.binocular = true;
            } else if (text == "0" || text == "1") {
                o.recording.binocular = false;
                o.recording.active_eye = text == "0" ? 0 : 1;
            } else {
                out.error = "--eyes needs both, 0 or 1, not \"" + text + "\"";
                return out;
            }
        } else if (a == "--data-fault") {
            // KIND:PERCENT[:SEED]
            std::string text;
            if (!value(&text)) {
                return out;
            }
            // In "drop:5:7" the first colon is at 4 and the second at 6. Without a first colon
            // there is no search for a second, as npos + 1 would wrap to 0.
            const std::size_t colon = text.find(':');
            const std::size_t second =
                colon == std::string::npos ? colon : text.find(':', colon + 1);
            // The seed stays 1 when there is no second colon.
            unsigned long percent = 0;
            unsigned long seed = 1;
            // The order matters: the colon is tested before the substr calls that count from it.
            // For "drop:5:7" the percentage is 6 - 4 - 1 = 1 character long, "5", and the seed is
            // "7"; for "drop:5" the percentage runs to the end. An empty piece, as in "drop:" or
            // "drop:5:", fails as a number, and "off:5" is refused because it names no fault.
            // fault_kind may have written its result into the options before a later test fails.
            if (colon == std::string::npos || !fault_kind(text.substr(0, colon), &o.data_fault) ||
                o.data_fault == DataFault::none ||
                !whole_number(
                    text.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                       : second - colon - 1),
                    100, &percent) ||
                (second != std::string::npos &&
                 !whole_number(text.substr(second + 1), 0xFFFFFFFFul, &seed))) {
                out.error =
                    "--data-fault needs drop, duplicate or reorder, a colon and a "
                    "percentage (0 to 100), optionally a colon and a seed, not \"" +
                    text + "\"";
                return out;
            }
            o.data_fault_percent = static_cast<unsigned>(percent);
            o.data_fault_seed = static_cast<std::uint32_t>(seed);
        } else if (a == "--log") {
            if (!value(&out.log_path)) {
                return out;
            }
            // value() accepts an empty argument, so that case has to be caught here.
            if (out.log_path.empty()) {
                out.error = "--log needs a file name, or - for standard error";
                return out;
            }
        } else {
            out.error = "unknown option: " + a;
            return out;
        }
    }
    // The options are checked together after the loop, so their order on the command line does not
    // matter. No earlier error can be overwritten, since each one has already returned. With
    // --help the check is skipped, and unsuitable settings do not stand in the way of the page.
    if (!out.help) {
        out.error = check_options(o);
    }
    return out;
}

// The list of commands comes from command_summary() at each call, between two fixed texts. The
// rest is written by hand: the defaults, limits and console commands named in it do not follow the
// code and have to be changed along with it.
std::string manual_page() {
    // The delimiter MAN is needed because the text holds a closing parenthesis directly before a
    // quotation mark, after "(simulated", which would end a plain raw string. Line breaks and
    // blanks are printed as they stand, so the text begins right after the opening parenthesis to
    // avoid an empty first line.
    return R"MAN(ocutrax-tracker-sim - the simulated Ocutrax eye tracker

SYNOPSIS
  ocutrax-tracker-sim [OPTION]...

DESCRIPTION
  Plays the tracker computer of an Ocutrax eye tracker on the link network, so that experiment
  programs built on libocutrax can be developed and rehearsed without the hardware. It listens
  for display computers on its own address (127.0.0.2, port 589, the library's default tracker
  address) and on the wildcard address for broadcasts, and always answers from its own address.
  It accepts connections, answers tracker polls, time requests, commands and read requests, runs
  the tracker's modes (setup menu, camera image, calibration, validation, drift correction,
  recording, playback, user menu), shows calibration targets, records samples and eye-movement
  events from simulated eyes and streams them in data packets, keeps its data files (which a
  display computer can copy) and keeps every message it receives with its own time. When it is
  ready it prints one line containing "listening" on standard output; lines typed on its
  standard input act as the tracker's operator (see OPERATOR CONSOLE).

  It opens real sockets. Run it only inside a private network namespace, for example
  tests/net/isolated ./build/sim/ocutrax-tracker-sim, and the experiment program in the same one.

OPTIONS
  --address IP            own address, where it listens and answers from (127.0.0.2)
  --port N                tracker port (589)
  --no-broadcast          do not also listen on the wildcard address for broadcasts
  --remote-port N         also answer remote polls on port N, as a display computer would
  --name TEXT             tracker name in control packets, at most 39 characters (OcutraxSim)
  --version-text TEXT     version text of the connection acceptance; begins with OCUTRAX, at
                          most 39 characters ("OCUTRAX 4.2.0 (simulated)")
  --protocol-version N    protocol version in connection acceptances (3; the library needs 3)
  --first-generation      answer as a first-generation tracker (a space at byte 126)
  --silent                receive and log everything, answer nothing
  --busy                  refuse connection requests that ask to be refused when busy
  --settle-ms N           how long a mode change keeps the mode-change flag raised (30)
  --auto-accept-ms N      accept each target after N ms of simulated fixation (0: wait for an
                          accept)
  --reply-delay-ms N      answer commands, read requests, time requests and file blocks N ms
                          late
  --clock-start-ms N      what the tracker's clock reads when it starts (3600000: as if the
                          tracker had been on for an hour; a real tracker's clock is never 0
                          when it records). The clock counts milliseconds in 32 bits and
                          wraps after 49.7 days of tracker time
  --loss-percent N        lose each packet it sends with a chance of N % (a fixed seed, so
                          runs repeat)
  --sample-rate N         samples per second of recordings: 250, 500, 1000 or 2000 (1000)
  --eyes both|0|1         record both eyes, or only eye 0 or eye 1 (both)
  --eye-seed N            seed of the simulated eyes (1); one seed and rate, one path
  --link-sample-data LIST sample groups sent over the link (see RECORDING)
  --link-event-filter LIST
                          event classes sent over the link (see RECORDING)
  --button-schedule MS[:N]
                          while recording, press button N (1) every MS ms, release it half a
                          period later
  --backdrop-png FILE     save each backdrop that arrives whole as a PNG picture in FILE
  --backdrop-loss-percent N
                          lose each bitmap packet on its way in with a chance of N % (a fixed
                          seed), so that the tracker asks for it again
  --data-fault KIND:PERCENT[:SEED]
                          drop, duplicate or reorder PERCENT % of the data packets, chosen by a
                          generator of SEED (1), so runs repeat
  --log FILE              write a readable line for every packet received and sent; - writes
                          to standard error
  --help                  show this page
  SIGINT and SIGTERM stop it cleanly.

CONNECTIONS
  Connect (control 2) is always accepted; another display computer that was connected is told
  with control 144 that its connection has ended. Connect-unless-busy (control 1) is refused with
  control 130 while --busy is set or another display computer is connected. Connect as broadcast
  listener (control 3) is accepted alongside; listeners receive the tracker's notices. Disconnect
  (control 16) is answered with 144 and returns the tracker to idle. Tracker polls (17) are
  answered with 145. Time requests are answered for anyone; commands, read requests and keys only
  for the connected display computer (others get result code 4).

MODES
  1 idle, 2 camera image, 3 setup menu, 4 file transfer, 5-7 user menus 1-3, 9 playback,
  10 recording to the file only, 11 calibration, 12 validation, 13 drift correction,
  14 recording with link data. Every mode change raises the mode-change flag (header byte 3) for
  the settling time and lowers it with a status notice (reply subtype 1) or the first target.

KEY MAP (keys forwarded by the display computer, or typed at the operator console)
  setup menu (3):     C calibrate, V validate, D drift correct at the centre,
                      Enter camera image, Escape leave setup (idle)
  camera image (2):   Enter or Escape back to the setup menu; C, V, D as in the setup menu
  calibration (11), validation (12):
                      Space accept the target, Backspace back one target,
                      Escape abort (result 27) and back to the setup menu
  drift correction (13):
                      Space accept, Escape abort (result 27)
  user menus (5-7):   1 to 9 select (reply 150, value B); 1 also opens the setup menu;
                      Escape idle
  recording (10, 14): Escape operator abort: user menu 1 when lock_record_exit = YES, else idle

TARGETS
  Calibration and validation show 3, 5 or 9 targets (calibration_points) one after another
  (reply 100 with x and y in display coordinates, reply 101 when hidden), the centre first, the
  outer ones at 10 % and 90 % of the display (display_coords, 0 0 1023 767 by default), and end
  with a result (reply 103, code 0 and a text). A target is accepted by accept_target_fixation, a
  forwarded Space, or after the simulated fixation time. Drift correction shows one target at
  drift_correction_targets (the display centre when none was given) and ends the same way.

COMMAND LANGUAGE
  Each command is answered with reply subtype 22 carrying the request's number and a result code
  in value A: 0 accepted, 1 unknown command, 2 malformed arguments, 3 not possible in this mode,
  4 not connected, 5 not simulated; a text says what was wrong.
)MAN" + command_summary() +
           R"MAN(
RECORDING
  start_recording [break] data = a,b,c,d records: a samples and b events (with buttons and
  input) to the data file, c samples and d events over the link (mode 14; mode 10 when c and d
  are 0). It ends with set_idle_mode, a new activity, the display computer's disconnect or the
  operator's abort (Escape, or the console's abort).

  The simulated eyes fixate targets for 150 to 500 ms with a slow drift (up to 0.5 deg/s) and a
  little noise (0.15 pixel on each axis), move between targets 2 to 20 deg apart in saccades
  whose duration follows the main sequence (21 ms + 2.2 ms per degree, 20 to 80 ms; about
  430 deg/s at the peak of a 10 deg saccade), blink about once in 3 s (100 to 200 ms with no
  gaze and pupil 0) and their pupils vary slowly around 1100 area units. Eye 1 looks 6 pixels
  right of eye 0. The display (display_coords) spans 40 degrees across. One seed (eye_seed) and
  rate always give the same samples and events, whenever the recording starts.

  While samples or events go over the link the tracker sends data packets (type 4) to the
  display computer and the broadcast listeners, as soon as samples are due: one packet a sample
  at 250 to 1000 Hz, two samples a packet at 2000 Hz, several items a packet when it is late, at
  most 580 bytes. A data packet carries its number at offset 4 (one more per data packet,
  across recordings and playbacks), the time it was sent at 8, the item area's length at 20,
  extra header bytes at 22 (6 on every 32nd packet, else 0), the packet's last sample at 26
  (offset in the item area) and 28 (length with its item header; 0 without a sample), the
  position prescaler at 30 (10: gaze and resolution are pixels x 10; 1 on a display reaching
  beyond 3200 pixels), the velocity prescaler 10 at 32 (deg/s x 10), 1 at 34, the eye word at
  36 (bit 15 eye 0, bit 14 eye 1) and the rate at 38; the items from 44 plus the extra bytes.

  Items, in time order:
  - sample block start (15: '!' start, 'A' rate x 6553, '0' and 'Q' the prescalers, 0xB4 the
    sample data flags: eye bits and the groups sent, 'K' mode data) and event block start (17:
    '!', 0xB4 event data flags 0x3F, 'U' event type flags: the classes below, eye 0 in bit 14,
    eye 1 in bit 15, 'K', '0', 'Q') first; their ends (16, 18: 'A' end time) last.
    Mode data: bits 8-11 tracking mode 1, bits 4-7 heuristic filter (1 on), bits 0-3 the eyes
    (1 eye 0, 2 eye 1, 3 both).
  - samples, dated in whole ms (at 2000 Hz two share each ms): flags word (bit 0, eye bits 15
    and 14, the groups), a whole 32-bit time (bit 13) for the first and the last (newest)
    sample of a packet and after a step over 255 ms, else an 8-bit step from the sample before
    (in packets of three or more samples: after a late wake, and in playbacks), then the
    groups of link_sample_data: raw (pupil in camera units), ref (angle from the display
    centre, 0.1 deg), gaze (pixels x prescaler), resolution (pixels per degree x prescaler),
    pupil (0 while the eye is closed; gaze, raw and ref are then 0x8000), status (0x0001 eye 0
    missing, 0x0002 eye 1 missing), input, buttons, extra (on every 16th sample: kind byte
    0x13 and three values: the time's low 15 bits, velocity in deg/s x 10, status), skip (skip
    lists on every 12th and 20th sample).
  - eye events per eye (header bit 15 eye 0, bit 14 eye 1): 3/4 blink, 5/6 saccade,
    7/8 fixation, 9 fixation update (every 200 ms of a fixation). All carry '!' start and
    status 0xB4 (a blink's missing-eye bit, else 0); ends and updates 'A' end (and are dated
    by it). Fixation and saccade starts add start gaze, ref ')', pupil '0', velocity '3' and
    resolution '+'; their ends repeat these and add end and average gaze, ref 'I' 'i', pupil
    'Q' 'r', velocity 'S' 's', 0x93 peak velocity and resolution 'K'. Updates carry start, end
    and average gaze, pupil 'r', velocity 's' and 0x93. Gaze goes in whole pixels with '(' 'H'
    'h' on every fourth event, else x 10 with '*' 'J' 'j'; velocities are deg/s x 10.
  - messages received while recording (24: '!' time, '^' count and text), buttons (25: '!',
    'V' the button state word, 'W' the button), input changes (28: '!', 'U' the port).

  Event classes (link_event_filter): fixation, update, saccade, blink, message, button, input.
  Sample groups (link_sample_data): raw, ref, gaze, resolution, pupil, status, input, buttons
  (the default), extra, skip.

BACKDROPS
  start_bitmap_transfer G X Y W H announces a backdrop: a picture of W x H display pixels (grey
  when G is 1) for the operator's screen, placed at X Y of the display. The operator's screen
  (640 x 480) shows the display (display_coords) scaled to fit, so the answer (the command's
  reply text) is "W' H' T F L 0": the region at that scale (at most 1200 pixels a side), the
  rows of it above and below the display (left out), and the levels per channel, 5 in colour
  (125 colours) and 32 in grey. Credits follow in acknowledgements (reply subtype 50, value A):
  16 at once, then one for each bitmap packet (type 6) that arrives. When one is missing it
  asks for the packets again from the first missing one (value -N) and sends nothing else
  until that packet comes (the display computer adds up what it has not read), then gives back
  the credits of those lost or set aside meanwhile. It asks again when the display computer is
  shown to be past the packet, gives a credit after 50 ms without packets, and gives up after
  2 s. When every byte of the code has arrived it reads the picture back (levels to colours)
  and keeps it; stop_bitmap_transfer ends a transfer without one.

PLAYBACK
  start_playback plays the last recording back (mode 9, header byte 18 bit 0x02 set in every
  packet meanwhile): its samples (when it recorded them to the file or the link) and events
  likewise, in data packets of the same form with block starts and ends, one burst of about
  four packets at once and one more for each playback data request (request subtype 61) of the
  display computer; without requests nothing more is sent. After the last packet the flag falls
  and the tracker is idle. abort_playback ends it at once.

DATA FILES
  The tracker keeps its data files in memory. A file holds one line per record, fields
  separated by tabs: "** OCUTRAX DATA FILE", "** TRACKER name version", "** OPENED time",
  "MSG time text" for each message received while it is open, "START time a,b,c,d" and
  "END time" around each recording, "** CLOSED time" (times in ms of the tracker's clock).
  Within a recording: "RATE rate eyes" (0, 1 or 0,1), and when the flags ask for them
  "SMP time x0 y0 pupil0 x1 y1 pupil1" (pixels with one decimal, "." when missing),
  "SFIX eye time", "EFIX eye start end duration x y pupil", "SSACC eye time",
  "ESACC eye start end duration x0 y0 x1 y1 amplitude peak-velocity", "SBLINK eye time",
  "EBLINK eye start end duration", "FUPD eye start end x y pupil",
  "BUTTON time button 1|0 states", "INPUT time value" (durations end - start in ms, positions
  in pixels, amplitudes in degrees, peak velocities in deg/s). A file grows with what it
  records, about 50 bytes a sample.
  The transfer's name block gives the path C:\DATA\NAME. A block request outside a transfer
  is answered with length -1, one past the end of the file with -2.

READ REQUESTS
  Answered with reply subtype 21 (value A 0, or 1 for an unknown name): tracker_name, version,
  mode, display_coords, calibration_points, auto_accept, settle_time, heuristic_filter,
  lock_record_exit, calibrated, validated, recording, data_file, clock, messages,
  sample_rate, binocular_enabled, active_eye, link_sample_data, link_event_filter,
  button_schedule, eye_seed.

STATUS WORDS
  Header word 14: 0x01 data file open, 0x02 recording, 0x04 samples over the link, 0x08 events
  over the link, 0x10 calibrated, 0x20 heuristic filter on, 0x40 record exit locked.
  Header byte 18: 0x02 playing back. Word 16 and byte 19: 0.

OPERATOR CONSOLE (lines on standard input)
  key K           a key at the tracker's keyboard (a character, enter, esc, space, backspace,
                  tab, up, down, left, right, pageup, pagedown, f1-f10, or a key code of two or
                  more digits such as 27 or 0x1B; one digit is that character)
  abort           operator abort of a recording (says so when there is none)
  press N, release N
                  response button N (1 to 15); while recording also a button event
  input N         set the input port (0 to 65535); while recording an input event
  data-fault drop|duplicate|reorder PERCENT [SEED], data-fault off
                  the data packet fault of --data-fault
  sent            how many data packets, samples and events went over the link
  end             end the connection (control 144; says so when none is connected)
  busy on|off, silent on|off
                  the faults of --busy and --silent
  status          mode, connection and the tracker's clock
  backdrop        how the last backdrop transfer went
  backdrop save FILE
                  save the last backdrop that arrived as a PNG picture
  backdrop loss PERCENT
                  the bitmap packet loss of --backdrop-loss-percent
  Each line is answered with one line. The end of standard input leaves the tracker running.
)MAN";
}

// Most branches test the number of words along with the verb, so a known verb in the wrong form,
// such as "key" alone or "abort now", falls through to the list of commands at the end. The verb
// ignores case; key characters and file names keep theirs.
std::string console_line(Simulator& sim, const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    // w[0] is read next, so an empty line has to leave here; its answer is an empty string.
    if (w.empty()) {
        return {};
    }
    const std::string verb = lower(w[0]);
    if (verb == "key" && w.size() == 2) {
        std::uint16_t code = 0;
        // The answer gives the code and not the name, which shows how the name was read: "key f1"
        // answers "key 15104 pressed" (0x3B00), and "key 5" answers with 53.
        if (!key_code(w[1], &code)) {
            return "unknown key: " + w[1];
        }
        sim.operator_key(code);
        return "key " + std::to_string(code) + " pressed";
    }
    if (verb == "abort" && w.size() == 1) {
        // One call both aborts and tells whether there was a recording, so no separate question is
        // asked first that could be out of date by the time of the abort. end_connection below is
        // used in the same way.
        return sim.operator_abort() ? "operator abort" : "not recording: nothing to abort";
    }
    if ((verb == "press" || verb == "release") && w.size() == 2) {
        unsigned long n = 0;
        // whole_number checks only the upper bound, so 0 needs a test of its own.
        if (!whole_number(w[1], 15, &n) || n == 0) {
            return "buttons are numbered 1 to 15";
        }
        if (verb == "press") {
            sim.press_button(static_cast<std::uint8_t>(n));
        } else {
            sim.release_button(static_cast<std::uint8_t>(n));
        }
        // The number is repeated as typed: "press 0x3" presses button 3 and answers "button 0x3
        // pressed".
        return "button " + w[1] + (verb == "press" ? " pressed" : " released");
    }
    if (verb == "end" && w.size() == 1) {
        return sim.end_connection() ? "connection ended" : "no display computer is connected";
    }
    // The on or off test belongs to the condition, so "busy maybe" changes nothing and gets the
    // list of commands.
    if ((verb == "busy" || verb == "silent") && w.size() == 2 &&
        (lower(w[1]) == "on" || lower(w[1]) == "off")) {
        const bool on = lower(w[1]) == "on";
        if (verb == "busy") {
            sim.set_busy(on);
        } else {
            sim.set_silent(on);
        }
        return verb + (on ? " on" : " off");
    }
    if (verb == "input" && w.size() == 2) {
        unsigned long value = 0;
        // Both notations are taken: "input 0x10" sets the port to 16 and answers "input 0x10".
        if (!whole_number(w[1], 0xFFFF, &value)) {
            return "the input port takes 0 to 65535 (or 0x0 to 0xFFFF)";
        }
        sim.set_input(static_cast<std::uint16_t>(value));
        return "input " + w[1];
    }
    if (verb == "data-fault" && (w.size() == 2 || w.size() == 3 || w.size() == 4)) {
        DataFault fault = DataFault::none;
        unsigned long percent = 0;
        unsigned long seed = 1;
        // True only for the two-word form. "data-fault off 5" has three words, so it is not taken
        // as off, and the next test then refuses it because its fault is none.
        const bool off = w.size() == 2 && fault_kind(w[1], &fault) && fault == DataFault::none;
        // The number of words is tested before w[2] is read, and w[3] only when there are four.
        // "data-fault drop" is refused here for want of a percentage. The simulator is called only
        // after the whole line has passed, so a bad line leaves the present fault running.
        if (!off && (w.size() < 3 || !fault_kind(w[1], &fault) || fault == DataFault::none ||
                     !whole_number(w[2], 100, &percent) ||
                     (w.size() == 4 && !whole_number(w[3], 0xFFFFFFFFul, &seed)))) {
            return "data-fault drop|duplicate|reorder PERCENT [SEED], or data-fault off";
        }
        // For off this passes no fault, 0 % and seed 1. A line without a seed uses 1 again, not
        // the seed of the line before.
        sim.set_data_fault(fault, static_cast<unsigned>(percent), static_cast<std::uint32_t>(seed));
        return off ? "data fault off" : "data fault " + lower(w[1]) + " " + w[2] + " %";
    }
    if (verb == "sent" && w.size() == 1) {
        // The counts, not the kept lists: those are bounded, and copying them would hold up
        // the tracker's thread.
        const SentCounts sent = sim.sent_counts();
        return std::to_string(sent.packets) + " data packets, " + std::to_string(sent.samples) +
               " samples, " + std::to_string(sent.events) + " events sent";
    }
    if (verb == "status" && w.size() == 1) {
        // Kept in a variable so that the value tested below is the one that is read; a second call
        // might find the connection gone.
        const auto peer = sim.peer();
        // The mode is shown as its number, and "(changing)" is added while a mode change is still
        // settling.
        return "mode " + std::to_string(static_cast<int>(sim.mode())) +
               (sim.mode_changing() ? " (changing)" : "") + ", " +
               (peer ? "connected to " + *peer : std::string("not connected")) + ", clock " +
               std::to_string(sim.clock_ms()) + " ms";
    }
    // The number of words is not tested here, because backdrop_console knows the forms and has a
    // usage text of its own.
    if (verb == "backdrop") {
        return backdrop_console(sim, w);
    }
    // Reached by an unknown verb and by a known one in a form that no branch takes. The list is
    // kept by hand, so a new command has to be added here too, and it stays on one line because
    // each console line is answered with one.
    return "unknown console command (key K, abort, press N, release N, input N, end, "
           "busy on|off, silent on|off, data-fault KIND PERCENT [SEED], data-fault off, sent, "
           "status, backdrop [save FILE | loss PERCENT])";
}

}  // namespace ocutrax_sim
