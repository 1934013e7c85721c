// The main job against the simulated tracker: starts the simulator, opens the link, finds the
// tracker by a poll, connects, sends a command and a read request, aligns the clocks, exchanges
// node data with it, reads a button pressed on the tracker, sends the stimulus as the backdrop of
// the tracker's operator screen, runs an experiment (setup with calibration and validation,
// three trials after drift corrections, the data file copied home), shows the tracker's camera
// image in the experiment window, and closes the connection, saying at each step what happens.
// Runs inside a private network namespace (scripts/demo does that).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

std::string address_text(const node_address& a) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a.address[0], a.address[1], a.address[2],
                  a.address[3], (a.port[0] << 8) | a.port[1]);
    return text;
}

// The simulator child and the write end of its operator console (its standard input), on which
// the demo types what the tracker's operator would.
struct SimulatorChild {
    pid_t pid = -1;
    int console = -1;
};

SimulatorChild start_simulator(const char* path) {
    int ready[2];
    int console[2];
    if (pipe(ready) != 0) {
        return {};
    }
    if (pipe(console) != 0) {
        close(ready[0]);
        close(ready[1]);
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ready[1], STDOUT_FILENO);
        dup2(console[0], STDIN_FILENO);
        close(ready[0]);
        close(console[1]);
        execl(path, path, static_cast<char*>(nullptr));
        std::perror("cannot start the simulator");
        _exit(127);
    }
    close(ready[1]);
    close(console[0]);
    // A simulator that has gone away makes a console write fail instead of ending the demo.
    signal(SIGPIPE, SIG_IGN);
    // The simulator prints one line when it listens.
    char line[256];
    FILE* out = fdopen(ready[0], "r");
    const bool listening = out != nullptr && std::fgets(line, sizeof line, out) != nullptr &&
                           std::strstr(line, "listening") != nullptr;
    if (!listening) {
        close(console[1]);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return {};
    }
    std::printf("simulator: %s", line);
    return {pid, console[1]};
}

void stop_simulator(const SimulatorChild& simulator) {
    close(simulator.console);
    kill(simulator.pid, SIGTERM);
    waitpid(simulator.pid, nullptr, 0);
}

// Waits up to two seconds for the next key or button event from the tracker and prints it;
// false when none came.
bool print_next_keybutton(const char* what) {
    uint16_t button = 0;
    int16_t state = 0;
    uint32_t time = 0;
    uint16_t code = 0;
    const uint32_t start = current_time();
    while ((code = ocutrax_read_keybutton(&button, &state, nullptr, &time)) == 0 &&
           current_time() - start < 2000) {
        usleep(1000);
    }
    if (code != OCUTRAX_BUTTON_CODE) {
        std::printf("%s: no button event arrived (code 0x%04X)\n", what, code);
        return false;
    }
    // The state is the tracker's event state: 10 pressed, -1 released. The button states word
    // has bit n-1 set while button n is held (0x0004: button 3).
    std::printf(
        "%s: button %u, state %d = %s, at tracker time %u ms; button states 0x%04X (bit n-1 "
        "set while button n is held)\n",
        what, button, state,
        state == 10   ? "pressed"
        : state == -1 ? "released"
                      : "?",
        time, ocutrax_button_states());
    return true;
}

// A response button wired to the tracker: the operator console of the simulator presses and
// releases button 3, and the demo reads both events, the held buttons and the last press.
void show_button_press(int console) {
    if (!type_at_console(console, "press 3")) {
        std::printf("cannot type at the simulator's console\n");
        return;
    }
    if (!print_next_keybutton("button pressed on the tracker")) {
        return;
    }
    uint32_t press_time = 0;
    const uint16_t last = ocutrax_last_button_press(&press_time);
    const uint16_t again = ocutrax_last_button_press(nullptr);
    std::printf("last button press: button %u at %u ms, then %u (each press is reported once)\n",
                last, press_time, again);
    if (!type_at_console(console, "release 3")) {
        std::printf("cannot type at the simulator's console\n");
        return;
    }
    print_next_keybutton("button released on the tracker");
}

// The experiment window: made, adopted, cleared and saved as a picture, as an experiment does
// before it draws its stimuli. Headless by default; a real window with OCUTRAX_DISPLAY=sdl.
void show_experiment_window(const char* picture_path) {
    platform_set_screen_mode(1024, 768, 32, 60.0);
    ocutrax_window window = platform_create_window("Ocutrax demo", 0, 0, 1024, 768, nullptr);
    if (window == nullptr) {
        std::printf("cannot make the experiment window\n");
        return;
    }
    display_information info{};
    const int16_t adopted = init_expt_graphics(window, &info);
    std::printf("experiment window: adopted %d, %dx%d, %d bits, %.1f Hz\n", adopted, info.width,
                info.height, info.bits_per_pixel, static_cast<double>(info.refresh_rate));
    clear_window(window, 0x00C0C0C0);  // light grey, red in the low byte
    wait_for_drawing(window);
    const int16_t saved = platform_save_picture(window, picture_path);
    std::printf("experiment window cleared and saved to %s: %s\n", picture_path,
                saved == 0 ? "done" : "failed");
    close_expt_graphics();
    platform_destroy_window(window);
}

// A stimulus drawn into a bitmap and shown in the experiment window, saved as a PNG file and
// sent to the tracker as the backdrop of its operator screen; the simulator's operator console
// then saves what that screen shows beside it, so the two pictures can be compared. (The
// transfer ends on the break state, which the released experiment window sets, so it runs
// while the window is adopted.)
void show_backdrop(int console, const std::string& directory) {
    ocutrax_window window = platform_create_window("Ocutrax demo", 0, 0, 1024, 768, nullptr);
    ocutrax_bitmap bitmap = make_stimulus();
    if (window == nullptr || bitmap == nullptr || init_expt_graphics(window, nullptr) != 0) {
        std::printf("cannot make the stimulus\n");
        platform_delete_bitmap(bitmap);
        platform_destroy_window(window);
        return;
    }
    platform_draw_bitmap(get_window_dc(), 0, 0, bitmap);

    const std::string stimulus = directory + "/demo-stimulus.png";
    const std::string backdrop = directory + "/demo-backdrop.png";
    std::remove(backdrop.c_str());
    const uint32_t start = current_time();
    const int32_t result = bitmap_save_and_backdrop(bitmap, 0, 0, 0, 0, stimulus.c_str(), nullptr,
                                                    0, 0, 0, OCUTRAX_BACKDROP_MEAN);
    std::printf("stimulus saved to %s and sent as the tracker's backdrop: result %d in %u ms\n",
                stimulus.c_str(), result, current_time() - start);
    close_expt_graphics();
    platform_delete_bitmap(bitmap);
    platform_destroy_window(window);
    if (result != 0 || !type_at_console(console, "backdrop save " + backdrop)) {
        return;
    }
    const uint32_t wait_start = current_time();
    while (access(backdrop.c_str(), R_OK) != 0 && current_time() - wait_start < 2000) {
        usleep(10000);
    }
    std::printf("the tracker's operator screen shows it as %s: %s\n", backdrop.c_str(),
                access(backdrop.c_str(), R_OK) == 0 ? "saved" : "not saved");
}

int run(const SimulatorChild& simulator, const std::string& pictures) {
    // The link alone first, to look for trackers before connecting.
    if (open_ocutrax_connection(-1) != 0) {
        std::printf("cannot open the link system\n");
        return 1;
    }
    node_info self{};
    ocutrax_get_node(0, &self);
    std::printf("link open: this node is \"%s\" at %s\n", self.name,
                address_text(self.address).c_str());

    ocutrax_poll_trackers();
    const uint32_t poll_start = current_time();
    while (ocutrax_poll_responses() == 0 && current_time() - poll_start < 500) {
    }
    std::printf("poll for trackers: %d answer(s) in %u ms\n", ocutrax_poll_responses(),
                current_time() - poll_start);
    for (int16_t i = 1; i <= ocutrax_poll_responses(); ++i) {
        node_info found{};
        ocutrax_get_node(i, &found);
        std::printf("  tracker \"%s\" at %s\n", found.name, address_text(found.address).c_str());
    }

    const uint32_t connect_start = current_time();
    if (open_ocutrax_connection(0) != 0) {
        std::printf("connection failed\n");
        close_ocutrax_connection();
        return 1;
    }
    char version[40] = {};
    const int16_t generation = ocutrax_get_tracker_version(version);
    // ocutrax_get_tracker_version tells the tracker's generation: 2 for a tracker of the second
    // generation or later, whose own version text follows, 1 for a first-generation one.
    std::printf("connected in %u ms: tracker version %d (%s), \"%s\"\n",
                current_time() - connect_start, generation,
                generation == 2   ? "second generation or later; its version text follows"
                : generation == 1 ? "a first-generation tracker"
                                  : "no tracker accepted yet",
                version);

    const int16_t command = eyecmd_printf("screen_pixel_coords = 0 0 1023 767");
    char reply[200] = {};
    ocutrax_last_message(reply);
    std::printf("command \"screen_pixel_coords = 0 0 1023 767\": result %d, \"%s\"\n", command,
                reply);

    ocutrax_read_request("display_coords");
    const uint32_t read_start = current_time();
    int16_t read = 1000;
    while ((read = ocutrax_read_reply(reply)) != 0 && current_time() - read_start < 1000) {
    }
    std::printf("read request \"display_coords\": %s\n", read == 0 ? reply : "no answer");
    // The tracker's clock against the library's, from time requests of the library's own: what
    // a stimulus shown at library time t was at on the clock of the samples.
    ocutrax_clock_estimate clock{};
    const int16_t aligned = ocutrax_align_clocks(16, &clock);
    std::printf(
        "clock alignment: result %d, tracker clock = library clock %+.1f us "
        "(+-%.1f us), shortest round trip %.0f us\n",
        aligned, clock.offset_usec, clock.uncertainty_usec, clock.round_trip_usec);

    node_info tracker{};
    if (ocutrax_poll_responses() > 0) {
        ocutrax_get_node(1, &tracker);
        const char hello[] = "hello from the display computer";
        const int16_t sent = ocutrax_node_send(&tracker.address, hello, sizeof hello);
        std::printf("node data sent to the tracker: result %d\n", sent);
        char answer[OCUTRAX_MAX_NODE_DATA + 1] = {};
        node_address from{};
        int16_t got = 0;
        const uint32_t wait_start = current_time();
        while ((got = ocutrax_node_receive(&from, answer)) == 0 &&
               current_time() - wait_start < 500) {
        }
        if (got > 0) {
            std::printf("node data received from %s: %d bytes, \"%.*s\"\n",
                        address_text(from).c_str(), got, got, answer);
        } else {
            std::printf(
                "no node data came back: the simulated tracker does not answer node data (display "
                "computers exchange it with one another)\n");
        }
    }

    show_button_press(simulator.console);
    show_silent_tracker(simulator.console);
    show_backdrop(simulator.console, pictures);
    run_experiment(simulator.console, pictures);
    show_camera_image(pictures);
    run_gaze_window(3000, pictures + "/demo-gaze-window.png");

    // Offline, the tracker's data file closed, disconnected and the link shut.
    close_ocutrax_connection();
    std::printf("connection closed: ocutrax_is_connected() = %d\n", ocutrax_is_connected());
    return 0;
}

}  // namespace

intptr_t queue_keys(ocutrax_window window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    process_key_messages(window, message, wparam, lparam);
    return 0;
}

bool type_at_console(int console, const std::string& line) {
    const std::string text = line + "\n";
    return write(console, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ocutrax-demo PATH-TO-ocutrax-tracker-sim [PICTURE.png]\n");
        return 2;
    }
    const std::string picture = argc > 2 ? argv[2] : "ocutrax-demo-window.png";
    show_experiment_window(picture.c_str());
    // The demo's other pictures go beside the window's.
    const std::string pictures =
        picture.find('/') == std::string::npos ? "." : picture.substr(0, picture.rfind('/'));
    const SimulatorChild simulator = start_simulator(argv[1]);
    if (simulator.pid < 0) {
        std::printf("the simulated tracker did not start\n");
        return 1;
    }
    const int status = run(simulator, pictures);
    stop_simulator(simulator);
    return status;
}
