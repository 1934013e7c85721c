/*
 * Builds the whole --help page and the README's generated tables as plain strings, afresh on each
 * call and with nothing kept between calls. The page is appended strictly in printing order: fixed
 * text first, then tables and sections asked of other modules and of a temporary engine, then the
 * status words. A command, variable or section that an engine registers therefore appears here
 * without an edit, while the fixed texts have to be kept in step by hand.
 */
#include "manual.h"

#include "command_line.h"
#include "console.h"
#include "engine.h"
#include "operator_page/operator_page.h"
#include "text_layout.h"

namespace ocutrax_sim {

namespace {

// Printed exactly as it stands, so line breaks and indents here are the page's own. It ends with
// the OPTIONS heading because options_manual() is appended directly below it. The port, rates and
// button range in it are plain text: a default changed elsewhere does not reach them.
constexpr const char* head = R"(ocutrax-tracker-sim - the simulated Ocutrax eye tracker

SYNOPSIS
  ocutrax-tracker-sim [OPTION]...

DESCRIPTION
  Plays the tracker computer of an Ocutrax eye tracker on the link network, so that experiment
  programs built on libocutrax can be developed and rehearsed without the hardware: it
  connects, takes commands, calibrates, records samples and eye-movement events from simulated
  eyes, writes its data files and plays recordings back as the tracker would. Lines typed on
  its standard input act as the tracker's operator.

USING IT
  Run it. It opens real sockets, so run it inside a private network namespace, with the
  experiment program in the same one:
    tests/net/isolated sh -c 'ocutrax-tracker-sim & sleep 0.2; ./my_experiment; kill $!'
  It listens where the library looks for a tracker (127.0.0.2, port 589; --address and --port
  change it), so the program needs no settings, and on the wildcard address for broadcasts; it
  always answers from its own address. When it is ready it prints one line containing
  "listening" and where its data files go. Type help on its standard input for the operator
  console.

  Record. The experiment program opens a data file and starts a recording (open_data_file
  'run1.trk', start_recording, or the library's calls that send them): the simulated eyes
  fixate, make saccades and blink at --sample-rate (1000 a second by default; 250, 500 or
  2000), one eye or both (--eyes), and their samples and events go over the link and into the
  file until set_idle_mode or the operator's abort (the console's abort, or key esc).

  Calibrate. The program opens the setup menu; type key c (calibrate), key v (validate) or
  key d (drift correction), then key space to accept each target, or start the simulator with
  --auto-accept-ms 700 to have each target accepted after 700 ms.

  Press a button. Type press 1 and release 1 (buttons 1 to 15), or start it with
  --button-schedule 500 for a press every 500 ms of a recording; input 0x12 sets the input
  port. The display computer gets each as a key-button packet, and during a recording as an
  event in the data and a line of the data file.

  Fault the link. --loss-percent 5 loses 5 % of everything it sends, --data-fault drop:10
  (duplicate:10, reorder:10) a share of the data packets only, --reply-delay-ms 1500 answers
  late, --silent answers nothing and --busy refuses connections that ask to be refused. While
  it runs the console does the same: silent on, busy on, data-fault drop 10, and end ends the
  connection.

  Find the data files. They are in ocutrax-sim-data under the directory it was started in
  (--data-dir names another), written as they are recorded: open one while it grows, or type
  file for its last lines. The program copies a closed one home with the file transfer.

  Watch it. --log - prints every packet it receives and sends on standard error, --log-data
  also every sample and event of the data packets; the console's status names the mode, sent
  counts the data, messages lists the messages received.

  Stop it. quit on the console, Ctrl-C or SIGTERM: a recording ends and the data file is
  closed whole. The end of standard input leaves it running.

OPTIONS
)";

// The bits add up: a data file open while recording with samples over the link gives 0x01 + 0x02 +
// 0x04 = 0x07 in word 14.
constexpr const char* status_words = R"(STATUS WORDS
  Header word 14: 0x01 data file open, 0x02 recording, 0x04 samples over the link, 0x08 events
  over the link, 0x10 calibrated, 0x20 heuristic filter on, 0x40 record exit locked.
  Header byte 18: 0x02 playing back. Word 16 and byte 19: 0.
)";

// The generated tables of the README sit between these lines, so that a script can put them
// in and a test can find them.
std::string generated(const std::string& name, const std::string& table) {
    // Both markers carry the same name, so that a script can pair them. The table must end with a
    // newline, because the closing marker is appended straight after it.
    return "<!-- generated " + name + ": ocutrax-tracker-sim --help-markdown -->\n" + table +
           "<!-- end of generated " + name + " -->\n";
}

}  // namespace

std::string manual_page() {
    // The features describe themselves, so an engine (which opens nothing until it starts) is
    // built to ask them.
    const Engine engine{Options{}};
    // head is a bare pointer, so this addition relies on options_manual() giving a std::string.
    std::string page = head + options_manual();
    page += "\nOPERATOR CONSOLE (lines on standard input)\n" + console_manual() +
            "  Each line is answered at once; an empty line does nothing.\n";
    // The view is copied into a std::string first, since a string and a string_view cannot be
    // joined with + here; the sections below do the same.
    page += "\n" + std::string(operator_page_manual());
    // The sections are views, copied into the page while the engine that supplied them is still
    // alive.
    for (const std::string_view section : engine.manual_sections()) {
        page += "\n" + std::string(section);
    }
    page += "\nCOMMANDS\n";
    for (const CommandWord& w : engine.routes().command_words()) {
        std::string synopsis = "  " + std::string(w.name);
        // A command without arguments gets no trailing space after its name.
        if (!w.arguments.empty()) {
            synopsis += " " + std::string(w.arguments);
        }
        page += wrapped(synopsis, w.help, 37);
    }
    std::string names;
    // The separator goes before each name but the first: names a, b and c give "a, b, c".
    for (const std::string& name : engine.routes().variable_names()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    page +=
        "\nREAD REQUESTS\n" +
        wrapped(
            "",
            "Answered with reply subtype 21 (value A 0, or 1 for an unknown name): " + names + ".",
            2);
    // What goes over the wire, last: a lab programmer seldom needs it.
    for (const std::string_view section : engine.manual_sections(true)) {
        page += "\n" + std::string(section);
    }
    // One side of the first + has to be a std::string: "\n" + status_words would add two pointers
    // and not compile.
    page += std::string("\n") + status_words;
    return page;
}

// Needs no engine, as both tables come from free functions. Each block ends with a newline, so the
// extra one leaves a blank line between them.
std::string readme_tables() {
    return generated("options", options_markdown()) + "\n" +
           generated("console commands", console_markdown());
}

}  // namespace ocutrax_sim
