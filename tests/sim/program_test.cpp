// The simulator as a program: its command line, its operator console, and a run as a child.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli.h"
#include "command_language.h"
#include "disk_file.h"
#include "display_client.h"
#include "network_guard.h"
#include "sim_process.h"

namespace {

using ocutrax_sim::parse_command_line;

// Tests the simulator as a program on three levels. parse_command_line() and manual_page() are
// called as plain functions, console_line() is given lines for a Simulator in this process, and
// the built program is run as a child. Console commands return their answer as text, so those
// tests compare the text and then often ask the simulator whether the state agrees. Child runs are
// judged by exit status, by what they print or send, and by the data file they leave.
TEST(CommandLine, ReadsEveryOption) {
    const auto c = parse_command_line({"--address",
                                       "127.0.0.9",
                                       "--port",
                                       "1589",
                                       "--name",
                                       "Lab B",
                                       "--version-text",
                                       "OCUTRAX 5.0",
                                       "--protocol-version",
                                       "2",
                                       "--first-generation",
                                       "--silent",
                                       "--busy",
                                       "--remote-port",
                                       "4000",
                                       "--settle-ms",
                                       "0",
                                       "--auto-accept-ms",
                                       "700",
                                       "--reply-delay-ms",
                                       "20",
                                       "--no-broadcast",
                                       "--log",
                                       "-",
                                       "--loss-percent",
                                       "5",
                                       "--clock-start-ms",
                                       "0",
                                       "--data-dir",
                                       "runs/today",
                                       "--log-data",

                                       "--gaze-offset",
                                       "0.5,-1.25"});
    // An empty error means the whole line was accepted; only then are the options worth comparing.
    ASSERT_EQ(c.error, "");
    // The pair is split at the comma. 0.5 and -1.25 have exact binary forms, so comparing the
    // doubles for equality is sound here.
    EXPECT_EQ(c.options.gaze_offset.x, 0.5);
    EXPECT_EQ(c.options.gaze_offset.y, -1.25);
    EXPECT_EQ(c.options.address, "127.0.0.9");
    EXPECT_EQ(c.options.port, 1589);
    EXPECT_EQ(c.options.name, "Lab B");
    EXPECT_EQ(c.options.version_text, "OCUTRAX 5.0");
    EXPECT_EQ(c.options.protocol_version, 2);
    EXPECT_TRUE(c.options.first_generation);
    EXPECT_TRUE(c.options.silent);
    EXPECT_TRUE(c.options.busy);
    // This option works the other way round: giving it sets the field to false.
    EXPECT_FALSE(c.options.listen_broadcast);
    EXPECT_EQ(c.options.remote_port, 4000);
    EXPECT_EQ(c.options.settle_ms, 0u);
    EXPECT_EQ(c.options.auto_accept_ms, 700u);
    // The reply delay and the log path are kept beside options, not inside it, so they are not
    // part of what a Simulator is constructed with.
    EXPECT_EQ(c.reply_delay_ms, 20u);
    // A lone "-" is taken as the value of --log and not mistaken for another option.
    EXPECT_EQ(c.log_path, "-");
    EXPECT_EQ(c.options.loss_percent, 5u);
    EXPECT_EQ(c.options.clock_start_ms, 0u);
    EXPECT_EQ(c.options.data_dir, "runs/today");
    EXPECT_TRUE(c.options.log_data);
    // Without --data-dir the files go to a folder of the directory it is started in.
    EXPECT_EQ(parse_command_line({}).options.data_dir, "ocutrax-sim-data");
    EXPECT_TRUE(parse_command_line({"--version"}).version);
}

TEST(CommandLine, ReadsTheRecordingOptions) {
    const auto c = parse_command_line({"--sample-rate",
                                       "2000",
                                       "--eyes",
                                       "1",
                                       "--eye-seed",
                                       "77",
                                       "--eye-profile",
                                       "Reading",
                                       "--link-sample-data",
                                       "gaze,extra",
                                       "--link-event-filter",
                                       "blink,button",
                                       "--button-schedule",
                                       "250:3",
                                       "--data-fault",
                                       "reorder:12:9",
                                       "--camera-fault",
                                       "drop:7",
                                       "--file-fault",
                                       "duplicate:30"});
    ASSERT_EQ(c.error, "");
    const ocutrax_sim::RecordingSettings& r = c.options.recording;
    EXPECT_EQ(r.sample_rate, 2000u);
    // --eyes 1 sets two fields: recording with both eyes goes off and eye 1 becomes the active
    // one.
    EXPECT_FALSE(r.binocular);
    EXPECT_EQ(r.active_eye, 1);
    EXPECT_EQ(r.eye_seed, 77u);
    // The profile was given as "Reading", so the case of the name does not matter.
    EXPECT_EQ(r.eye_profile, ocutrax_sim::EyeProfile::reading);
    // Each named sample group sets one bit; two names give the two bits 0x0400 and 0x0010.
    EXPECT_EQ(r.sample_groups, 0x0410);
    EXPECT_EQ(r.event_classes, ocutrax_sim::event_class::blink | ocutrax_sim::event_class::button);
    // The schedule is PERIOD:BUTTON, so 250:3 means button 3 with a period of 250 ms.
    EXPECT_EQ(r.button_period_ms, 250u);
    EXPECT_EQ(r.scheduled_button, 3);
    // A fault is written KIND:PERCENT:SEED. The seed may be left out and is then 1, as the camera
    // and file faults below show.
    EXPECT_EQ(c.options.data_fault, ocutrax_sim::DataFault::reorder);
    EXPECT_EQ(c.options.data_fault_percent, 12u);
    EXPECT_EQ(c.options.data_fault_seed, 9u);
    EXPECT_EQ(c.options.camera_fault, ocutrax_sim::CameraFault::drop);
    EXPECT_EQ(c.options.camera_fault_percent, 7u);
    EXPECT_EQ(c.options.camera_fault_seed, 1u);
    EXPECT_EQ(c.options.file_fault, ocutrax_sim::FileFault::duplicate);
    EXPECT_EQ(c.options.file_fault_percent, 30u);
    EXPECT_EQ(c.options.file_fault_seed, 1u);
}

TEST(CommandLine, RefusesBadArgumentsWithAReason) {
    // Each entry is wrong in one way. Several lie just past a limit: 256 for a byte, 60001 ms, 101
    // percent. "5x" starts as a number but does not end as one. "nan" compares false with both
    // bounds, so a range check has to be written to refuse it. The kinds of fault differ by
    // target: reorder is valid for data but not for the file, duplicate for the file but not for
    // the camera.
    const std::vector<std::vector<std::string>> bad = {{"--port"},
                                                       {"--port", "70000"},
                                                       {"--port", "-1"},
                                                       {"--port", "5x"},
                                                       {"--protocol-version", "256"},
                                                       {"--frobnicate"},
                                                       {"--log", ""},
                                                       {"--version-text", "v1"},
                                                       {"--address", "localhost"},
                                                       {"--name", std::string(40, 'x')},
                                                       {"--settle-ms", "60001"},
                                                       {"--loss-percent", "101"},
                                                       {"--sample-rate", "600"},
                                                       {"--eyes", "2"},
                                                       {"--eye-profile", "daydreaming"},
                                                       {"--link-sample-data", "gaze,nose"},
                                                       {"--button-schedule", "100:0"},
                                                       {"--data-fault", "drop"},
                                                       {"--data-fault", "shuffle:5"},
                                                       {"--data-fault", "drop:101"},
                                                       {"--file-fault", "reorder:5"},
                                                       {"--file-fault", "off:5"},
                                                       {"--data-dir", ""},

                                                       {"--gaze-offset", "0.5"},
                                                       {"--gaze-offset", "11,0"},
                                                       {"--gaze-offset", "nan,0"},
                                                       {"--gaze-offset", "1,2,3"},
                                                       {"--camera-fault", "duplicate:5"}};
    for (const auto& args : bad) {
        const auto c = parse_command_line(args);
        // Only the reason's presence is checked, not its wording, so messages can be reworded
        // freely.
        EXPECT_NE(c.error, "") << args[0];
    }
    EXPECT_TRUE(parse_command_line({"--help"}).help);
}

TEST(CommandLine, ManualPageNamesEveryOptionAndCommand) {
    const std::string page = ocutrax_sim::manual_page();
    // The list is kept by hand, so an option or command added to the program is covered only once
    // its name is added here too.
    for (const char* word : {"--address",
                             "--port",
                             "--name",
                             "--version-text",
                             "--protocol-version",
                             "--first-generation",
                             "--silent",
                             "--busy",
                             "--remote-port",
                             "--log",
                             "--settle-ms",
                             "--auto-accept-ms",
                             "--reply-delay-ms",
                             "--no-broadcast",
                             "--loss-percent",
                             "--sample-rate",
                             "--eyes",
                             "--eye-seed",
                             "--eye-profile",
                             "--link-sample-data",
                             "--link-event-filter",
                             "--button-schedule",
                             "--data-fault",
                             "--camera-fault",
                             "CAMERA KEYS",
                             "--file-fault",
                             "file-fault",
                             "--clock-start-ms",
                             "--data-dir",
                             "--log-data",
                             "--version",
                             "USING IT",
                             "DATA PACKETS",
                             "FILE TRANSFER",
                             "sample_rate",
                             "binocular_enabled",
                             "active_eye",
                             "link_sample_data",
                             "link_event_filter",
                             "button_schedule",
                             "eye_seed",
                             "eye_profile",
                             "eye-profile",
                             "--gaze-offset",
                             "gaze_offset",
                             "gaze-offset",
                             "calibration_type",
                             "screen_pixel_coords",
                             "HV13",
                             "PLAYBACK",
                             "data-fault",
                             "KEY MAP",
                             "set_idle_mode",
                             "start_drift_correction",
                             "open_data_file",
                             "send_camera_image",
                             "OPERATOR CONSOLE"}) {
        EXPECT_NE(page.find(word), std::string::npos) << word;
    }
}

class Program : public ::testing::Test {
  protected:
    // Runs before each Program test, since these open sockets on fixed addresses. The CommandLine
    // and Console tests open none and use no fixture.
    void SetUp() override { OCUTRAX_REQUIRE_PRIVATE_NETWORK(); }
};

TEST_F(Program, RunsAsAChildAnswersAndStopsOnSigterm) {
    ocutrax_test::SimProcess sim({"--name", "Child", "--settle-ms", "1"});
    // The child has to be listening before the packet goes out: a datagram sent to a port nobody
    // has bound yet is lost, and the wait for its answer would fail for the wrong reason.
    ASSERT_TRUE(sim.listening()) << sim.first_line();
    sim_test::DisplayClient display;
    display.send(sim_test::control_packet(17));
    // The reply to the control packet is 145 bytes long and carries the tracker's name in the 40
    // bytes from offset 26, which shows that --name reached the running program.
    const auto answer = display.expect(99, 145);
    ASSERT_TRUE(answer);
    EXPECT_EQ(sim_test::text_at(answer->bytes, 26, 40), "Child");
    EXPECT_EQ(sim.stop(), 0);  // SIGTERM ends it cleanly
}

// What the program prints when run: its version, and when it cannot bind its address (here one
// this host does not have; port 589 without the right to it is the common case), how to get
// past it.
TEST_F(Program, PrintsItsVersionAndAHintWhenItCannotBind) {
    // Runs the program through the shell and returns what it printed; *status receives the raw
    // wait status, not the exit code, or -1 if the shell could not be started.
    auto output_of = [](const std::string& arguments, int* status) {
        // timeout ends a program that starts listening when it should have exited, and otherwise
        // passes on its exit status. 2>&1 brings error messages into the same pipe, and /dev/null
        // gives the console an immediate end of input.
        const std::string command =
            std::string("timeout 10 ") + OCUTRAX_SIM_PATH + " " + arguments + " 2>&1 </dev/null";
        FILE* out = popen(command.c_str(), "r");
        std::string text;
        char buffer[256];
        // fgets returns at most 255 characters at a time; a longer line comes in several pieces
        // and is joined again. Reading to the end before pclose keeps the child from being stopped
        // by a closed pipe.
        while (out != nullptr && std::fgets(buffer, sizeof buffer, out) != nullptr) {
            text += buffer;
        }
        *status = out != nullptr ? pclose(out) : -1;
        return text;
    };
    int status = 0;
    EXPECT_EQ(output_of("--version", &status).rfind("ocutrax-tracker-sim ", 0), 0u);
    EXPECT_EQ(status, 0);

    const std::string text = output_of("--address 198.51.100.7 --data-dir /nonexistent", &status);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first. Status 1
    // stands for a failed start, 2 for a bad command line, as the next test shows.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(text.find("cannot bind 198.51.100.7:589"), std::string::npos) << text;
    EXPECT_NE(text.find("use --address/--port, or run inside a network namespace as the README "
                        "shows"),
              std::string::npos)
        << text;
}

TEST_F(Program, ABadOptionEndsItWithoutListening) {
    ocutrax_test::SimProcess sim({"--port", "nope"});
    EXPECT_FALSE(sim.listening());
    // The child has ended by itself, so stop() returns the status it left with and not the 0 of a
    // clean stop.
    EXPECT_EQ(sim.stop(), 2);
}

// One simulator takes all the lines, so their order matters: busy is switched on first and has its
// effect only at the very end, when a second display computer tries to connect.
TEST_F(Program, ConsoleDrivesTheOperatorsKeysAndFaults) {
    ocutrax_sim::Options o;
    o.settle_ms = 1;
    ocutrax_sim::Simulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    sim_test::DisplayClient display;
    ASSERT_TRUE(display.connect(2));
    // Busy does not disturb the connection that already exists: the commands sent through display
    // below are still answered.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "busy on"), "busy on");
    // The answer names the key by its code and says when the current mode has no use for it, so an
    // operator can tell an ignored key from an unread line.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "key esc"), "key 27 pressed: it does nothing in idle");
    // 15360 is 0x3C00: a function key has its code in the high byte and zero in the low one,
    // whereas a character key such as c is its plain character code, 99.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "key F2"),
              "key 15360 pressed: it does nothing in idle");
    // The refused button leaves no trace: two lines below the state is 0x0002, which is button 2
    // alone.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "press 16"), "buttons are numbered 1 to 15");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "press 2"), "button 2 pressed");
    EXPECT_EQ(sim.button_states(), 0x0002);
    // The display computer's port is chosen by the system, so only the text before it is looked
    // for.
    EXPECT_NE(ocutrax_sim::console_line(sim, "status").find("connected to 127.0.0.1:"),
              std::string::npos);
    EXPECT_EQ(ocutrax_sim::console_line(sim, "input 0x12"), "input 0x12");
    // The 4 is the seed. It is accepted but not repeated in the answer.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "data-fault drop 30 4"), "data fault drop 30 %");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "data-fault off"), "data fault off");
    // Every kind but off needs a percentage; without one the answer is the usage text, which lists
    // the kinds.
    EXPECT_NE(ocutrax_sim::console_line(sim, "data-fault drop").find("data-fault drop|"),
              std::string::npos);
    EXPECT_EQ(ocutrax_sim::console_line(sim, "camera-fault reorder 50"),
              "camera fault reorder 50 %");
    // The camera has no duplicate fault and the file, below, no reorder fault, the same limits
    // that the command line sets.
    EXPECT_NE(ocutrax_sim::console_line(sim, "camera-fault duplicate 5").find("camera-fault "),
              std::string::npos);
    // Nothing has opened the camera image yet, so this line shows the settings a new simulator
    // starts with and two counts of zero.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "camera"),
              "camera: left eye, pupil threshold 55, CR threshold 235, grey; 0 pictures sent "
              "whole, 0 given up");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "file-fault duplicate 20"),
              "file fault duplicate 20 %");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "file-fault off"), "file fault off");
    EXPECT_NE(ocutrax_sim::console_line(sim, "file-fault reorder 5").find("file-fault drop|"),
              std::string::npos);
    // The name is taken in any case and repeated in lower case. A new profile applies from the
    // next recording on, though recording_settings() shows it at once.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "eye-profile SEARCH"),
              "eye profile search from the next recording");
    EXPECT_EQ(sim.recording_settings().eye_profile, ocutrax_sim::EyeProfile::search);
    EXPECT_EQ(ocutrax_sim::console_line(sim, "eye-profile nap"),
              "eye-profile scene|reading|search|fixation");
    // A refused name must leave the earlier choice in place, not fall back to a default.
    EXPECT_EQ(sim.recording_settings().eye_profile, ocutrax_sim::EyeProfile::search);
    // The answer is rounded to two decimals, while the value itself is stored as given; -0.25 is
    // exact in binary and can be compared directly.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "gaze-offset 0.5 -0.25"),
              "the measured gaze lies 0.50 -0.25 deg off where the eyes look");
    EXPECT_EQ(sim.gaze_offset().y, -0.25);
    EXPECT_EQ(ocutrax_sim::console_line(sim, "gaze-offset 12 0"),
              "gaze-offset DX DY, degrees from -10 to 10");
    // The refused 12 changed nothing: x still has the 0.5 set before.
    EXPECT_EQ(sim.gaze_offset().x, 0.5);
    EXPECT_EQ(ocutrax_sim::console_line(sim, "sent"), "0 data packets, 0 samples, 0 events sent");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "abort"), "not recording: nothing to abort");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "menu 2"), "no user menu is shown (idle)");
    // The number is checked before the mode. No menu is shown here either, yet menu 0 is answered
    // with the range and not with "no user menu is shown".
    EXPECT_EQ(ocutrax_sim::console_line(sim, "menu 0"), "menu selections are numbered 1 to 9");
    ASSERT_TRUE(display.command("display_user_menu 1"));
    // The command is answered while the change of mode may still be settling, and a selection
    // counts only when the menu is up, so the test waits for it.
    ASSERT_TRUE(sim.wait_for_mode(ocutrax_sim::Mode::user_menu_1, std::chrono::milliseconds(1000)));
    EXPECT_EQ(ocutrax_sim::console_line(sim, "menu 2"), "selection 2 chosen");
    // The console's selection travels the same way as a key's: it reaches the display computer as
    // reply 150 with the number in b.
    EXPECT_EQ(display.reply(150)->b, 2);
    EXPECT_EQ(ocutrax_sim::console_line(sim, "end"), "connection ended");
    EXPECT_FALSE(sim.connected());
    // The first end dropped the connection, so a second has nothing to act on and says so.
    EXPECT_EQ(ocutrax_sim::console_line(sim, "end"), "no display computer is connected");
    EXPECT_NE(ocutrax_sim::console_line(sim, "dance").find("unknown console command"),
              std::string::npos);
    sim_test::DisplayClient other;
    // A new client is needed to see the busy state, because it shows in the answer to a connection
    // request. The switch also outlasted the end of the first connection.
    const auto answer = other.connect(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[20], 130);  // busy, as the console said
}

TEST_F(Program, ConsoleNamesTheModeListsMessagesAndShowsTheDataFile) {
    ocutrax_sim::Options o;
    o.settle_ms = 1;
    ocutrax_sim::Simulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    using ocutrax_sim::console_line;
    sim_test::DisplayClient display;
    ASSERT_TRUE(display.connect(2));
    // The folder is named before any file exists, so an operator can find out beforehand where
    // recordings will go.
    EXPECT_EQ(console_line(sim, "file"), "no data file yet; data files go to " + sim.data_dir());
    EXPECT_EQ(console_line(sim, "messages"), "no messages received");
    EXPECT_EQ(display.command("setup_menu_mode")->a, 0);
    // Only the start is compared, up to the mode's number, because what follows in the status line
    // is not fixed.
    EXPECT_EQ(console_line(sim, "status").rfind("setup menu (mode 3", 0), 0u)
        << console_line(sim, "status");
    // A key the mode acts on says nothing more; C starts a calibration.
    EXPECT_EQ(console_line(sim, "key c"), "key 99 pressed");
    // No wait is needed: console_line() has carried the key out by the time it returns, so the
    // mode already reads calibration.
    EXPECT_EQ(sim.mode(), ocutrax_sim::Mode::calibration);
    EXPECT_EQ(console_line(sim, "key esc"), "key 27 pressed");
    // Escape leads from the calibration back to the setup menu, so a command takes the tracker to
    // idle before the file is opened.
    EXPECT_EQ(display.command("set_idle_mode")->a, 0);

    EXPECT_EQ(display.command("open_data_file 'console.trk'")->a, 0);
    // Twelve messages, so that asking for 3 has to pick the newest, 10 to 12, and leave older ones
    // out.
    for (int i = 1; i <= 12; ++i) {
        display.send(sim_test::message_packet(static_cast<std::uint32_t>(i),
                                              "TRIALID " + std::to_string(i)));
    }
    ASSERT_TRUE(display.time_request());  // every message has been taken in
    const std::string listed = console_line(sim, "messages 3");
    EXPECT_EQ(listed.rfind("the last 3 messages received", 0), 0u) << listed;
    // A heading and three messages make four lines but three line breaks, since the last line has
    // none.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 3);
    EXPECT_NE(listed.find("  TRIALID 10\n"), std::string::npos) << listed;
    // "TRIALID 12" is 10 characters long, so this compares the very end and shows that the newest
    // message comes last.
    EXPECT_EQ(listed.substr(listed.size() - 10), "TRIALID 12");
    EXPECT_NE(console_line(sim, "status").find("data file console.trk open"), std::string::npos);

    // The open file's last lines, as written so far (the buffer goes to disk for it).
    const std::string shown = console_line(sim, "file 2");
    // messages() counts from 0, so [10] and [11] are the messages 11 and 12. Their times are read
    // back from the simulator because they depend on when each packet arrived.
    EXPECT_EQ(shown, "data file console.trk (open) in " + sim.data_dir() +
                         ", its last 2 lines:\n  MSG\t" +
                         std::to_string(sim.messages()[10].time_ms) + "\tTRIALID 11\n  MSG\t" +
                         std::to_string(sim.messages()[11].time_ms) + "\tTRIALID 12");
    // The number is checked at both ends and for being a number at all; a refused one is answered
    // with the usage and its range.
    EXPECT_EQ(console_line(sim, "file 0"), "file [N], N from 1 to 1000");
    EXPECT_EQ(console_line(sim, "messages lots"), "messages [N], N from 1 to 1000");
}

TEST(Console, HelpListsTheTableAnEmptyLineDoesNothingAndQuitAsksTheProgramToEnd) {
    ocutrax_sim::Simulator sim;  // not started: these lines never reach the tracker
    using ocutrax_sim::console_line;
    // The number of arguments is checked first: too few or too many give the usage line. With the
    // right number but a bad value, as in "busy maybe", the answer is the command's own list of
    // values.
    EXPECT_EQ(console_line(sim, "press"), "usage: press N");
    EXPECT_EQ(console_line(sim, "status now"), "usage: status");
    EXPECT_EQ(console_line(sim, "busy maybe"), "busy on|off");
    EXPECT_EQ(console_line(sim, "   "), "");
    EXPECT_EQ(console_line(sim, ""), "");
    EXPECT_EQ(console_line(sim, "dance"),
              "unknown console command: dance (help lists the commands)");
    const std::string help = console_line(sim, "help");
    // Goes through the command table itself, so a new command is checked without a change here.
    // The line break and two spaces before the name make sure that it opens a line of the help and
    // is not just mentioned in one.
    for (const ocutrax_sim::ConsoleCommand& c : ocutrax_sim::console_commands()) {
        EXPECT_NE(help.find("\n  " + std::string(c.name)), std::string::npos) << c.name;
    }
    // quit only sets a flag that the program asks for; console_line() does not end anything
    // itself, which is why the test can go on and read it.
    EXPECT_FALSE(sim.quit_requested());
    EXPECT_EQ(console_line(sim, "quit"), "quitting");
    EXPECT_TRUE(sim.quit_requested());
}

// The program reads its console from standard input: help answers there, quit ends it cleanly
// and closes the data file it had open.
TEST_F(Program, QuitOnTheConsoleEndsTheProgram) {
    // mkdtemp writes the generated name over the six X's, so the pattern has to be an array that
    // can be changed and not a pointer to a literal.
    char pattern[] = "/tmp/ocutrax-console-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // popen connects one direction only. It is used here for the console's input, so the program's
    // output goes to a file that is read after the end.
    const std::string command = std::string("timeout 10 ") + OCUTRAX_SIM_PATH + " --data-dir " +
                                dir + "/data > " + dir + "/out.txt";
    FILE* console = popen(command.c_str(), "w");
    ASSERT_NE(console, nullptr);
    {
        // The block limits the client's life: its socket is closed before quit is sent, while the
        // data file it had opened stays open in the tracker.
        sim_test::DisplayClient display;
        std::optional<ocutrax_test::Datagram> answer;
        // popen returns before the program is ready, and requests sent until then are lost, so
        // connecting is tried up to 50 times.
        for (int i = 0; i < 50 && !answer; ++i) {
            answer = display.connect(2);  // once it listens
        }
        ASSERT_TRUE(answer);
        ASSERT_TRUE(display.reply(1));
        // The file is deliberately not closed by a command; the check of its last line below
        // depends on quit doing that.
        EXPECT_EQ(display.command("open_data_file 'q.trk'")->a, 0);
    }
    // The empty line between the two commands has to pass without an answer and without ending the
    // console.
    std::fputs("help\n\nquit\n", console);
    std::fflush(console);
    // pclose closes the program's input and waits for its end, so from here on the output file and
    // the data file are complete. A program that ignored quit and kept running would be ended by
    // timeout and give a status other than 0.
    const int status = pclose(console);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream out(dir + "/out.txt");
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration; the empty braces make the end iterator.
    const std::string printed((std::istreambuf_iterator<char>(out)), {});
    // Neither address nor port was given, so this also pins the defaults, the same ones
    // display.connect() relied on above.
    EXPECT_NE(printed.find("listening on 127.0.0.2:589"), std::string::npos) << printed;
    EXPECT_NE(printed.find("data files go to " + dir + "/data"), std::string::npos) << printed;
    EXPECT_NE(printed.find("console commands:\n  key K"), std::string::npos) << printed;
    EXPECT_NE(printed.find("quitting\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("stopped"), std::string::npos) << printed;
    const auto lines = ocutrax_sim::last_lines(dir + "/data/q.trk", 1);
    // last_lines() may return fewer lines than asked for, for instance from an empty file, so the
    // count is asserted before the first is used.
    ASSERT_EQ(lines.size(), 1u);
    // The closing line is the last in the file, so nothing was written after it and the buffered
    // text before it reached the disk.
    EXPECT_EQ(lines[0].rfind("** CLOSED ", 0), 0u) << lines[0];
    std::filesystem::remove_all(dir);
}

}  // namespace
