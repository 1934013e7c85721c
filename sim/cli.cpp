#include "cli.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "command_language.h"
#include "engine.h"

namespace ocutrax_sim {

namespace {

bool whole_number(const std::string& text, unsigned long max, unsigned long* out) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long value = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    *out = value;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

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
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// A key named at the console: a single character, a name, or a number.
bool key_code(const std::string& name, std::uint16_t* code) {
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
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
        unsigned long f = 0;
        if (whole_number(n.substr(1), 10, &f) && f >= 1) {
            *code = static_cast<std::uint16_t>(0x3B00 + (f - 1) * 0x100);
            return true;
        }
    }
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        *code = static_cast<std::uint16_t>(name[0]);
        return true;
    }
    unsigned long value = 0;
    if (name.size() > 1 && whole_number(name, 0xFFFF, &value)) {
        *code = static_cast<std::uint16_t>(value);
        return true;
    }
    return false;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine out;
    Options& o = out.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= arguments.size()) {
                out.error = a + " needs a value";
                return false;
            }
            *v = arguments[++i];
            return true;
        };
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
        unsigned long n = 0;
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
        } else if (a == "--reply-delay-ms") {
            if (!number(60000, &n)) {
                return out;
            }
            out.reply_delay_ms = static_cast<std::uint32_t>(n);
        } else if (a == "--log") {
            if (!value(&out.log_path)) {
                return out;
            }
            if (out.log_path.empty()) {
                out.error = "--log needs a file name, or - for standard error";
                return out;
            }
        } else {
            out.error = "unknown option: " + a;
            return out;
        }
    }
    if (!out.help) {
        out.error = check_options(o);
    }
    return out;
}

std::string manual_page() {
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
  recording, user menu), shows calibration targets, and keeps every message it receives with its
  own time. When it is ready it prints one line containing "listening" on standard output.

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
  --loss-percent N        lose each packet it sends with a chance of N % (a fixed seed, so
                          runs repeat)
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
DATA FILES
  The tracker keeps its data files in memory. A file holds one line per record, fields
  separated by tabs: "** OCUTRAX DATA FILE", "** TRACKER name version", "** OPENED time",
  "MSG time text" for each message received while it is open, "START time a,b,c,d" and
  "END time" around each recording, "** CLOSED time" (times in ms of the tracker's clock).
  The transfer's name block gives the path C:\DATA\NAME. A block request outside a transfer
  is answered with length -1, one past the end of the file with -2.

READ REQUESTS
  Answered with reply subtype 21 (value A 0, or 1 for an unknown name): tracker_name, version,
  mode, display_coords, calibration_points, auto_accept, settle_time, heuristic_filter,
  lock_record_exit, calibrated, validated, recording, data_file, clock, messages.

STATUS WORDS
  Header word 14: 0x01 data file open, 0x02 recording, 0x04 samples over the link, 0x08 events
  over the link, 0x10 calibrated, 0x20 heuristic filter on, 0x40 record exit locked.
  Header byte 18: 0x02 playing back. Word 16 and byte 19: 0.

OPERATOR CONSOLE (lines on standard input)
  key K           a key at the tracker's keyboard (a character, enter, esc, space, backspace,
                  tab, up, down, left, right, pageup, pagedown, f1-f10, or a number)
  abort           operator abort of a recording
  press N, release N
                  response button N (1 to 15)
  end             end the connection (control 144)
  busy on|off, silent on|off
                  the faults of --busy and --silent
  status          mode and connection
)MAN";
}

std::string console_line(Simulator& sim, const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) {
        return {};
    }
    const std::string verb = lower(w[0]);
    if (verb == "key" && w.size() == 2) {
        std::uint16_t code = 0;
        if (!key_code(w[1], &code)) {
            return "unknown key: " + w[1];
        }
        sim.operator_key(code);
        return "key " + std::to_string(code) + " pressed";
    }
    if (verb == "abort" && w.size() == 1) {
        sim.operator_abort();
        return "operator abort";
    }
    if ((verb == "press" || verb == "release") && w.size() == 2) {
        unsigned long n = 0;
        if (!whole_number(w[1], 15, &n) || n == 0) {
            return "buttons are numbered 1 to 15";
        }
        if (verb == "press") {
            sim.press_button(static_cast<std::uint8_t>(n));
        } else {
            sim.release_button(static_cast<std::uint8_t>(n));
        }
        return "button " + w[1] + (verb == "press" ? " pressed" : " released");
    }
    if (verb == "end" && w.size() == 1) {
        sim.end_connection();
        return "connection ended";
    }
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
    if (verb == "status" && w.size() == 1) {
        const auto peer = sim.peer();
        return "mode " + std::to_string(static_cast<int>(sim.mode())) +
               (sim.mode_changing() ? " (changing)" : "") + ", " +
               (peer ? "connected to " + *peer : std::string("not connected")) + ", clock " +
               std::to_string(sim.clock_ms()) + " ms";
    }
    return "unknown console command (key K, abort, press N, release N, end, busy on|off, "
           "silent on|off, status)";
}

}  // namespace ocutrax_sim
