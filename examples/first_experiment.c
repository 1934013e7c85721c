/* A first experiment: connect to the tracker (or rehearse without one), adopt the experiment
 * window, open the tracker's data file, run the tracker's setup while its operator calibrates,
 * record two short trials (each after a drift correction) while reading their samples and
 * events, copy the data file home, and close. The tutorial (docs/tutorial.md) walks through it
 * step by step.
 * Build: cc first_experiment.c -o first_experiment $(pkg-config --cflags --libs ocutrax)
 * Run:   first_experiment          with the tracker (or the simulated tracker) on the link
 *        first_experiment dummy    without a tracker */
#include <ocutrax/ocutrax.h>
#include <stdio.h>
#include <string.h>

#define SCREEN_WIDTH 1024
#define SCREEN_HEIGHT 768

/* The experiment window's procedure: its key messages go to the library's key queue, from
 * which the setup and drift-correction loops read the keys typed (and forward them to the
 * tracker). */
static intptr_t queue_keys(ocutrax_window window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam) {
    process_key_messages(window, message, wparam, lparam);
    return 0;
}

/* One trial: a drift correction at the centre, then recording while every item is read as it
 * arrives for two seconds. */
static int run_trial(int trial) {
    /* Escape at the drift correction leads through the tracker's setup, so that the operator
     * can calibrate again, and returns 27: the drift correction is then done again. Without a
     * tracker it cannot start and returns -1. */
    while (do_drift_correct(SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2, 1, 1) == 27) {
    }
    eyemsg_printf("TRIALID %d", trial);
    /* Samples and events to the data file and over the link; returns once the data flows. */
    int16_t result = start_recording(1, 1, 1, 1);
    if (result != 0) {
        fprintf(stderr, "trial %d: recording did not start: %d\n", trial, result);
        return 1;
    }
    eyemsg_printf("TRIAL %d START", trial);
    unsigned long samples = 0, fixations = 0, lost = 0;
    float_sample_record last_sample;
    memset(&last_sample, 0, sizeof last_sample);
    uint32_t start = current_time();
    while (current_time() - start < 2000) {
        /* 0 while the tracker records; after the operator interrupted the trial at the
         * tracker, the code of what the operator chose in the library's record-abort menu. */
        int16_t status = check_recording();
        if (status != 0) {
            fprintf(stderr, "trial %d: the recording ended: %d\n", trial, status);
            break;
        }
        unsigned char item[268];
        int16_t type;
        while ((type = ocutrax_get_next_data(item)) != 0) {
            if (type == OCUTRAX_SAMPLE_TYPE) {
                ocutrax_get_float_data(&last_sample); /* gaze in display pixels */
                ++samples;
            } else if (type == OCUTRAX_END_FIXATION) {
                float_event_record fixation;
                ocutrax_get_float_data(&fixation);
                ++fixations;
                if (fixations == 1) {
                    printf("  first fixation: eye %d, %u ms at (%.1f, %.1f)\n", fixation.eye,
                           fixation.end_time - fixation.start_time, fixation.avg_gaze_x,
                           fixation.avg_gaze_y);
                }
            } else if (type == OCUTRAX_LOST_DATA_EVENT) {
                ++lost;
            }
        }
        msec_delay(1); /* the program's own work for this millisecond would go here */
    }
    eyemsg_printf("TRIAL %d END", trial);
    stop_recording();
    printf("trial %d: %lu samples, %lu fixations, %lu loss reports", trial, samples, fixations,
           lost);
    if (samples > 0) {
        printf("; last gaze of eye 0 at %u ms: (%.1f, %.1f)", last_sample.time,
               last_sample.gaze_x[0], last_sample.gaze_y[0]);
    }
    printf("\n");
    return 0;
}

int main(int argc, char** argv) {
    int dummy = argc > 1 && strcmp(argv[1], "dummy") == 0;
    /* Opens the link system (which resets the library's clock) and connects, or runs without a
     * tracker. A failure has been shown in an error box. */
    if (open_ocutrax_connection(dummy ? 1 : 0) != 0) {
        fprintf(stderr, "cannot connect to the tracker\n");
        close_ocutrax_connection();
        return 1;
    }
    char version[40] = "";
    ocutrax_get_tracker_version(version);
    printf("connected to %s\n", dummy ? "no tracker (dummy mode)" : version);

    /* The experiment window: the subject's full screen, into which the library draws the
     * calibration and drift-correction targets. */
    platform_set_screen_mode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 60.0);
    ocutrax_window window = platform_create_window("First experiment", 0, 0, SCREEN_WIDTH,
                                                   SCREEN_HEIGHT, queue_keys);
    if (window == NULL || init_expt_graphics(window, NULL) != 0) {
        fprintf(stderr, "cannot adopt the experiment window\n");
        close_ocutrax_connection();
        return 1;
    }

    int16_t opened = open_data_file("first.trk");
    if (opened != 0) {
        fprintf(stderr, "cannot open the data file: %s (%d)\n", ocutrax_result_text(opened),
                opened);
        close_expt_graphics();
        close_ocutrax_connection();
        return 1;
    }
    eyemsg_printf("DISPLAY_COORDS 0 0 %d %d", SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);

    /* The tracker's setup: its operator looks at the camera image, calibrates and validates
     * while the library draws each target; it returns when the operator leaves setup. Without
     * a tracker there is nothing to set up (it would wait for Escape). */
    if (!dummy) {
        int16_t setup = do_tracker_setup();
        char result[100] = "";
        ocutrax_cal_message(result);
        printf("setup: %d, the last result \"%s\"\n", setup, result);
    }

    int failed = 0;
    for (int trial = 1; trial <= 2 && !failed; ++trial) {
        failed = run_trial(trial);
    }
    close_data_file();

    /* Copy the data file home, beside the program, with a progress dialog (a dummy tracker has
     * no file to copy). The copy takes its name only once it is whole. */
    if (!dummy && !failed) {
        int32_t size = receive_data_file("first.trk", "first.trk", 0);
        if (size >= 0 && size != OCUTRAX_TRANSFER_CANCELLED) {
            printf("data file copied home: first.trk, %d bytes\n", (int)size);
        } else {
            fprintf(stderr, "data file not copied: %s (%d)\n", ocutrax_result_text(size),
                    (int)size);
            failed = 1;
        }
    }

    close_expt_graphics();
    platform_destroy_window(window);
    close_ocutrax_connection();
    return failed;
}
