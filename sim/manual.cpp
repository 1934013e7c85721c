#include "manual.h"

#include "command_line.h"
#include "console.h"
#include "engine.h"
#include "operator_page/operator_page.h"
#include "text_layout.h"

namespace ocutrax_sim {

namespace {

constexpr const char* head = R"(ocutrax-tracker-sim - the simulated Ocutrax eye tracker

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
)";

constexpr const char* status_words = R"(STATUS WORDS
  Header word 14: 0x01 data file open, 0x02 recording, 0x04 samples over the link, 0x08 events
  over the link, 0x10 calibrated, 0x20 heuristic filter on, 0x40 record exit locked.
  Header byte 18: 0x02 playing back. Word 16 and byte 19: 0.
)";

// The generated tables of the README sit between these lines, so that a script can put them
// in and a test can find them.
std::string generated(const std::string& name, const std::string& table) {
    return "<!-- generated " + name + ": ocutrax-tracker-sim --help-markdown -->\n" + table +
           "<!-- end of generated " + name + " -->\n";
}

}  // namespace

std::string manual_page() {
    // The features describe themselves, so an engine (which opens nothing until it starts) is
    // built to ask them.
    const Engine engine{Options{}};
    std::string page = head + options_manual() + "  SIGINT and SIGTERM stop it cleanly.\n";
    for (const std::string_view section : engine.manual_sections()) {
        page += "\n" + std::string(section);
    }
    page += "\nCOMMANDS\n";
    for (const CommandWord& w : engine.routes().command_words()) {
        std::string synopsis = "  " + std::string(w.name);
        if (!w.arguments.empty()) {
            synopsis += " " + std::string(w.arguments);
        }
        page += wrapped(synopsis, w.help, 37);
    }
    std::string names;
    for (const std::string& name : engine.routes().variable_names()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    page +=
        "\nREAD REQUESTS\n" +
        wrapped(
            "",
            "Answered with reply subtype 21 (value A 0, or 1 for an unknown name): " + names + ".",
            2);
    page += std::string("\n") + status_words;
    page += "\n" + std::string(operator_page_manual());
    page += "\nOPERATOR CONSOLE (lines on standard input)\n" + console_manual() +
            "  Each line is answered with one line. The end of standard input leaves the tracker "
            "running.\n";
    return page;
}

std::string readme_tables() {
    return generated("options", options_markdown()) + "\n" +
           generated("console commands", console_markdown());
}

}  // namespace ocutrax_sim
