// The demo's experiment, as a lab's first one runs: the tracker's data file opened; the setup,
// in which the tracker's operator (the demo typing at the simulator's console) calibrates and
// validates while the library draws each target in the experiment window and plays its sounds;
// then three short trials, each after a drift correction, recording while the stimulus is shown,
// with messages that mark what the screen shows; at the end the data file closed and copied
// home. It prints each result's text, a picture of the first calibration target, and a summary
// of each trial.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

constexpr int16_t centre_x = 512;
constexpr int16_t centre_y = 384;
constexpr int trials = 3;
constexpr uint32_t trial_ms = 1500;

// The tracker's mode numbers the operator waits for.
constexpr int16_t setup_menu = 3;
constexpr int16_t calibration = 11;
constexpr int16_t validation = 12;

// Where the sounds went: the sdl backend plays them, the headless one (no display) records them.
// OCUTRAX_DISPLAY chooses, and "auto" (or nothing) takes sdl when a display is named.
const char* where_sounds_go() {
    const char* chosen = std::getenv("OCUTRAX_DISPLAY");
    const bool automatic = chosen == nullptr || std::strcmp(chosen, "auto") == 0;
    const bool display_named = std::getenv("DISPLAY") != nullptr ||
                               std::getenv("WAYLAND_DISPLAY") != nullptr ||
                               std::getenv("SDL_VIDEODRIVER") != nullptr;
    const bool sdl =
        (chosen != nullptr && std::strcmp(chosen, "sdl") == 0) || (automatic && display_named);
    return sdl ? "played on the audio device"
               : "recorded by the headless backend, as nobody is there to hear it";
}

// What the calibration display's sound hook sees: each target and each result, as the subject
// hears them. It plays nothing itself (0: the library plays the sound).
struct Heard {
    ocutrax_window window = nullptr;
    std::string target_picture;
    int targets = 0;
    int results = 0;
    std::string last_text;
    bool print_results = true;
};
Heard heard;

int16_t hear(int16_t* code) {
    if (*code == OCUTRAX_SOUND_CAL_TARGET || *code == OCUTRAX_SOUND_DRIFT_TARGET) {
        ++heard.targets;
        if (heard.targets == 1 && !heard.target_picture.empty()) {
            // The first target is on the screen now: the library draws, then sounds.
            wait_for_drawing(heard.window);
            std::printf(
                "  the first calibration target saved to %s: %s\n", heard.target_picture.c_str(),
                platform_save_picture(heard.window, heard.target_picture.c_str()) == 0 ? "done"
                                                                                       : "failed");
        }
        return 0;
    }
    char text[100] = {};
    ocutrax_cal_message(text);
    // A run's result sounds when it comes and again when the run ends: printed once.
    if (heard.last_text != text) {
        heard.last_text = text;
        ++heard.results;
        if (heard.print_results) {
            std::printf("  result: \"%s\"\n", text);
        }
    }
    return 0;
}

// Waits up to 30 s for the tracker's mode (and for it to hold for a moment, so that the
// library's loop has seen it too); false when it never came.
bool wait_for_mode(int16_t mode) {
    const uint32_t start = current_time();
    uint32_t since = 0;
    bool holding = false;
    while (current_time() - start < 30000) {
        if (ocutrax_tracker_mode() == mode) {
            if (!holding) {
                holding = true;
                since = current_time();
            }
            if (current_time() - since >= 300) {
                return true;
            }
        } else {
            holding = false;
        }
        usleep(2000);
    }
    return false;
}

// The tracker's operator during setup, at the simulator's console: a calibration, a validation,
// then Escape, which takes the tracker out of setup and so ends the library's setup loop.
void operate_setup(int console, std::atomic<bool>* failed) {
    struct Step {
        int16_t wait_for;
        const char* typed;
    };
    const Step steps[] = {{setup_menu, "key c"},
                          {calibration, nullptr},
                          {setup_menu, "key v"},
                          {validation, nullptr},
                          {setup_menu, "key esc"}};
    for (const Step& step : steps) {
        if (!wait_for_mode(step.wait_for) ||
            (step.typed != nullptr && !type_at_console(console, step.typed))) {
            failed->store(true);
            exit_calibration();  // the setup loop ends instead of waiting on
            return;
        }
    }
}

struct TrialSummary {
    unsigned long samples = 0;
    unsigned long fixations = 0;
    unsigned long saccades = 0;
    unsigned long blinks = 0;
    unsigned long loss_reports = 0;
};

// Counts what is queued: every sample, and the eye movements of the first eye (each eye reports
// its own).
void take_items(TrialSummary& s) {
    union {
        sample_record sample;
        event_record event;
        unsigned char bytes[268];
    } item;
    int16_t type = 0;
    while ((type = ocutrax_get_next_data(&item)) != 0) {
        s.samples += type == OCUTRAX_SAMPLE_TYPE;
        s.loss_reports += type == OCUTRAX_LOST_DATA_EVENT;
        if (type >= OCUTRAX_START_PARSE && type <= OCUTRAX_BREAK_PARSE && item.event.eye == 0) {
            s.fixations += type == OCUTRAX_END_FIXATION;
            s.saccades += type == OCUTRAX_END_SACCADE;
            s.blinks += type == OCUTRAX_END_BLINK;
        }
    }
}

// One trial: a drift correction at the centre (repeated after an Escape, which leads through
// setup), then the stimulus recorded for a second and a half.
bool run_trial(int trial, ocutrax_window window, ocutrax_bitmap stimulus) {
    int16_t drift = 0;
    do {
        drift = do_drift_correct(centre_x, centre_y, 1, 1);
    } while (drift == 27);
    char text[100] = {};
    ocutrax_cal_message(text);
    std::printf("trial %d: drift correction %d (%s)\n", trial, drift, text);

    // Each trial its own simulated subject's scan path (the simulator's eyes repeat for a seed).
    eyecmd_printf("eye_seed = %d", trial);
    eyemsg_printf("TRIALID %d", trial);
    const int16_t started = start_recording(1, 1, 1, 1);
    if (started != 0) {
        std::printf("trial %d: recording did not start: %d\n", trial, started);
        return false;
    }
    platform_draw_bitmap(get_window_dc(), 0, 0, stimulus);
    wait_for_drawing(window);
    eyemsg_printf("STIMULUS_ON");
    TrialSummary summary;
    int16_t status = 0;
    const uint32_t start = current_time();
    while (current_time() - start < trial_ms && (status = check_recording()) == 0) {
        take_items(summary);
        pump_delay(1);
    }
    clear_window(window, 0x00808080);
    wait_for_drawing(window);
    eyemsg_printf("STIMULUS_OFF");
    eyemsg_printf("TRIAL_RESULT %d", status);
    stop_recording();
    take_items(summary);  // what the tracker sent up to its stop
    std::printf(
        "trial %d: %lu samples; eye 0: %lu fixations, %lu saccades, %lu blinks; %lu loss "
        "reports%s\n",
        trial, summary.samples, summary.fixations, summary.saccades, summary.blinks,
        summary.loss_reports, status == 0 ? "" : "; the operator ended it");
    return status == 0;
}

}  // namespace

void run_experiment(int console, const std::string& pictures) {
    platform_set_screen_mode(1024, 768, 32, 60.0);
    ocutrax_window window =
        platform_create_window("Ocutrax experiment", 0, 0, 1024, 768, queue_keys);
    ocutrax_bitmap stimulus = make_stimulus();
    if (window == nullptr || stimulus == nullptr || init_expt_graphics(window, nullptr) != 0) {
        std::printf("experiment: cannot adopt the experiment window\n");
        platform_delete_bitmap(stimulus);
        platform_destroy_window(window);
        return;
    }
    const int16_t opened = open_data_file("demo.trk");
    std::printf("experiment: the tracker's data file demo.trk opened: %d (%s)\n", opened,
                ocutrax_result_text(opened));
    // The tracker's picture of the display and its calibration: nine targets, each taken once
    // the simulated subject's gaze has held still on it for 150 ms.
    eyecmd_printf("screen_pixel_coords = 0 0 1023 767");
    eyecmd_printf("calibration_type = HV9");
    eyecmd_printf("auto_accept = 150");
    eyemsg_printf("DISPLAY_COORDS 0 0 1023 767");
    set_calibration_colors(0x00FFFFFF, 0x00505050);  // white targets on dark grey
    set_target_size(20, 6);
    heard = {};
    heard.window = window;
    heard.target_picture = pictures + "/demo-calibration-target.png";
    set_cal_sound_hook(hear, 0);

    std::printf("setup: the operator calibrates and validates at the tracker\n");
    std::atomic<bool> operator_failed{false};
    std::thread tracker_operator(operate_setup, console, &operator_failed);
    const uint32_t setup_start = current_time();
    const int16_t setup = do_tracker_setup();
    tracker_operator.join();
    std::printf("setup: ended with %d in %u ms; %d targets and %d results, their sounds %s%s\n",
                setup, current_time() - setup_start, heard.targets, heard.results,
                where_sounds_go(), operator_failed ? " (the operator's script failed)" : "");
    heard.target_picture.clear();
    heard.print_results = false;  // each trial prints its drift correction's

    int completed = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        completed += run_trial(trial, window, stimulus) ? 1 : 0;
    }
    std::printf("experiment: %d of %d trials completed\n", completed, trials);
    set_cal_sound_hook(nullptr, 0);
    close_expt_graphics();
    platform_delete_bitmap(stimulus);
    platform_destroy_window(window);
    copy_data_file_home(pictures);
}
