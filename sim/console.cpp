#include "console.h"

#include <algorithm>
#include <cctype>

#include "command_language.h"
#include "settings.h"
#include "text_layout.h"

namespace ocutrax_sim {

namespace {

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
        if (unsigned_number(n.substr(1), 10, &f) && f >= 1) {
            *code = static_cast<std::uint16_t>(0x3B00 + (f - 1) * 0x100);
            return true;
        }
    }
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        *code = static_cast<std::uint16_t>(name[0]);
        return true;
    }
    unsigned long value = 0;
    if (name.size() > 1 && unsigned_number(name, 0xFFFF, &value)) {
        *code = static_cast<std::uint16_t>(value);
        return true;
    }
    return false;
}

using Words = std::vector<std::string>;

std::string key(Simulator& sim, const Words& w) {
    std::uint16_t code = 0;
    if (!key_code(w[0], &code)) {
        return "unknown key: " + w[0];
    }
    sim.operator_key(code);
    return "key " + std::to_string(code) + " pressed";
}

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
    return "input " + w[0];
}

// A fault set from the console as KIND PERCENT [SEED], or KIND off: set(kind, percent, seed),
// then what was done, or how the command is written.
template <typename Kind, typename Set>
std::string fault_command(const Words& w, bool (*kind_of)(std::string_view, Kind*),
                          const std::string& name, const std::string& usage, Set set) {
    Kind fault = Kind::none;
    unsigned long percent = 0;
    unsigned long seed = 1;
    const bool off = w.size() == 1 && kind_of(w[0], &fault) && fault == Kind::none;
    if (!off && (w.size() < 2 || !kind_of(w[0], &fault) || fault == Kind::none ||
                 !unsigned_number(w[1], 100, &percent) ||
                 (w.size() == 3 && !unsigned_number(w[2], 0xFFFFFFFFul, &seed)))) {
        return usage;
    }
    set(fault, static_cast<unsigned>(percent), static_cast<std::uint32_t>(seed));
    return off ? name + " off" : name + " " + lower(w[0]) + " " + w[1] + " %";
}

std::string data_fault(Simulator& sim, const Words& w) {
    return fault_command(
        w, data_fault_kind, "data fault",
        "data-fault drop|duplicate|reorder PERCENT [SEED], or data-fault off",
        [&](DataFault f, unsigned p, std::uint32_t s) { sim.set_data_fault(f, p, s); });
}

std::string file_fault(Simulator& sim, const Words& w) {
    return fault_command(
        w, file_fault_kind, "file fault",
        "file-fault drop|duplicate PERCENT [SEED], or file-fault off",
        [&](FileFault f, unsigned p, std::uint32_t s) { sim.set_file_fault(f, p, s); });
}

std::string eye_profile(Simulator& sim, const Words& w) {
    const std::optional<EyeProfile> profile = eye_profile_named(w[0]);
    if (!profile) {
        return "eye-profile scene|reading|search|fixation";
    }
    sim.set_eye_profile(*profile);
    return std::string("eye profile ") + eye_profile_name(*profile) + " from the next recording";
}

std::string sent(Simulator& sim, const Words&) {
    // The counts, not the kept lists: those are bounded, and copying them would hold up the
    // tracker's thread.
    const SentCounts counts = sim.sent_counts();
    return std::to_string(counts.packets) + " data packets, " + std::to_string(counts.samples) +
           " samples, " + std::to_string(counts.events) + " events sent";
}

std::string status(Simulator& sim, const Words&) {
    const auto peer = sim.peer();
    return "mode " + std::to_string(static_cast<int>(sim.mode())) +
           (sim.mode_changing() ? " (changing)" : "") + ", " +
           (peer ? "connected to " + *peer : std::string("not connected")) + ", clock " +
           std::to_string(sim.clock_ms()) + " ms";
}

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
    {"file-fault", "drop|duplicate PERCENT [SEED] | off",
     "the file packet fault of --file-fault; off ends it", 1, 3, file_fault},
    {"eye-profile", "scene|reading|search|fixation",
     "the simulated subject's task (--eye-profile) from the next recording on", 1, 1, eye_profile},
    {"sent", "",
     "how many data packets, samples and events have gone over the link since it started", 0, 0,
     sent},
    {"status", "", "mode, connection and the tracker's clock", 0, 0, status},
};

std::string usage(const ConsoleCommand& c) {
    return c.arguments.empty() ? std::string(c.name)
                               : std::string(c.name) + " " + std::string(c.arguments);
}

}  // namespace

std::span<const ConsoleCommand> console_commands() {
    return commands;
}

std::string console_line(Simulator& sim, const std::string& line) {
    const Words w = words_of(line);
    if (w.empty()) {
        return {};
    }
    const std::string verb = lower(w[0]);
    for (const ConsoleCommand& c : commands) {
        if (verb != c.name) {
            continue;
        }
        const Words arguments(w.begin() + 1, w.end());
        if (arguments.size() < c.min_arguments || arguments.size() > c.max_arguments) {
            return "usage: " + usage(c);
        }
        return c.run(sim, arguments);
    }
    std::string known;
    for (const ConsoleCommand& c : commands) {
        known += (known.empty() ? "" : ", ") + usage(c);
    }
    return "unknown console command (" + known + ")";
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
        out += "| `" + markdown_cell(usage(c)) + "` | " + markdown_cell(c.help) + " |\n";
    }
    return out;
}

}  // namespace ocutrax_sim
